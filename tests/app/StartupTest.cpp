#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "app/InspectWindow.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/common/RawFile.h"
#include "tests/common/ToolRun.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// Labels of the check boxes in one layer box, in screen order.
std::vector<std::string> BoxLabels(wxStaticBox* box) {
    std::vector<std::string> labels;
    // The check boxes are looked up among the siblings of the static box, so the box they belong
    // to has to be read from their sizer.
    for (wxWindow* child : box->GetParent()->GetChildren()) {
        wxCheckBox* check = dynamic_cast<wxCheckBox*>(child);
        // Stays null for a child that is no check box and for a check box laid out by another kind
        // of sizer; both are skipped.
        wxStaticBoxSizer* sizer =
            check ? dynamic_cast<wxStaticBoxSizer*>(check->GetContainingSizer()) : nullptr;
        if (sizer && sizer->GetStaticBox() == box)
            labels.push_back(check->GetLabel().ToStdString());
    }
    return labels;
}

// Searches the panel's whole tree: the boxes sit in the scrolled left column.
wxStaticBox* FindBox(wxWindow* panel, const wxString& label) {
    // Depth first: a child is compared before its own descendants, and the first match ends the
    // search. Null means that no box below the panel has this label.
    for (wxWindow* child : panel->GetChildren()) {
        wxStaticBox* box = dynamic_cast<wxStaticBox*>(child);
        if (box && box->GetLabel() == label) return box;
        if (wxStaticBox* inner = FindBox(child, label)) return inner;
    }
    return nullptr;
}

class StartupTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, also after a failed ASSERT, so the local
    // ScopedWorkingDir is already gone by then.
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(window));
    }
    // As a member it outlives the ScopedWorkingDir made from it in each test.
    TempDir folder;
    MainWindow* window = nullptr;
};

TEST_F(StartupTest, LogsBannersProbesTheDefaultDatasetAndRegistersTheCatalogue) {
    ScopedWorkingDir cwd(folder.Path());
    { std::ofstream("error.log") << "[2000-01-01 00:00:00] (error) an earlier run\n"; }
    { std::ofstream("run.log") << "[2000-01-01 00:00:00] (run) an earlier run\n"; }

    RememberNoLayers();
    window = StartApplication(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wxTheApp->GetTopWindow(), window);
    EXPECT_TRUE(WaitShown(window));

    const std::string banner = "Quillfen Application Starting. Version 0.27 (Mac) Release";
    const std::string started = "Quillfen Application Started.";
    std::vector<std::string> run = LogMessages("run.log");
    ASSERT_GE(run.size(), 2u);
    EXPECT_EQ(run.front(), banner);  // the earlier run's lines are gone
    EXPECT_EQ(CountOf(run, started), 1);

    // The error log keeps earlier runs and gains both lines.
    std::vector<std::string> errors = LogMessages("error.log");
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors.front(), "an earlier run");
    EXPECT_EQ(errors[1], banner);
    EXPECT_EQ(errors.back(), started);

    std::vector<std::string> console = LogMessages("console.log");
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[0], banner);
    // Without a small-set.db the line reads as for a dataset without a version row, and
    // the start-up creates none: only the logs appear in the working directory.
    EXPECT_EQ(console[1], "Database version: 0.000000");
    EXPECT_EQ(console[2], started);
    EXPECT_EQ(FolderNames(folder.Path()),
              (std::vector<std::string>{"console.log", "error.log", "run.log"}));

    // Check boxes in registration order within their box, all unchecked.
    EXPECT_EQ(BoxLabels(FindBox(window->GetPanel(), "Plot Layers")),
              (std::vector<std::string>{
                  "Total Nitrogen Uptake (blocks)", "# of Trees Drawing (blocks)",
                  "Total Nitrogen Uptake (clouds)", "# of Trees Drawing (clouds)",
                  "Total Nitrogen Uptake (isoline)", "# of Tree Drawing (isoline)",
                  "Stem Map (Plain)", "Stem Map (Crown)", "Stem Map (DBH)", "Stem Labels", "Scale"}));
    EXPECT_EQ(BoxLabels(FindBox(window->GetPanel(), "Individual Stem Layers")),
              (std::vector<std::string>{"Nitrogen Uptake (Blocks)", "Nitrogen Uptake (Isoline)",
                                        "Nitrogen Uptake (Cloud)"}));
    EXPECT_EQ(window->GetCheckedLayers(), 0);

    // The layer list follows the drawing order instead.
    struct Drawn {
        int bit, group;
        bool operator==(const Drawn& o) const { return bit == o.bit && group == o.group; }
    };
    std::vector<Drawn> drawn;
    for (const Layer& layer : window->GetLayers()) drawn.push_back({layer.bit, layer.group});
    std::vector<Drawn> expected = {{1, 1},  {2, 1},  {512, 1}, {1024, 1}, {1, 2},
                                   {4, 2},  {2, 2},  {16, 1},  {64, 1},   {32, 1},
                                   {4, 1},  {8, 1},  {128, 1}, {256, 1}};
    EXPECT_TRUE(drawn == expected);
}

// A small-set.db already in the working directory is only read: the version line shows
// what a dataset records, anything else reads as no version, and the file keeps every byte.
TEST_F(StartupTest, TheVersionProbeLeavesSmallSetUntouched) {
    const std::string kDataset =
        "CREATE TABLE stem (id INTEGER); CREATE TABLE grid (x INTEGER, y INTEGER);"
        "CREATE TABLE _db_info (db_version double);";
    struct Case {
        const char* name;
        const char* sql;    // run on a fresh SQLite file; null for raw bytes
        const char* bytes;  // the file's whole contents when sql is null
        const char* line;
    };
    const Case cases[] = {
        {"unrelated SQLite file", "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');",
         nullptr, "Database version: 0.000000"},
        // Only the bookkeeping table, as an earlier start-up used to leave behind.
        {"version row but no grid or stem", "CREATE TABLE _db_info (db_version double);"
         "INSERT INTO _db_info VALUES (2.5);", nullptr, "Database version: 0.000000"},
        {"dataset without a version row", "", nullptr, "Database version: 0.000000"},
        {"dataset with a version row", "INSERT INTO _db_info VALUES (1.5);", nullptr,
         "Database version: 1.500000"},
        {"text file", nullptr, "not a database\n", "Database version: 0.000000"},
        {"empty file", nullptr, "", "Database version: 0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedWorkingDir cwd(dir.Path());
        const std::string file = dir.File("small-set.db");
        if (c.sql) {
            const bool dataset = std::strstr(c.name, "dataset") == c.name;
            RawExec(file, (dataset ? kDataset : std::string()) + c.sql);
        } else {
            std::ofstream(file, std::ios::binary) << c.bytes;
        }
        const std::string before = ReadFile(file);

        RememberNoLayers();
        window = StartApplication(false);
        ASSERT_NE(window, nullptr);
        std::vector<std::string> console = LogMessages("console.log");
        ASSERT_EQ(console.size(), 3u);
        EXPECT_EQ(console[1], c.line);
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(window));
        window = nullptr;

        EXPECT_TRUE(ReadFile(file) == before);
        EXPECT_EQ(FolderNames(dir.Path()),
                  (std::vector<std::string>{"console.log", "error.log", "run.log", "small-set.db"}));
    }
}

TEST_F(StartupTest, FrameMenusZoomRowAndInspector) {
    ScopedWorkingDir cwd(folder.Path());
    window = new MainWindow(false);
    EXPECT_TRUE(WaitShown(window));
    EXPECT_EQ(window->GetTitle(), "Quillfen");
    EXPECT_EQ(window->GetSize(), wxSize(750, 550));
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "?%");
    ZoomCtrl* zoom = window->GetZoomCtrl();
    EXPECT_EQ(zoom->GetMinValue(), 1u);
    EXPECT_EQ(zoom->GetMaxValue(), 6u);  // 400 %, then 800 % and 1600 %
    EXPECT_EQ(zoom->GetStep(), 1u);
    EXPECT_EQ(zoom->GetValue(), 1u);
    EXPECT_EQ(window->GetStemList()->GetCount(), 0u);
    EXPECT_TRUE(window->GetStemList()->HasMultipleSelection());
    EXPECT_EQ(window->GetViewer()->GetParent(), window->GetPanel());

    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const char* titles[] = {"&File", "&Edit", "&View", "&Advanced", "&Window"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    struct Item {
        int id;
        const char* label;
    };
    const Item items[] = {
        {103, "&Open Dataset...\tCtrl+o"},  {101, "&Save Current Image...\tCtrl+S"},
        {5006, "&Quit"},                    {401, "Select &All\tCtrl+a"},
        {402, "Select &None\tCtrl+shift+a"}, {301, "&Delete Index Tables"},
        {5022, "&Preferences...\tCtrl+,"},  {201, "Show &Inspector\tCtrl+I"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        wxMenuItem* entry = bar->FindItem(item.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetItemLabel(), item.label);
        EXPECT_EQ(entry->IsEnabled(), item.id != 401);
    }
    // The File menu's items in order, with the separator; Open Recent, Import CSV and
    // the exports come with the file features.
    const char* fileLabels[] = {"&Open Dataset...\tCtrl+o",       "Open &Recent",
                                "&Import CSV...",                 "",
                                "&Save Current Image...\tCtrl+S", "&Export Grid as CSV...",
                                "Export &GeoTIFF...",             "Export &ASCII Grid...",
                                "Export Stems as Geo&Package...", "&Quit"};
    ASSERT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(bar->GetMenu(0)->FindItemByPosition(i)->GetItemLabel(), fileLabels[i]);
    // The accelerators are understood by the toolkit, not just shown.
    std::unique_ptr<wxAcceleratorEntry> accel(bar->FindItem(402)->GetAccel());
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL | wxACCEL_SHIFT);
    EXPECT_EQ(accel->GetKeyCode(), 'A');
    accel.reset(bar->FindItem(5022)->GetAccel());
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->GetKeyCode(), ',');

    InspectWindow* inspector = window->GetInspectWindow();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->IsShown());
    wxRect frame = window->GetRect();
    EXPECT_EQ(inspector->GetPosition(), wxPoint(frame.GetRight() + 1 + 20, frame.GetTop()));
}

TEST_F(StartupTest, AppendLayerKeepsTheDrawingOrder) {
    ScopedWorkingDir cwd(folder.Path());
    // The expected list holds just the eight layers appended here, so the constructor must not add
    // layers of its own.
    window = new MainWindow(false);
    // (bit, order) appended in this sequence; the list ends up in the expected bit order.
    const std::pair<int, int> appended[] = {{1, 5}, {2, 3}, {4, 5}, {8, -1}, {16, 0},
                                            {32, 0}, {64, 9}, {128, 1}};
    // A positive order goes before the first layer whose order is at least as large. For 128 (1)
    // the list is 32, 16, 2, 4, 1, 8, 64: it passes the two with order 0 and stops before 2, whose
    // order is 3.
    for (auto [bit, order] : appended) window->AppendLayer(bit, "layer", 1, order, 255);
    std::vector<int> bits;
    for (const Layer& layer : window->GetLayers()) bits.push_back(layer.bit);
    // 4 goes before the older 1 with the same order; 8 (-1) was appended last at the time,
    // and 64 (9) goes after it because no order is 9 or more; 0 always goes to the front.
    EXPECT_EQ(bits, (std::vector<int>{32, 16, 128, 2, 4, 1, 8, 64}));
}

TEST_F(StartupTest, ResizesAndMovesAreLogged) {
    ScopedWorkingDir cwd(folder.Path());
    window = new MainWindow(false);
    ASSERT_TRUE(WaitShown(window));
    window->SetSize(800, 600);
    // The log is read again on each try, since the size event may be handled only while events are
    // being processed. The size must be logged exactly once, whereas the position below may be
    // logged repeatedly.
    ASSERT_TRUE(SpinUntil([] {
        return CountOf(LogMessages("run.log"), "Window resized. Is now (800, 600)") == 1;
    }));
    window->Move(40, 30);
    EXPECT_TRUE(SpinUntil(
        [] { return CountOf(LogMessages("run.log"), "Window moved. Now at (40, 30)") >= 1; }));
}

}  // namespace
