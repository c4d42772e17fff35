// Files in and out of the viewer: File > Import CSV... and Export Grid as CSV... behind the
// progress window, File > Open Recent, dropped files and datasets named outside a dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include "prefs/RecentDatasets.h"
#include "render/RenderHelper.h"
#include "render/WorldFile.h"
#include "tests/common/ToolRun.h"
#include "tests/app/LoadFixture.h"

namespace {

// Answers the file dialogs with paths set beforehand, so that a menu command runs straight through
// to its job. An answer left empty stands for a dialog the user cancelled.
class FilePrompts : public RecordingPrompts {
public:
    wxString ChooseCsvToImport(wxWindow*, const wxString& title) override {
        // The title goes in before the count is read, so the first call sees a size of 1 and gets
        // the grid file, and later calls get the stem file. A test that imports a second time must
        // clear importTitles first, or the grid question is answered with the stem file.
        importTitles.push_back(title);
        return importTitles.size() == 1 ? gridAnswer : stemAnswer;
    }
    wxString ChooseNewDataset(wxWindow*) override { return datasetAnswer; }
    wxString ChooseCsvToSave(wxWindow*) override { return csvAnswer; }
    wxString ChooseExportFile(wxWindow*, const wxString& title, const wxString&) override {
        exportTitles.push_back(title);
        return exportAnswer;
    }
    bool WorldFileWanted() override { return worldFileAnswer; }
    wxString gridAnswer, stemAnswer, datasetAnswer, csvAnswer, exportAnswer;
    std::vector<wxString> exportTitles;
    bool worldFileAnswer = false;
    std::vector<wxString> importTitles;
};

class FilesTest : public LoadingTest {
protected:
    // The base SetUp comes first because it provides the window used here. The window takes the
    // prompts over, so files and prompts only borrow them; both must name the same object, or the
    // fixture's helpers and the tests would look at different messages. With the recent list in
    // the test's own folder, a test sees only the datasets it opened itself.
    void SetUp() override {
        LoadingTest::SetUp();
        files = new FilePrompts;
        window->SetPrompts(std::unique_ptr<UserPrompts>(files));
        prompts = files;
        window->SetRecentDatasetsFile(wxString::FromUTF8(folder.File("recent.conf").c_str()));
    }
    std::string Write(const std::string& name, const std::string& contents) {
        std::string path = folder.File(name);
        // Binary mode keeps the line ends exactly as given, "\r\n" included. The unnamed stream is
        // closed at the end of this statement, so the contents are in the file before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // An import goes on to load the dataset it made, so waiting for the file job alone could
    // return before the stems are listed. False means that the time ran out first.
    bool WaitForFiles() {
        return RunLoopUntil(
            [this] { return !window->IsBusyWithFiles() && !window->IsLoading() && !ProgressWindowOpen(); }, 60000);
    }
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    std::vector<wxString> Recent() { return window->GetRecentDatasets().Paths(); }
    // The recent list holds full absolute paths, so an expected path is brought into the same form
    // before the two are compared.
    wxString Absolute(const std::string& path) {
        wxFileName name(wxString::FromUTF8(path.c_str()));
        name.MakeAbsolute();
        return name.GetFullPath();
    }
    FilePrompts* files = nullptr;  // owned by the window
};

// Semicolons between cells, decimal commas and "\r\n" line ends: "0,5" is one cell with the value
// 0.5. The last two columns are trees, and their names must match the Tree column of kStem for an
// import without a warning.
const char* const kGrid =
    "gridcell_id;x_coord;y_coord;Eiche alt;Buche\r\n"
    "1;0,5;0,5;0,25;0\r\n"
    "2;1,5;0,5;0;1,5\r\n";
// The quoted species holds a comma, and the dbh of Buche is empty; neither may stop the import.
// Buche comes second here, so finding it first in the list shows the sorting.
const char* const kStem =
    "Tree;Xrot0;Yrot0;dbh;species\r\n"
    "Eiche alt;0,5;0,5;30;\"Quercus, old\"\r\n"
    "Buche;1,5;0,5;;Fagus\r\n";

}  // namespace

TEST_F(FilesTest, ImportCsvRunsBehindTheProgressWindowAndOpensTheNewDataset) {
    files->gridAnswer = Write("grid.csv", kGrid);
    files->stemAnswer = Write("stem.csv", kStem);
    const std::string dataset = folder.File("imported.db");
    files->datasetAnswer = dataset;
    Menu(ID_IMPORT_CSV);
    // Looked at before the event loop runs again: the command has returned while its work is still
    // going on.
    EXPECT_TRUE(window->IsBusyWithFiles() || window->IsLoading());
    ASSERT_TRUE(WaitForFiles());
    EXPECT_EQ(files->importTitles,
              (std::vector<wxString>{"Choose the Grid CSV File...", "Choose the Stem CSV File..."}));
    // The tree names agree in both files, so there is nothing to warn about.
    EXPECT_TRUE(files->messages.empty());
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_EQ(window->GetStemList()->GetCount(), 2u);
    EXPECT_EQ(window->GetStemList()->GetString(0), "Buche");  // the list sorts by name
    EXPECT_EQ(window->GetStemList()->GetString(1), "Eiche alt");
    EXPECT_EQ(CountOf(Run(), "CSV files imported."), 1);
    EXPECT_EQ(CountOf(Run(), "Database loaded."), 1);
    EXPECT_EQ(Recent(), std::vector<wxString>{Absolute(dataset)});
}

// Names a spreadsheet changed ("1" for "0001") are imported as they are, and the viewer
// says so before it opens the dataset; a name typed without ".db" gets it.
TEST_F(FilesTest, ImportOfUnmatchedNamesSaysSoAndANameGetsItsExtension) {
    // Only "0003" stands in both files: "1" and "2" have no stem, "0001" and "0002" have no
    // column, which gives 2 of 3 on either side.
    files->gridAnswer = Write("grid.csv", "gridcell_id,x_coord,y_coord,1,2,0003\n1,0.5,0.5,1,2,3\n");
    files->stemAnswer = Write("stem.csv", "Tree,Xrot0,Yrot0\n0001,0.5,0.5\n0002,0.5,0.5\n0003,0.5,0.5\n");
    files->datasetAnswer = folder.File("typed");
    Menu(ID_IMPORT_CSV);
    ASSERT_TRUE(WaitForFiles());
    EXPECT_FALSE(Exists(folder.File("typed")));
    ASSERT_TRUE(Exists(folder.File("typed.db")));
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "CSV Files Imported");
    EXPECT_TRUE(files->messages[0].style & wxICON_WARNING);
    EXPECT_NE(files->messages[0].text.find("Tree names do not match: 2 of 3 grid tree columns have no stem row, "
                                           "e.g. \"1\"; 2 of 3 stems have no grid column, e.g. \"0001\"; "
                                           "imported as given."),
              wxString::npos)
        << files->messages[0].text;
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_EQ(window->GetRenderHelper()->GetDatasetPath(), wxString::FromUTF8(folder.File("typed.db").c_str()));
    // The list must hold the name with its extension, as the name typed leads to no file.
    EXPECT_EQ(Recent(), std::vector<wxString>{Absolute(folder.File("typed.db"))});

    // The export of it gets ".csv"; a name with an extension of its own keeps it.
    files->messages.clear();
    files->csvAnswer = folder.File("cells");
    Menu(ID_EXPORT_GRID);
    ASSERT_TRUE(WaitForFiles());
    EXPECT_FALSE(Exists(folder.File("cells")));
    EXPECT_TRUE(Exists(folder.File("cells.csv")));
    files->csvAnswer = folder.File("cells.txt");
    Menu(ID_EXPORT_GRID);
    ASSERT_TRUE(WaitForFiles());
    EXPECT_TRUE(Exists(folder.File("cells.txt")));
    EXPECT_FALSE(Exists(folder.File("cells.txt.csv")));
}

TEST_F(FilesTest, ImportFailureIsShownWithItsLineAndWritesNothing) {
    files->gridAnswer = Write("grid.csv", "gridcell_id;x_coord;y_coord;T1\n1;0,5;0,5;1\n2;1,5;0,5\n");
    files->stemAnswer = Write("stem.csv", kStem);
    files->datasetAnswer = folder.File("never.db");
    Menu(ID_IMPORT_CSV);
    ASSERT_TRUE(WaitForFiles());
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "Import Failed");
    EXPECT_NE(files->messages[0].text.find("grid.csv line 3: 3 cells where the header has 4"), wxString::npos)
        << files->messages[0].text;
    EXPECT_FALSE(Exists(folder.File("never.db")));
    EXPECT_EQ(window->GetRenderHelper(), nullptr);

    // Cancelling any of the three dialogs does nothing at all.
    files->messages.clear();
    // Starts the count of CSV questions anew, so the grid and stem dialogs are answered properly
    // and only the dataset dialog counts as cancelled.
    files->importTitles.clear();
    files->datasetAnswer = "";
    Menu(ID_IMPORT_CSV);
    EXPECT_FALSE(window->IsBusyWithFiles());
    EXPECT_TRUE(files->messages.empty());
}

TEST_F(FilesTest, ExportGridWritesEveryCellWithTheSelectedTrees) {
    files->csvAnswer = folder.File("cells.csv");
    Menu(ID_EXPORT_GRID);
    // No wait is needed here: without a dataset the command refuses at once and starts no job.
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "No Dataset");
    EXPECT_FALSE(Exists(folder.File("cells.csv")));

    ASSERT_TRUE(Load(NewPlot("plot.db")));
    SendListEvent(window->GetStemList(), 2, true);
    const std::string tree = window->GetStemList()->GetString(2).utf8_string();
    Menu(ID_EXPORT_GRID);
    ASSERT_TRUE(WaitForFiles());
    // Still the one message from the refusal above; the export itself added none.
    EXPECT_EQ(files->messages.size(), 1u);
    std::ifstream csv(folder.File("cells.csv"));
    std::string header, line;
    std::getline(csv, header);
    EXPECT_EQ(header, "gridcell_id,x_coord,y_coord,total_uptake,trees_drawing," + tree);
    int rows = 0;
    while (std::getline(csv, line)) ++rows;
    // The header was read above, so only cells are counted: a plot of 20 by 20 gives 400 rows.
    EXPECT_EQ(rows, 20 * 20);
    EXPECT_EQ(CountOf(Run(), "Grid exported."), 1);

    // A second export to the same file is refused, and the first file stays.
    Menu(ID_EXPORT_GRID);
    ASSERT_TRUE(WaitForFiles());
    ASSERT_EQ(files->messages.size(), 2u);
    EXPECT_EQ(files->messages[1].title, "Export Failed");
    EXPECT_NE(files->messages[1].text.find("already exists"), wxString::npos);
}

TEST_F(FilesTest, OpenRecentKeepsTheFiveNewestAndDropsMissingOnesWithANote) {
    std::vector<std::string> plots;
    for (int i = 0; i < 6; ++i) {
        plots.push_back(NewPlot("plot" + std::to_string(i) + ".db"));
        ASSERT_TRUE(Load(plots.back()));
    }
    std::vector<wxString> expected;
    // Six were opened and five are kept, newest first: plot5 down to plot1, with plot0 pushed out.
    for (int i = 5; i >= 1; --i) expected.push_back(Absolute(plots[static_cast<size_t>(i)]));
    EXPECT_EQ(Recent(), expected);
    // Kept for the next run.
    EXPECT_EQ(RecentDatasets(wxString::FromUTF8(folder.File("recent.conf").c_str())).Paths(), expected);
    wxMenuItem* first = window->GetMenuBar()->FindItem(ID_RECENT_FIRST);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetItemLabelText().find(expected[0]), wxString::npos);

    // Reopening one moves it to the top.
    Menu(ID_RECENT_FIRST + 2);
    ASSERT_TRUE(WaitForLoad());
    // The third entry was plot3, so the order is now plot3, plot5, plot4, plot2, plot1.
    EXPECT_EQ(Recent()[0], expected[2]);

    // A file that went away is dropped from the list, with a note.
    unlink(plots[4].c_str());
    // Reopening changed the order, so the menu position of plot4 is looked up rather than assumed.
    int position = -1;
    for (size_t i = 0; i < Recent().size(); ++i)
        if (Recent()[i] == Absolute(plots[4])) position = static_cast<int>(i);
    ASSERT_GE(position, 0);
    Menu(ID_RECENT_FIRST + position);
    // The missing file is noticed within the command, before any load begins.
    EXPECT_FALSE(window->IsLoading());
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "Dataset Not Found");
    EXPECT_EQ(Recent().size(), 4u);
    // SQLite by default creates a file that it is asked to open and cannot find, so this guards
    // against an empty dataset appearing in its place.
    EXPECT_FALSE(Exists(plots[4]));
}

TEST_F(FilesTest, DroppedDatasetsOpenAndOtherFilesAreTurnedAway) {
    const std::string plot = NewPlot("dropped.db");
    wxArrayString notADataset;
    notADataset.Add(wxString::FromUTF8(Write("notes.txt", "hello").c_str()));
    EXPECT_FALSE(window->OpenDroppedFiles(notADataset));
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "Not a Dataset");

    // The text file comes first, so one dataset anywhere among the dropped files must be enough.
    wxArrayString mixed = notADataset;
    mixed.Add(wxString::FromUTF8(plot.c_str()));
    EXPECT_TRUE(window->OpenDroppedFiles(mixed));
    ASSERT_TRUE(WaitForLoad());
    EXPECT_NE(window->GetRenderHelper(), nullptr);

    // A path named outside a dialog (the command line) that does not exist is reported and
    // never created; the loaded dataset stays.
    const std::string missing = folder.File("missing.db");
    EXPECT_FALSE(window->OpenDatasetFile(wxString::FromUTF8(missing.c_str())));
    EXPECT_FALSE(Exists(missing));
    EXPECT_EQ(files->messages.back().title, "Cannot Open Dataset");
    EXPECT_NE(window->GetRenderHelper(), nullptr);
}

// The GIS exports behind the same progress window, each file given the extension of its
// kind (what they hold is read back in the GIS tests); refusals say why, as the tool does.
TEST_F(FilesTest, GisExportsWriteTheirFilesOrSayWhyNot) {
    files->exportAnswer = folder.File("map");
    Menu(ID_EXPORT_GEOTIFF);
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "No Dataset");
    files->messages.clear();

    ASSERT_TRUE(Load(NewPlot("plot.db")));
    SendListEvent(window->GetStemList(), 2, true);
    // answer is the name typed, written the file expected from it, and begins the first bytes of
    // that file. "total.txt" becomes "total.txt.asc": unlike the CSV export, this one adds its
    // extension even to a name that has another.
    struct Case {
        int id;
        const char* answer;
        const char* written;
        const char* begins;
        const char* title;
    } cases[] = {
        {ID_EXPORT_GEOTIFF, "map", "map.tif", "II*", "Export GeoTIFF..."},
        {ID_EXPORT_ASCII_GRID, "total.txt", "total.txt.asc", "ncols 20\nnrows 20\n", "Export ASCII Grid..."},
        {ID_EXPORT_STEMS_GPKG, "stems.gpkg", "stems.gpkg", "SQLite format 3", "Export Stems as GeoPackage..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        files->exportAnswer = folder.File(c.answer);
        Menu(c.id);
        ASSERT_TRUE(WaitForFiles());
        EXPECT_TRUE(files->messages.empty()) << files->messages[0].text;
        EXPECT_EQ(files->exportTitles.back(), c.title);
        ASSERT_TRUE(Exists(folder.File(c.written)));
        EXPECT_EQ(ReadFile(folder.File(c.written)).rfind(c.begins, 0), 0u);
    }
    // The same file again: refused with the tool's words, the first file kept.
    files->exportAnswer = folder.File("map.tif");
    // "map.tif" already has the right extension and gets no second one, so it meets the file that
    // the first case wrote from "map".
    Menu(ID_EXPORT_GEOTIFF);
    ASSERT_TRUE(WaitForFiles());
    ASSERT_EQ(files->messages.size(), 1u);
    EXPECT_EQ(files->messages[0].title, "Export Failed");
    EXPECT_NE(files->messages[0].text.find("map.tif already exists; it is never overwritten"), wxString::npos);
}

TEST_F(FilesTest, SaveCurrentImageWritesAWorldFileWhenAsked) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    Viewer* viewer = window->GetViewer();
    // The picture is drawn in the background of the event loop, and there is nothing to save until
    // the viewer has its bitmap.
    ASSERT_TRUE(RunLoopUntil([viewer] { return viewer->GetBitmap().IsOk(); }, 60000));
    files->saveAnswer = wxString::FromUTF8(folder.File("plain.png"));
    Menu(ID_SAVE_IMAGE);
    EXPECT_TRUE(Exists(folder.File("plain.png")));
    EXPECT_FALSE(Exists(folder.File("plain.pgw")));

    files->worldFileAnswer = true;
    files->saveAnswer = wxString::FromUTF8(folder.File("placed.png"));
    Menu(ID_SAVE_IMAGE);
    // The transform depends on the picture's size, so the expected text is worked out for the size
    // of the bitmap being saved.
    const wxSize size = viewer->GetBitmap().GetSize();
    const std::string expected =
        WorldFileText(window->GetRenderHelper()->getViewTransform(size.GetWidth(), size.GetHeight()), 0, 0);
    // A world file has six lines. Without this check, an empty expected text would match an
    // equally empty file.
    EXPECT_EQ(TextLines(expected).size(), 6u);
    EXPECT_EQ(ReadFile(folder.File("placed.pgw")), expected);
    EXPECT_TRUE(files->messages.empty());
}
