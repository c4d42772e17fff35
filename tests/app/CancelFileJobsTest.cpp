// Cancel (or Esc) in the progress window of the file jobs: an import or export stopped at
// once or in the middle of a statement leaves no file behind, says nothing but a line in
// run.log, and the dataset shown stays on screen and usable, its file as it was. The work
// here never ends by itself (a grid that is an endless view, a grid CSV fed through a pipe
// without end), so the Cancel always meets it running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/statusbr.h>

#include "app/FileJobs.h"
#include "data/Database.h"
#include "data/Statement.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/EndlessGridFeed.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/RawFile.h"
#include "tests/common/ToolRun.h"

namespace {

class FileJobPrompts : public RecordingPrompts {
public:
    wxString ChooseCsvToImport(wxWindow*, const wxString&) override { return ++imports == 1 ? grid : stem; }
    wxString ChooseNewDataset(wxWindow*) override { return output; }
    wxString ChooseCsvToSave(wxWindow*) override { return output; }
    wxString ChooseExportFile(wxWindow*, const wxString&, const wxString&) override { return output; }
    bool WorldFileWanted() override { return false; }
    wxString grid, stem, output;
    int imports = 0;
};


// Holds a file job's thread back until opened (also when the test stops early), so that a
// Cancel pressed meanwhile meets the work before its first step.
class HeldStart {
public:
    ~HeldStart() { Open(); }
    FileJobs::ThreadStarter Starter() {
        return [this](std::function<void(std::stop_token)> body) {
            return std::jthread([this, body = std::move(body)](std::stop_token token) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    opened.wait(lock, [this] { return open; });
                }
                body(token);
            });
        };
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// Where the Cancel comes: before the worker's thread runs at all (held back), before the
// worker has looked at anything, or once it has run for a while (inside the endless
// statement or row loop).
enum class When { BeforeItStarts, AtOnce, Midway };

struct Job {
    const char* what;
    int command;
    const char* output;
    const char* logLine;
    When when;
};

// The window's prompts answer with the files of the job.
class FileJobTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        files = new FileJobPrompts;
        window->SetPrompts(std::unique_ptr<UserPrompts>(files));
        prompts = files;
    }
    // The names in the folder but the logs.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const std::string& name : FolderNames(folder.Path()))
            if (name.find(".log") == std::string::npos) names.push_back(name);
        return names;
    }
    // Cancels the job the command started, by the button or by Esc.
    void CancelRunningJob(When when, bool escape, HeldStart& held) {
        ProgressWindow* progress = nullptr;
        ASSERT_TRUE(RunLoopUntil([&] { return (progress = OpenProgressWindow()) != nullptr; }, 10000));
        ASSERT_NE(progress->GetCancelButton(), nullptr) << "every file job can be cancelled";
        if (when == When::Midway) RunLoopUntil([] { return false; }, 300);
        ASSERT_TRUE(window->IsBusyWithFiles()) << "the job never ends by itself";
        CancelInProgressWindow(progress, escape);
        held.Open();
        ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));
    }
    FileJobPrompts* files = nullptr;  // owned by the window
};

class CancelFileJobsTest : public FileJobTest, public ::testing::WithParamInterface<Job> {};

}  // namespace

TEST_P(CancelFileJobsTest, LeavesNoFileAndKeepsTheShownDataset) {
    const Job job = GetParam();
    const std::string shownPath = NewPlot("shown.db");
    ASSERT_TRUE(Load(shownPath));
    RenderHelper* shown = window->GetRenderHelper();
    ASSERT_NE(shown, nullptr);
    SendListEvent(window->GetStemList(), 1, true);
    Box(16, 1)->SetValue(true);  // the stems

    std::unique_ptr<EndlessGridFeed> feed;
    if (job.command == ID_IMPORT_CSV) {
        const std::string grid = folder.File("grid.csv");
        ASSERT_EQ(mkfifo(grid.c_str(), 0600), 0);
        std::ofstream(folder.File("stem.csv")) << "Tree,Xrot0,Yrot0\nT1,1,1\n";
        files->grid = wxString::FromUTF8(grid);
        files->stem = wxString::FromUTF8(folder.File("stem.csv"));
        feed.reset(new EndlessGridFeed(grid));
    } else {
        // The export reads on a connection of its own; its grid never ends.
        RawExec(shownPath,
                "ALTER TABLE grid RENAME TO cells;"
                "CREATE VIEW grid AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                "SELECT cells.* FROM r CROSS JOIN cells;");
    }
    const std::string before = ReadFile(shownPath);
    const std::vector<std::string> names = Files();
    files->output = wxString::FromUTF8(folder.File(job.output));

    HeldStart held;
    if (job.when == When::BeforeItStarts) window->GetFileJobs().SetThreadStarter(held.Starter());
    Menu(job.command);
    CancelRunningJob(job.when, job.when == When::Midway, held);
    feed.reset();

    EXPECT_TRUE(prompts->messages.empty()) << prompts->messages[0].text;
    EXPECT_EQ(Files(), names) << "no output, no temporary file";
    EXPECT_TRUE(ReadFile(shownPath) == before) << "the dataset's file is as it was";
    EXPECT_EQ(CountOf(Run(), job.logLine), 1);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(2), job.logLine);
    EXPECT_EQ(window->GetRenderHelper(), shown);
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_EQ(window->GetSelectedStems().size(), 1u);
    window->RefreshView();
    EXPECT_GT(OpaquePixels(window->GetPlotCache(16)), 0) << "the stems are still drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CancelFileJobsTest,
    ::testing::Values(Job{"ImportBeforeItStarts", ID_IMPORT_CSV, "new.db", "CSV import cancelled.", When::BeforeItStarts},
                      Job{"ImportAtOnce", ID_IMPORT_CSV, "new.db", "CSV import cancelled.", When::AtOnce},
                      Job{"ImportMidway", ID_IMPORT_CSV, "new.db", "CSV import cancelled.", When::Midway},
                      Job{"GridCsvAtOnce", ID_EXPORT_GRID, "out.csv", "Grid export cancelled.", When::AtOnce},
                      Job{"GridCsvMidway", ID_EXPORT_GRID, "out.csv", "Grid export cancelled.", When::Midway},
                      Job{"GeoTiffBeforeItStarts", ID_EXPORT_GEOTIFF, "out.tif", "GeoTIFF export cancelled.",
                          When::BeforeItStarts},
                      Job{"GeoTiffAtOnce", ID_EXPORT_GEOTIFF, "out.tif", "GeoTIFF export cancelled.", When::AtOnce},
                      Job{"GeoTiffMidway", ID_EXPORT_GEOTIFF, "out.tif", "GeoTIFF export cancelled.", When::Midway},
                      Job{"AsciiGridMidway", ID_EXPORT_ASCII_GRID, "out.asc", "ASCII grid export cancelled.",
                          When::Midway}),
    [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.what); });

namespace {

int IndexTablesIn(const std::string& path) {
    Database database(path.c_str());
    const int tables = static_cast<int>(SingleInteger(
        database, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_idx\\_%' ESCAPE '\\'"));
    database.Close();
    return tables;
}

// Before the drop: the job is held back until the Cancel is in. While it runs: the Cancel
// comes as soon as the window is up, meeting the drop, or the rewrite after it, or nothing
// (the work on so small a file may be over by then).
enum class DropCancel { BeforeTheDrop, WhileItRuns };

class DeleteIndexesCancelTest : public LoadingTest, public ::testing::WithParamInterface<DropCancel> {};

}  // namespace

// The drop is one transaction: cancelled before its commit, the file is byte for byte as it
// was, tables and all, and the view still draws them. Once committed, the tables are gone
// whatever the rewrite's fate, the file is sound, and the message says what happened to the
// tables only.
TEST_P(DeleteIndexesCancelTest, LeavesTheFileAsItWasOrTheTablesDroppedAndTheFileSound) {
    const std::string path = NewPlot("plot.db");
    ASSERT_TRUE(Load(path));
    Box(1, 1)->SetValue(true);  // blocks, from an index table
    window->RefreshView();
    ASSERT_GT(OpaquePixels(window->GetPlotCache(1)), 0);
    const int tables = IndexTablesIn(path);
    ASSERT_GT(tables, 0);
    const std::string before = ReadFile(path);
    HeldStart held;
    if (GetParam() == DropCancel::BeforeTheDrop) window->GetFileJobs().SetThreadStarter(held.Starter());
    prompts->confirmAnswer = true;

    Menu(ID_DELETE_INDEXES);
    if (ProgressWindow* progress = OpenProgressWindow()) {
        ASSERT_NE(progress->GetCancelButton(), nullptr);
        PressButton(progress->GetCancelButton());
    }
    held.Open();
    ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));

    const std::vector<std::string> run = Run();
    const bool dropped = IndexTablesIn(path) == 0;
    if (GetParam() == DropCancel::BeforeTheDrop) {
        EXPECT_FALSE(dropped) << "the Cancel came first";
    }
    if (!dropped) {
        EXPECT_TRUE(ReadFile(path) == before) << "the dataset's file is as it was";
        EXPECT_EQ(IndexTablesIn(path), tables);
        EXPECT_TRUE(prompts->messages.empty()) << prompts->messages[0].text;
        EXPECT_EQ(CountOf(run, "Delete Index Tables cancelled."), 1);
        EXPECT_EQ(window->GetStatusBar()->GetStatusText(2), "Delete Index Tables cancelled.");
        window->RefreshView();
        EXPECT_GT(OpaquePixels(window->GetPlotCache(1)), 0) << "the blocks are still drawn";
    } else {
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_EQ(prompts->messages[0].text.find("keeps its size"), wxString::npos) << prompts->messages[0].text;
        EXPECT_EQ(CountOf(run, "Dataset file compaction cancelled.") + CountOf(run, "Dataset file compacted."), 1);
        Database database(path.c_str());
        Statement check(database, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_STREQ(check.ColumnText(0), "ok");
        database.Close();
        EXPECT_EQ(OpaquePixels(window->GetPlotCache(1)), 0) << "nothing drawn from the dropped tables";
    }
    EXPECT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_TRUE(window->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Points, DeleteIndexesCancelTest,
                         ::testing::Values(DropCancel::BeforeTheDrop, DropCancel::WhileItRuns),
                         [](const ::testing::TestParamInfo<DropCancel>& info) {
                             return std::string(info.param == DropCancel::BeforeTheDrop ? "BeforeTheDrop"
                                                                                         : "WhileItRuns");
                         });

// Held by another program, the file loses nothing: the drop cannot begin, the user hears
// why, and the tables stay, drawn as before.
TEST_F(DeleteIndexesCancelTest, AFileLockedByAnotherProgramKeepsItsTables) {
    const std::string path = NewPlot("plot.db");
    ASSERT_TRUE(Load(path));
    Box(1, 1)->SetValue(true);
    const int tables = IndexTablesIn(path);
    ASSERT_GT(tables, 0);
    const std::string before = ReadFile(path);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    prompts->confirmAnswer = true;
    Menu(ID_DELETE_INDEXES);
    const bool ended = RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(ended);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.find("could not be deleted"), wxString::npos) << prompts->messages[0].text;
    EXPECT_NE(prompts->messages[0].text.find("locked by another program"), wxString::npos) << prompts->messages[0].text;
    EXPECT_TRUE(ReadFile(path) == before);
    EXPECT_EQ(IndexTablesIn(path), tables);
    window->RefreshView();
    EXPECT_GT(OpaquePixels(window->GetPlotCache(1)), 0) << "the blocks are still drawn";
}

namespace {

// A file job whose thread cannot start fails like any job: the window closes, the user
// hears why, and nothing is written or dropped.
struct StartFailure {
    const char* what;
    int command;
    const char* message;  // the start of what the user is told
};

using FileJobStartTest = FileJobTest;

}  // namespace

TEST_F(FileJobStartTest, AThreadThatCannotStartClosesTheWindowWithAFailure) {
    const StartFailure cases[] = {
        {"grid export", ID_EXPORT_GRID, "The grid could not be exported."},
        {"delete index tables", ID_DELETE_INDEXES, "The index tables could not be deleted"},
    };
    const std::string path = NewPlot("plot.db");
    ASSERT_TRUE(Load(path));
    files->output = wxString::FromUTF8(folder.File("out.csv"));
    prompts->confirmAnswer = true;
    window->GetFileJobs().SetThreadStarter([](std::function<void(std::stop_token)>) -> std::jthread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadFile(path);
        const std::vector<std::string> names = Files();
        prompts->messages.clear();
        Menu(c.command);
        ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 10000))
            << "the window closes";
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_TRUE(prompts->messages[0].text.StartsWith(c.message)) << prompts->messages[0].text;
        EXPECT_NE(prompts->messages[0].text.find("could not be started"), wxString::npos) << prompts->messages[0].text;
        EXPECT_EQ(Files(), names);
        EXPECT_TRUE(ReadFile(path) == before);
        EXPECT_TRUE(window->IsEnabled());
    }
}
