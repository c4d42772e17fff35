// quillfen-render: draws the layers of a dataset into a PNG, SVG or PDF figure, composited
// the way the viewer composites them, for papers and batches of plots. Everything is drawn
// through cairo or the SVG writer: no display is needed.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cmath>

#include <wx/filename.h>
#include <wx/log.h>

#include "data/SqlReport.h"
#include "data/Untrusted.h"
#include "model/IndexTableWrite.h"
#include "prefs/Preferences.h"
#include "render/Figure.h"
#include "render/FigureFile.h"
#include "render/LegendPicture.h"
#include "render/LoadCheck.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tools/common/CommandLine.h"
#include "tools/common/Interrupted.h"
#include "tools/render/ReplacingFile.h"
#include "render/WorldFile.h"
#include "tools/render/RenderOptions.h"
#include "support/Utf8.h"

namespace {

int Fail(const std::string& message) { return FailureStatus("quillfen-render", message); }

void PrintAssert(const wxString& file, int line, const wxString&, const wxString& condition, const wxString& message) {
    std::fprintf(stderr, "quillfen-render: internal check failed at %s:%d: %s %s\n", file.utf8_str().data(), line,
                 condition.utf8_str().data(), message.utf8_str().data());
}

// Reports the loading stages on stderr while the dataset opens (indexes are built on the
// first opening of a file and can take a while): a line for a new step or another tenth of
// the way, printed by the work's own thread as it reports.
class ProgressPrinter {
public:
    explicit ProgressPrinter(const ProgressMonitor& watched) : monitor(watched) {
        // What the listener prints from is its own: a report still running on the work's
        // thread when the printer goes keeps it alive.
        auto lines = std::make_shared<Lines>();
        monitor.SetListener([lines, watched] { lines->Print(watched); });
    }
    ~ProgressPrinter() { monitor.SetListener(nullptr); }
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

private:
    struct Lines {
        std::mutex printing;  // the load and the index write report from threads of their own
        std::string lastDescription;
        int lastPercent = -1;
        std::chrono::steady_clock::time_point lastLine;
        void Print(const ProgressMonitor& from) {
            const std::string description = from.GetDescription().c_str();
            const int percent = from.GetPercentage();
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> lock(printing);
            if (description.empty() || (description == lastDescription && percent / 10 == lastPercent / 10)) return;
            // A line a fifth of a second at most: a small plot's steps pass too fast to read.
            if (lastPercent >= 0 && now - lastLine < std::chrono::milliseconds(200)) return;
            lastLine = now;
            std::fprintf(stderr, "quillfen-render: %s %d%%\n", description.c_str(), percent);
            lastDescription = description;
            lastPercent = percent;
        }
    };

    ProgressMonitor monitor;
};

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// At its peak a render holds the picture, the layer being traced and the picture being
// encoded: a few bitmaps of four bytes a pixel, whatever the number of layers.
const double kBitmapsAtPeak = 5.0;

// Bytes this process may still take: the memory the system has available, and no more than
// an address-space limit leaves over. Negative when it cannot be told.
double AvailableMemory() {
    double available = -1.0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") {
            available = kilobytes * 1024.0;
            break;
        }
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        double used = 0;
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 7, "VmSize:") == 0) used = std::atof(line.c_str() + 7) * 1024.0;
        const double left = static_cast<double>(limit.rlim_cur) - used;
        if (available < 0 || left < available) available = left;
    }
    return available;
}

std::string Gibibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

// Why a picture of this size cannot be drawn here, or "".
std::string PictureMemoryProblem(int width, int height) {
    const double bitmap = 4.0 * width * height;
    const double needed = kBitmapsAtPeak * bitmap;
    const double available = AvailableMemory();
    if (available < 0 || needed <= available) return "";
    return "a " + std::to_string(width) + "x" + std::to_string(height) + " picture needs about " +
           Gibibytes(needed) + " of memory (" + Gibibytes(bitmap) + " a bitmap), but only " +
           Gibibytes(available < 0 ? 0 : available) + " is available; choose a smaller --size";
}

// Waits for the index tables the load writes in the background, printing the write's
// progress; 0 once they are stored (or none were needed). Otherwise says why, and gives the
// failure status: the dataset is left as it was (the write is one transaction), and a
// picture already written stays, unless the file turned out damaged, since what was drawn
// from it cannot be trusted then.
int StoreIndexTables(RenderHelper& helper, const RenderOptions& options, bool pictureWritten) {
    const std::shared_ptr<IndexTableWrite> write = helper.GetIndexWrite();
    if (!write) return 0;
    {
        ProgressPrinter printer(write->Progress());
        write->Wait();
    }
    if (write->Succeeded()) return 0;
    const std::shared_ptr<SoundnessCheck> check = SoundnessCheck::For(options.dataset.c_str());
    const bool damaged = !EverythingStopped() && check && check->Await() == SoundnessCheck::Verdict::Damaged;
    std::string reason = DatasetFaultReason(damaged ? static_cast<unsigned>(FaultDamaged) : 0u, true, options.dataset);
    struct stat picture;
    if (pictureWritten && damaged && stat(options.output.c_str(), &picture) == 0 && S_ISREG(picture.st_mode))
        std::remove(options.output.c_str());
    else if (pictureWritten)
        reason += " (" + options.output + " was written all the same.)";
    return Fail(options.dataset + ": " + reason);
}

int Render(const RenderOptions& options) {
    if (options.hasRamp) {
        gPrefs->SetUseCustomColors(true);
        // The options were checked to be bytes.
        const auto rgb = [](const int (&c)[3]) {
            return Rgba{static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                       static_cast<unsigned char>(c[2])};
        };
        gPrefs->SetLowColor(rgb(options.low));
        gPrefs->SetHighColor(rgb(options.high));
        gPrefs->SetColorSteps(options.steps);
        gPrefs->SetSmoothGradient(options.smooth);
    }
    if (!options.rampPreset.empty()) gPrefs->SetRampPreset(FromUtf8(options.rampPreset));
    gPrefs->SetBackground(options.background);
    gPrefs->SetTreeScale(options.treeScale);
    gPrefs->SetClassRule(options.classes);
    gPrefs->SetReverseRamp(options.reverseRamp);

    wxString path = FromUtf8(options.dataset);
    ProgressMonitor monitor(0, 0);
    std::unique_ptr<RenderHelper> helper;
    {
        ProgressPrinter printer(monitor);
        // As in the viewer: a first opening works the index tables out in memory and writes
        // them in the background while the picture is drawn from memory. Where the trees'
        // rows lie helps only their own layers.
        helper.reset(new RenderHelper(path, monitor, RenderHelper::IndexWriting::InBackground,
                                      options.trees.empty() ? RenderHelper::TreeRows::NotAhead
                                                            : RenderHelper::TreeRows::ReadAhead));
        monitor.SetStatus(ProgressDone);
    }
    if (!helper->IsLoaded()) return Fail(options.dataset + ": " + Utf8(helper->GetLoadError()));
    // A tree's own layers need its own index table, built on the dataset's connection once
    // the background write has let go of the file.
    if (!options.trees.empty() && (options.treeLayers != 0 || options.legend)) {
        const int stored = StoreIndexTables(*helper, options, false);
        if (stored != 0) return stored;
    }

    const std::vector<wxString> known = helper->getTreeNames();
    FigureContent content;
    for (const std::string& tree : options.trees) {
        wxString name = FromUtf8(tree);
        if (std::find(known.begin(), known.end(), name) == known.end())
            return Fail("unknown tree '" + tree + "': not a tree column of the grid table");
        content.trees.push_back(name);
        helper->MarkStem(name);
    }
    if (options.hasWindow)
        helper->resizePlotWindow(options.window[0], options.window[1], options.window[2], options.window[3]);
    ViewOptions view;
    view.northUp = options.northUp;
    view.trueProportions = options.trueProportions;
    helper->setViewOptions(view);

    for (const CompositeStep& step : CompositeOrder()) content.order.push_back({step.perTree, step.bit});
    content.plotLayers = options.plotLayers;
    content.treeLayers = options.treeLayers;
    content.legend = options.legend;
    content.title = options.title;
    content.northArrow = options.northArrow;
    content.scaleBar = options.scaleBar;
    const Legend legend = options.legend ? helper->getLegend(options.plotLayers, options.treeLayers, content.trees)
                                         : Legend();

    FigureSize size;
    size.millimetres = options.millimetres;
    size.width = options.width;
    size.height = options.height;
    size.widthMm = options.widthMm;
    size.heightMm = options.heightMm;
    size.dpi = EffectiveDpi(options);

    // A signal met no statement while the layers were drawn: no picture then either.
    if (EverythingStopped()) return Fail("stopped");
    ReplacingFile output(options.output);
    if (output.WritePath().empty()) return Fail("cannot write " + options.output + ": " + output.Error());
    std::string error;
    if (!WriteFigure(*helper, content, legend, size, options.format, output.WritePath(), error, PictureMemoryProblem))
        return Fail(error.find("memory") != std::string::npos ? error : "cannot write " + options.output + ": " + error);
    // A layer read from a damaged or locked file is missing parts: no picture then.
    const wxString problem = helper->GetDataProblem();
    if (!problem.empty()) return Fail(options.dataset + ": " + Utf8(problem));
    if (!output.Commit()) return Fail("cannot write " + options.output + ": " + output.Error());
    if (options.worldFile) {
        // The map sits inside the figure, its furniture around it.
        const FigureLayout layout = LayOutFigure(size, content, legend);
        MapPlacement place;
        place.mapX = layout.mapX;
        place.mapY = layout.mapY;
        place.scale = size.dpi / 96.0;
        std::string worldError;
        if (!WriteWorldFile(options.output, helper->getViewTransform(layout.mapWidth, layout.mapHeight), options.east,
                            options.north, worldError, place))
            return Fail(worldError);
    }
    // Labels that would have overlapped are not drawn, as in the viewer; say how many.
    const int leftOut = (options.plotLayers & LayerStemLabels) ? helper->getSkippedStems(LayerStemLabels) : 0;
    if (leftOut > 0)
        std::fprintf(stderr, "quillfen-render: %d %s left out where %s would overlap; a smaller --window shows %s\n",
                     leftOut, leftOut == 1 ? "label" : "labels", leftOut == 1 ? "it" : "they",
                     leftOut == 1 ? "it" : "them");
    return StoreIndexTables(*helper, options, true);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Draws layers of a dataset into a PNG, SVG or PDF figure, composited as the viewer composites its view.",
                 "quillfen-render");
    RenderOptions options;
    std::vector<std::string> files;
    AddRenderOptions(app, options, files);
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;
    std::string error;
    if (!FinishRenderOptions(files, options, error)) return Fail(error + " (see --help)");
    // Opening a missing path would create an empty dataset there.
    const wxString fileProblem = DatasetFileProblem(FromUtf8(options.dataset));
    if (!fileProblem.empty()) {
        if (!wxFileName::Exists(FromUtf8(options.dataset), wxFILE_EXISTS_ANY)) return Fail(options.dataset + ": no such file");
        return Fail(options.dataset + ": " + Utf8(fileProblem));
    }
    const std::string outputProblem = OutputProblem(options.dataset, options.output);
    if (!outputProblem.empty()) return Fail(outputProblem);
    std::string formatProblem;
    if (!FormatOfOutput(options.output, options.format, formatProblem)) return Fail(formatProblem);
    // The map's pixels alone must fit; the whole figure is checked once laid out.
    const std::string memoryProblem = PictureMemoryProblem(options.width, options.height);
    if (!memoryProblem.empty()) return Fail(memoryProblem);

    // No toolkit start: cairo draws without a display. Failures go to stderr.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(PrintAssert);
    gPrefs = new Preferences;

    StopWorkOnSignals();
    status = Render(options);
    delete gPrefs;
    gPrefs = nullptr;
    return status;
}
