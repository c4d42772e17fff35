// Cancel (or Esc) in the progress window of the file jobs: an import or export stopped at
// once or in the middle of a statement leaves no file behind, says nothing but a line in
// run.log, and the dataset shown stays on screen and usable, its file as it was. The work
// here never ends by itself (a grid that is an endless view, a grid CSV fed through a pipe
// without end), so the Cancel always meets it running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/statusbr.h>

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


ProgressWindow* OpenProgressWindow() {
    for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext())
        if (ProgressWindow* progress = dynamic_cast<ProgressWindow*>(node->GetData())) return progress;
    return nullptr;
}

// Where the Cancel comes: before the worker has looked at anything, or once it has run for
// a while (inside the endless statement or row loop).
enum class When { AtOnce, Midway };

struct Job {
    const char* what;
    int command;
    const char* output;
    const char* logLine;
    When when;
};

class CancelFileJobsTest : public LoadingTest, public ::testing::WithParamInterface<Job> {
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
    void CancelRunningJob(When when, bool escape) {
        ProgressWindow* progress = nullptr;
        ASSERT_TRUE(RunLoopUntil([&] { return (progress = OpenProgressWindow()) != nullptr; }, 10000));
        ASSERT_NE(progress->GetCancelButton(), nullptr) << "every file job can be cancelled";
        if (when == When::Midway) RunLoopUntil([] { return false; }, 300);
        ASSERT_TRUE(window->IsBusyWithFiles()) << "the job never ends by itself";
        if (escape) {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(progress);
            progress->GetEventHandler()->ProcessEvent(key);
        } else {
            PressButton(progress->GetCancelButton());
        }
        ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));
    }
    FileJobPrompts* files = nullptr;  // owned by the window
};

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

    Menu(job.command);
    CancelRunningJob(job.when, job.when == When::Midway);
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
    ::testing::Values(Job{"ImportAtOnce", ID_IMPORT_CSV, "new.db", "CSV import cancelled.", When::AtOnce},
                      Job{"ImportMidway", ID_IMPORT_CSV, "new.db", "CSV import cancelled.", When::Midway},
                      Job{"GridCsvAtOnce", ID_EXPORT_GRID, "out.csv", "Grid export cancelled.", When::AtOnce},
                      Job{"GridCsvMidway", ID_EXPORT_GRID, "out.csv", "Grid export cancelled.", When::Midway},
                      Job{"GeoTiffMidway", ID_EXPORT_GEOTIFF, "out.tif", "GeoTIFF export cancelled.", When::Midway},
                      Job{"AsciiGridMidway", ID_EXPORT_ASCII_GRID, "out.asc", "ASCII grid export cancelled.",
                          When::Midway}),
    [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.what); });

// Delete Index Tables cancelled while the file is rewritten: the tables are gone either way
// and the file is sound; it keeps its size (cancelled) or shrinks (the rewrite was done),
// and the message says only what happened to the tables.
class CompactionCancelTest : public LoadingTest {};

TEST_F(CompactionCancelTest, LeavesTheTablesDroppedAndTheFileSound) {
    const std::string path = NewPlot("plot.db");
    ASSERT_TRUE(Load(path));
    prompts->confirmAnswer = true;
    Menu(ID_DELETE_INDEXES);
    if (ProgressWindow* progress = OpenProgressWindow()) {
        ASSERT_NE(progress->GetCancelButton(), nullptr);
        PressButton(progress->GetCancelButton());
    }
    ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text.find("keeps its size"), wxString::npos) << prompts->messages[0].text;
    const std::vector<std::string> run = Run();
    EXPECT_EQ(CountOf(run, "Dataset file compaction cancelled.") + CountOf(run, "Dataset file compacted."), 1);
    Database database(path.c_str());
    EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_idx\\_%' ESCAPE '\\'"),
              0);
    Statement check(database, "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_STREQ(check.ColumnText(0), "ok");
    database.Close();
    EXPECT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_TRUE(window->IsEnabled());
}
