// quillfen-render: draws the layers of a dataset into a PNG file, composited the way the
// viewer composites them, for figures and batches of plots. No window is opened, but the
// toolkit needs an X display to create bitmaps (xvfb-run provides one).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/wx.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "prefs/Preferences.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tools/common/CommandLine.h"
#include "tools/render/RenderOptions.h"

namespace {

class RenderApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "quillfen-render: %s\n", message.c_str());
    return 1;
}

void PrintAssert(const wxString& file, int line, const wxString&, const wxString& condition, const wxString& message) {
    std::fprintf(stderr, "quillfen-render: internal check failed at %s:%d: %s %s\n", file.utf8_str().data(), line,
                 condition.utf8_str().data(), message.utf8_str().data());
}

// Reports the loading stages on stderr while the dataset opens (indexes are built on the
// first opening of a file and can take a while).
class ProgressPrinter {
public:
    explicit ProgressPrinter(const ProgressMonitor& monitor) : monitor(monitor), thread([this] { Run(); }) {}
    ~ProgressPrinter() {
        stop = true;
        thread.join();
    }

private:
    void Run() {
        std::string lastDescription;
        int lastPercent = -1;
        while (!stop) {
            std::string description = monitor.GetDescription().c_str();
            int percent = monitor.GetPercentage();
            if (!description.empty() && (description != lastDescription || percent / 10 != lastPercent / 10)) {
                std::fprintf(stderr, "quillfen-render: %s %d%%\n", description.c_str(), percent);
                lastDescription = description;
                lastPercent = percent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    ProgressMonitor monitor;
    std::atomic<bool> stop{false};
    std::thread thread;
};

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

int Render(const RenderOptions& options) {
    if (options.hasRamp) {
        gPrefs->SetUseCustomColors(true);
        gPrefs->SetLowColor(wxColour(options.low[0], options.low[1], options.low[2]));
        gPrefs->SetHighColor(wxColour(options.high[0], options.high[1], options.high[2]));
        gPrefs->SetColorSteps(options.steps);
    }
    if (!options.rampPreset.empty()) gPrefs->SetRampPreset(FromUtf8(options.rampPreset));

    wxString path = FromUtf8(options.dataset);
    ProgressMonitor monitor(0, 0);
    std::unique_ptr<RenderHelper> helper;
    {
        ProgressPrinter printer(monitor);
        helper.reset(new RenderHelper(path, monitor));
        monitor.SetStatus(ProgressDone);
    }
    if (!helper->IsLoaded())
        return Fail(options.dataset + ": " + std::string(helper->GetLoadError().utf8_str().data()));

    const std::vector<wxString> known = helper->getTreeNames();
    std::vector<wxString> trees;
    for (const std::string& tree : options.trees) {
        wxString name = FromUtf8(tree);
        if (std::find(known.begin(), known.end(), name) == known.end())
            return Fail("unknown tree '" + tree + "': not a tree column of the grid table");
        trees.push_back(name);
        helper->MarkStem(name);
    }
    if (options.hasWindow)
        helper->resizePlotWindow(options.window[0], options.window[1], options.window[2], options.window[3]);

    const int width = options.width, height = options.height;
    std::vector<wxBitmap> layers;
    for (const CompositeStep& step : CompositeOrder()) {
        if (!step.perTree && (options.plotLayers & step.bit))
            layers.push_back(helper->getbitmap(step.bit, width, height));
        if (step.perTree && (options.treeLayers & step.bit))
            for (const wxString& tree : trees) layers.push_back(helper->getStemBitmap(step.bit, tree, width, height));
    }
    // The highlight of the named trees goes on top, as in the viewer.
    layers.push_back(helper->getbitmap(2048, width, height));

    wxBitmap composite(width, height);
    {
        wxMemoryDC dc(composite);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        for (const wxBitmap& layer : layers) dc.DrawBitmap(layer, 0, 0, true);
        dc.SelectObject(wxNullBitmap);
    }
    wxImage image = composite.ConvertToImage();
    if (!image.IsOk() || !image.SaveFile(FromUtf8(options.output), wxBITMAP_TYPE_PNG))
        return Fail("cannot write " + options.output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Draws layers of a dataset into a PNG file, composited as the viewer composites its view.",
                 "quillfen-render");
    RenderOptions options;
    std::vector<std::string> files;
    AddRenderOptions(app, options, files);
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;
    std::string error;
    if (!FinishRenderOptions(files, options, error)) return Fail(error + " (see --help)");
    // Opening a missing path would create an empty dataset there.
    if (!wxFileName::FileExists(FromUtf8(options.dataset))) return Fail(options.dataset + ": no such file");

    wxApp::SetInstance(new RenderApp);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv))
        return Fail("cannot open an X display for drawing; run it under xvfb-run -a quillfen-render ...");
    // Failures go to stderr: a message box would wait for a click nobody can give.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(PrintAssert);
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);
    gPrefs = new Preferences;

    status = Render(options);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
