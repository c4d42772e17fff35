#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/clrpicker.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "support/Waits.h"
#include "app/InspectWindow.h"
#include "data/Database.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/CountedSleeps.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/RawFile.h"

namespace {

// Index of the first line equal to message at or after from, or -1.
int FindFrom(const std::vector<std::string>& lines, const std::string& message, int from) {
    for (size_t i = from < 0 ? 0 : from; i < lines.size(); ++i)
        if (lines[i] == message) return static_cast<int>(i);
    return -1;
}

class LoadTest : public LoadingTest {};

TEST_F(LoadTest, LoadsBehindTheProgressWindowAndTheWholeViewerWorks) {
    std::string path = NewPlot("plot.db");
    window->LoadDatabase(wxString::FromUTF8(path));
    // The user is kept out of the main window while the worker runs.
    EXPECT_TRUE(window->IsLoading());
    EXPECT_TRUE(ProgressWindowOpen());
    EXPECT_FALSE(window->IsEnabled());
    ASSERT_TRUE(WaitForLoad());
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_TRUE(prompts->messages.empty());

    RenderHelper* helper = window->GetRenderHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_TRUE(helper->IsLoaded());
    EXPECT_EQ(window->GetInspectWindow()->GetRenderHelper(), helper);
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
    EXPECT_EQ(window->GetZoomCtrl()->GetValue(), 1u);
    EXPECT_EQ(helper->getWindowXmin(), helper->getPlotXmin());
    EXPECT_EQ(helper->getWindowYMax(), helper->getPlotYMax());
    StemListView* list = window->GetStemList();
    GenOptions options;
    options.side = 20;
    options.trees = 10;
    std::vector<std::string> names = GeneratedTreeNames(options);
    ASSERT_EQ(list->GetCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list->GetString(i), names[i]);

    // Every plot layer, then the highlight on top; each at the canvas size.
    for (const Layer& layer : window->GetLayers())
        if (layer.group == 1) layer.checkBox->SetValue(true);
    Box(1, 2)->SetValue(true);
    window->RefreshView();
    wxSize canvas = window->GetViewer()->GetSize();
    ASSERT_EQ(Shown().size(), 12u);
    for (const wxBitmap& bitmap : Shown()) EXPECT_EQ(bitmap.GetSize(), canvas);
    for (unsigned int bit : {1u, 2u, 512u, 16u, 128u})
        EXPECT_GT(OpaquePixels(window->GetPlotCache(bit)), 0) << "layer " << bit;

    // A stem chosen in the list: the inspector lists "Stem ID", its position, then every
    // attribute, each number in the shortest form that reads back as the stored double.
    SendListEvent(list, 3, true);
    wxString stem = list->GetString(3);
    InspectWindow* inspector = window->GetInspectWindow();
    EXPECT_EQ(inspector->GetStem(), stem);
    wxString expectedNames = "Stem ID\nPosition (x, y)\n", expectedValues = stem + "\n";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM stem WHERE Tree = ?", -1, &row, nullptr);
        const std::string name = stem.ToStdString();
        sqlite3_bind_text(row, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
        ASSERT_GT(sqlite3_column_count(row), 3);
        auto shown = [row](int column) {
            EXPECT_EQ(sqlite3_column_type(row, column), SQLITE_FLOAT);
            // The generated plot's values are plain decimals of a few places.
            char text[64] = "";
            for (int decimals = 0; decimals <= 17; ++decimals) {
                snprintf(text, sizeof text, "%.*f", decimals, sqlite3_column_double(row, column));
                if (std::strtod(text, nullptr) == sqlite3_column_double(row, column)) break;
            }
            return wxString(text);
        };
        expectedValues += shown(1) + ", " + shown(2) + "\n";
        for (int column = 3; column < sqlite3_column_count(row); ++column) {
            expectedNames += wxString::FromUTF8(sqlite3_column_name(row, column)) + "\n";
            expectedValues += shown(column) + "\n";
        }
        sqlite3_finalize(row);
        sqlite3_close(db);
    }
    EXPECT_EQ(inspector->GetNamesColumn()->GetLabel(), expectedNames);
    EXPECT_EQ(inspector->GetValuesColumn()->GetLabel(), expectedValues);
    ASSERT_EQ(Shown().size(), 13u);  // the stem's own block layer joined
    ASSERT_TRUE(window->IsStemCached(stem, 1));

    // A new colour re-renders that stem's layers.
    wxBitmap oldBlocks = window->GetStemCache(stem, 1);
    const wxColour magenta(255, 0, 255);
    wxColourPickerCtrl* picker = inspector->GetColorPicker();
    picker->SetColour(magenta);
    wxColourPickerEvent change(picker, picker->GetId(), magenta);
    inspector->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(helper->getStemColor(stem).GetRGB(), magenta.GetRGB());
    ASSERT_TRUE(window->IsStemCached(stem, 1));
    EXPECT_FALSE(window->GetStemCache(stem, 1).IsSameAs(oldBlocks));

    // The saved picture is the composite the canvas painted, pixel for pixel.
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    prompts->saveAnswer = wxString::FromUTF8(folder.File("view.png"));
    Menu(ID_SAVE_IMAGE);
    EXPECT_EQ(prompts->saveAsked, 1);
    EXPECT_TRUE(prompts->messages.empty());
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(prompts->saveAnswer, wxBITMAP_TYPE_PNG));
    wxImage shown = viewer->GetBitmap().ConvertToImage();
    ASSERT_EQ(saved.GetSize(), shown.GetSize());
    long differing = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
            differing += saved.GetRed(x, y) != shown.GetRed(x, y) ||
                         saved.GetGreen(x, y) != shown.GetGreen(x, y) ||
                         saved.GetBlue(x, y) != shown.GetBlue(x, y);
    EXPECT_EQ(differing, 0);

    // The run log tells the story in order.
    std::vector<std::string> run = Run();
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.front(), "Quillfen Application Starting. Version 0.27 (Mac) Release");
    int loaded = FindFrom(run, "Database loaded.", 0);
    int modified = FindFrom(run, "Stems list control selection modified.", loaded);
    int selected = FindFrom(run, "Stem selected: " + stem.ToStdString(), modified);
    int imageSaved = FindFrom(run, "Image saved.", selected);
    EXPECT_GE(loaded, 0);
    EXPECT_GT(modified, loaded);
    EXPECT_GT(selected, modified);
    EXPECT_GT(imageSaved, selected);
    EXPECT_EQ(CountOf(run, "Database loaded."), 1);
}

// A tree chosen while a first opening's index tables are still written: its own index would
// be built on the viewer's connection, which would wait out the write's lock, so the window
// draws everything else at once and the tree's own layer once the write has ended.
// Background work of a load that a chosen tree's own layers wait for, and what the status
// bar says meanwhile.
struct AwaitedWork {
    const char* name;
    bool indexWrite;  // else the read of where the stems' rows lie
    const char* note;
};

void PrintTo(const AwaitedWork& work, std::ostream* out) { *out << work.name; }

class TreeChosenDuringLoadWork : public LoadTest, public ::testing::WithParamInterface<AwaitedWork> {};

TEST_P(TreeChosenDuringLoadWork, IsDrawnWhenTheWorkEndsWithoutHoldingTheWindow) {
    // The work is held at its start until the test lets it go.
    struct Held {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> holding{false};
        bool let = false;
        Held(bool indexWrite, MainWindow* window) {
            // Not for ever: a window that did wait for the work would otherwise hang here.
            auto hold = [this, wait = released] {
                holding = true;
                wait.wait_for(std::chrono::seconds(20));
            };
            OpenDataset::Options options;
            if (indexWrite)
                options.indexWriteStarts = [hold](Database&, std::stop_token) { hold(); };
            else
                options.treeRowsStart = [hold](std::stop_token) { hold(); };
            window->SetDatasetOptions(options);
        }
        void Let() {
            if (!let) release.set_value();
            let = true;
        }
        ~Held() { Let(); }
    } held(GetParam().indexWrite, window);
    std::string path = NewPlot("plot.db");
    window->LoadDatabase(wxString::FromUTF8(path));
    ASSERT_TRUE(RunLoopUntil([this] { return LoadEnded(); }, 60000));
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    ASSERT_TRUE(SpinUntil([&held] { return held.holding.load(); }));
    // Only the held work is left: the other has ended.
    ASSERT_TRUE(SpinUntil([this] { return IndexWriteRunning() != TreeRowsReading(); }));

    Box(1, 2)->SetValue(true);  // the chosen trees' own blocks
    const wxString stem = window->GetStemList()->GetString(2);
    window->SelectStem(stem);
    // Returned while the work is still held: the window did not wait for it.
    EXPECT_TRUE(GetParam().indexWrite ? IndexWriteRunning() : TreeRowsReading());
    EXPECT_FALSE(window->IsStemCached(stem, 1));
    EXPECT_EQ(Shown().size(), 1u);  // the highlight alone
    const wxString note = wxString::FromUTF8(GetParam().note);
    EXPECT_TRUE(SpinUntil([this, &note] {
        const wxString status = window->GetStatusBar()->GetStatusText(2);
        return status.Contains(note) && status.Contains("the chosen trees' own layers follow");
    }));

    held.Let();
    ASSERT_TRUE(SpinUntil([this, &stem] { return window->IsStemCached(stem, 1); }));
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_GT(OpaquePixels(window->GetStemCache(stem, 1)), 0);
    EXPECT_FALSE(window->GetStatusBar()->GetStatusText(2).Contains("follow"));
    EXPECT_TRUE(prompts->messages.empty());
}

const AwaitedWork kAwaitedWork[] = {
    {"IndexWrite", true, "Writing the index tables in the background"},
    {"StemsRows", false, "Reading the trees' rows in the background"},
};
INSTANTIATE_TEST_SUITE_P(Works, TreeChosenDuringLoadWork, ::testing::ValuesIn(kAwaitedWork),
                         [](const ::testing::TestParamInfo<AwaitedWork>& info) { return info.param.name; });

TEST_F(LoadTest, ANewDatasetReplacesTheOldAndResetsTheZoom) {
    ASSERT_TRUE(Load(NewPlot("first.db")));
    SendListEvent(window->GetStemList(), 2, true);
    ZoomEvent in;
    in.SetZoomDirection(1);
    window->GetEventHandler()->ProcessEvent(in);
    window->GetEventHandler()->ProcessEvent(in);
    window->GetZoomCtrl()->SetValue(3);
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "200%");

    GenOptions other;
    other.side = 12;
    other.trees = 4;
    other.seed = 9;
    other.names = GenOptions::Names::Codes;
    std::string second = folder.File("second.db");
    std::string error;
    ASSERT_TRUE(GeneratePlot(other, second, error)) << error;
    RenderHelper* first = window->GetRenderHelper();
    window->LoadDatabase(wxString::FromUTF8(second));
    // The old dataset stays until the new one has loaded (a failed load keeps it).
    EXPECT_EQ(window->GetRenderHelper(), first);
    EXPECT_EQ(window->GetStemList()->GetCount(), 10u);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
    EXPECT_EQ(window->GetZoomCtrl()->GetValue(), 1u);
    EXPECT_TRUE(window->GetSelectedStems().empty());
    wxArrayInt selections;
    EXPECT_EQ(window->GetStemList()->GetSelections(selections), 0);
    std::vector<std::string> names = GeneratedTreeNames(other);
    ASSERT_EQ(window->GetStemList()->GetCount(), names.size());
    EXPECT_EQ(window->GetStemList()->GetString(0), names[0]);
}

TEST_F(LoadTest, OnlyTheNewestOfTwoOverlappingLoadsIsShown) {
    std::string bad = folder.File("notes.txt");
    std::ofstream(bad) << "not a dataset at all, only words\n";
    window->LoadDatabase(wxString::FromUTF8(bad));
    window->LoadDatabase(wxString::FromUTF8(NewPlot("plot.db")));
    ASSERT_TRUE(WaitForLoad());
    EXPECT_TRUE(prompts->messages.empty());
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_EQ(window->GetStemList()->GetCount(), 10u);
    EXPECT_EQ(CountOf(Run(), "Database loaded."), 1);
}

// Every file that cannot be shown: the progress window closes, the main window is usable
// without a dataset, and one message names the file and the reason.
TEST_F(LoadTest, BadFilesAreReportedAndLeaveTheWindowUsable) {
    struct Case {
        const char* what;
        std::function<std::string()> make;  // the path to load ("" skips the case)
        const char* reason;                 // part of the message
        const char* errorLine;              // expected in error.log, or null
    };
    const std::vector<Case> cases = {
        {"text file",
         [&] {
             std::string path = folder.File("notes.txt");
             std::ofstream(path) << "this is not a database, just some text that is long enough\n";
             return path;
         },
         "not an SQLite database", "No root data in database file."},
        {"no stem table",
         [&] {
             std::string path = NewPlot("nostem.db");
             RawExec(path, "DROP TABLE stem");
             return path;
         },
         "no stem data", "No stem data in database file."},
        {"no grid table",
         [&] {
             std::string path = NewPlot("nogrid.db");
             RawExec(path, "DROP TABLE grid");
             return path;
         },
         "no root data", "No root data in database file."},
        {"folder",
         [&] {
             std::string path = folder.File("a-folder.db");
             mkdir(path.c_str(), 0755);
             return path;
         },
         "folder", nullptr},
        {"missing file", [&] { return folder.File("nowhere/missing.db"); }, "does not exist", nullptr},
        {"unreadable file",
         [&]() -> std::string {
             if (geteuid() == 0) return "";  // root reads it anyway
             std::string path = NewPlot("unreadable.db");
             chmod(path.c_str(), 0);
             return path;
         },
         "cannot be read", nullptr},
        {"damaged file",
         [&] {
             std::string path = NewPlot("damaged.db");
             DamageLastPage(path, "grid");
             return path;
         },
         "damaged", nullptr},
        {"unsupported schema format",
         [&] {
             std::string path = NewPlot("newer.db");
             PatchBytes(path, 44, std::string("\0\0\0\5", 4));
             return path;
         },
         "newer or unknown version of SQLite", nullptr},
        {"empty file",
         [&] {
             std::string path = folder.File("empty.db");
             std::ofstream{path};
             return path;
         },
         "empty", nullptr},
        {"device", [&] { return std::string("/dev/null"); }, "not a regular file", nullptr},
        {"read-only file without indexes",
         [&]() -> std::string {
             if (geteuid() == 0) return "";  // root writes it anyway; see the locked case
             std::string path = NewPlot("readonly.db");
             chmod(path.c_str(), 0444);
             return path;
         },
         "could not be stored", nullptr},
    };

    ASSERT_TRUE(Load(NewPlot("good.db")));
    RenderHelper* good = window->GetRenderHelper();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.make();
        if (path.empty()) continue;
        struct stat info;
        const bool regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string bytesBefore = regular ? ReadFile(path) : std::string();
        window->SelectStem(window->GetStemList()->GetCount() ? window->GetStemList()->GetString(0)
                                                             : wxString("1"));
        prompts->messages.clear();
        int loadedBefore = CountOf(Run(), "Database loaded.");
        ASSERT_TRUE(Load(path));
        EXPECT_TRUE(window->IsEnabled());
        // The dataset that was open stays open and shown as it was.
        EXPECT_EQ(window->GetRenderHelper(), good);
        EXPECT_EQ(window->GetInspectWindow()->GetRenderHelper(), good);
        EXPECT_FALSE(window->GetInspectWindow()->GetStem().empty());
        EXPECT_EQ(window->GetStemList()->GetCount(), 10u);
        EXPECT_FALSE(Shown().empty());
        EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
        EXPECT_EQ(CountOf(Run(), "Database loaded."), loadedBefore);
        ASSERT_EQ(prompts->messages.size(), 1u);
        const RecordingPrompts::Message& message = prompts->messages[0];
        EXPECT_EQ(message.title, "Cannot Open Dataset");
        EXPECT_NE(message.text.find(wxString::FromUTF8(path)), wxString::npos) << message.text;
        EXPECT_NE(message.text.find(c.reason), wxString::npos) << message.text;
        EXPECT_TRUE(message.style & wxICON_ERROR);
        if (c.errorLine) {
            EXPECT_GE(CountOf(LogMessages("error.log"), c.errorLine), 1);
        }
        // A file that is not a dataset is not written to; only a damaged one, which has the
        // tables of one, gets its bookkeeping tables before the damage shows.
        if (regular && std::string(c.what) != "damaged file") {
            EXPECT_TRUE(ReadFile(path) == bytesBefore) << "a refused file is left byte for byte as it was";
        }

        // Still usable: the view operations work on the kept dataset.
        window->RefreshView();
        window->OnMoveView(3, 3);
        Menu(ID_SELECT_NONE);
        ASSERT_TRUE(Load(NewPlot(std::string("again-") + std::to_string(&c - &cases[0]) + ".db")));
        EXPECT_NE(window->GetRenderHelper(), nullptr);
        good = window->GetRenderHelper();
    }
}

// A file that the program cannot write: here another connection holds the write lock, as
// root could otherwise write any file. The tables can be read but no index can be stored.
// While that program is writing, even the tables cannot be read. Either way the message
// comes after one wait for the lock (the sleeps the waits ask for are added up, not slept),
// and the error log does not say that the tables are missing.
TEST_F(LoadTest, AFileWhoseIndexesCannotBeStoredIsReported) {
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(lock);
        std::string path = NewPlot(std::string("locked-") + (lock[6] == 'I' ? "immediate" : "exclusive") + ".db");
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, lock, nullptr, nullptr, nullptr), SQLITE_OK);
        RenderHelper* shown = window->GetRenderHelper();  // stays on screen
        bool finished = false;
        long long waited = 0;
        {
            CountedSleeps sleeps;
            finished = Load(path);
            waited = sleeps.RequestedMilliseconds();
        }
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        ASSERT_TRUE(finished);
        EXPECT_EQ(window->GetRenderHelper(), shown);
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_NE(prompts->messages[0].text.find("locked by another program"), wxString::npos)
            << prompts->messages[0].text;
        EXPECT_EQ(CountOf(Run(), "Database loaded."), shown ? 1 : 0);
        EXPECT_GT(waited, 0);
        EXPECT_LE(waited, CurrentWaits().busyTimeoutMs) << "the lock waited out once";
        for (const std::string& line : LogMessages("error.log"))
            EXPECT_EQ(line.find("data in database file"), std::string::npos) << line;

        // Once the file can be written again, it opens.
        prompts->messages.clear();
        ASSERT_TRUE(Load(path));
        EXPECT_TRUE(prompts->messages.empty());
        EXPECT_NE(window->GetRenderHelper(), nullptr);
    }
}

// A writable file whose grid lacks the coordinate columns is not turned away: it opens and
// shows what the data layer makes of it.
TEST_F(LoadTest, AWritableFileWithAnUnusableGridStillOpens) {
    std::string path = folder.File("odd.db");
    RawExec(path,
         "CREATE TABLE grid (gridcell_id, a, b, t1);"
         "INSERT INTO grid VALUES (1, 0.5, 0.5, 2.0), (2, 1.5, 0.5, 3.0);"
         "CREATE TABLE stem (Tree, Xrot0, Yrot0, dbh);"
         "INSERT INTO stem VALUES ('t1', 1.0, 1.0, 0.3);");
    ASSERT_TRUE(Load(path));
    EXPECT_TRUE(prompts->messages.empty()) << (prompts->messages.empty() ? "" : prompts->messages[0].text);
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_EQ(window->GetStemList()->GetCount(), 1u);
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    EXPECT_EQ(CountOf(Run(), "Database loaded."), 1);
}

// A grid that never ends (a view over an endless recursive query) keeps the load busy until
// Cancel: then the load ends without a message, the dataset shown stays, and the file is
// left exactly as it was.
TEST_F(LoadTest, CancelEndsAnEndlessLoadAndKeepsTheShownDataset) {
    ASSERT_TRUE(Load(NewPlot("shown.db")));
    RenderHelper* shown = window->GetRenderHelper();
    ASSERT_NE(shown, nullptr);
    const std::string path = NewPlot("endless.db");
    RawExec(path,
            "ALTER TABLE grid RENAME TO cells;"
            "CREATE VIEW grid AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
            "SELECT n AS gridcell_id, n * 1.0 AS x_coord, 1.0 AS y_coord, 1.0 AS P001 FROM r;");
    const std::string before = ReadFile(path);

    window->LoadDatabase(wxString::FromUTF8(path));
    ProgressWindow* progress = nullptr;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext())
                if ((progress = dynamic_cast<ProgressWindow*>(node->GetData()))) return true;
            return false;
        },
        10000));
    ASSERT_NE(progress->GetCancelButton(), nullptr);
    // Still loading a while later: the grid has no end.
    RunLoopUntil([] { return false; }, 300);
    ASSERT_TRUE(window->IsLoading());
    PressButton(progress->GetCancelButton());
    ASSERT_TRUE(WaitForLoad());

    EXPECT_TRUE(prompts->messages.empty()) << prompts->messages[0].text;
    EXPECT_EQ(window->GetRenderHelper(), shown);
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_TRUE(ReadFile(path) == before) << "a cancelled load writes nothing";
    EXPECT_EQ(CountOf(Run(), "Loading " + path + " cancelled."), 1);
}

TEST_F(LoadTest, AnExceptionWhileBuildingNeverLeavesTheProgressWindowUp) {
    std::string path = NewPlot("plot.db");
    window->SetHelperFactory([](wxString&, const ProgressMonitor&) -> std::unique_ptr<RenderHelper> {
        throw std::runtime_error("disk on fire");
    });
    ASSERT_TRUE(Load(path));
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_EQ(window->GetRenderHelper(), nullptr);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.find("disk on fire"), wxString::npos);
    EXPECT_GE(CountOf(LogMessages("error.log"), "Loading " + path + " stopped: disk on fire"), 1);

    // Something that is not even an exception class, and a factory that gives nothing.
    prompts->messages.clear();
    window->SetHelperFactory([](wxString&, const ProgressMonitor&) -> std::unique_ptr<RenderHelper> {
        throw 42;
    });
    ASSERT_TRUE(Load(path));
    window->SetHelperFactory([](wxString&, const ProgressMonitor&) { return std::unique_ptr<RenderHelper>(); });
    ASSERT_TRUE(Load(path));
    ASSERT_EQ(prompts->messages.size(), 2u);
    EXPECT_NE(prompts->messages[0].text.find("unexpected error"), wxString::npos);
    EXPECT_EQ(window->GetRenderHelper(), nullptr);

    window->SetHelperFactory(nullptr);
    ASSERT_TRUE(Load(path));
    EXPECT_NE(window->GetRenderHelper(), nullptr);
}

TEST_F(LoadTest, TheOpenCommandAsksForAFileAndLogsOnlyWhenOneWasChosen) {
    Menu(ID_OPEN_DATASET);
    EXPECT_EQ(prompts->openAsked, 1);
    EXPECT_FALSE(window->IsLoading());
    EXPECT_EQ(CountOf(Run(), "File loaded."), 0);

    prompts->openAnswer = wxString::FromUTF8(NewPlot("plot.db"));
    Menu(ID_OPEN_DATASET);
    EXPECT_TRUE(window->IsLoading());
    // Logged once the file has loaded, not before.
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(CountOf(Run(), "File loaded."), 1);
    EXPECT_NE(window->GetRenderHelper(), nullptr);

    // Cancelling later leaves the dataset loaded.
    prompts->openAnswer.clear();
    Menu(ID_OPEN_DATASET);
    EXPECT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_EQ(CountOf(Run(), "File loaded."), 1);
}

}  // namespace
