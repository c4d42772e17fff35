// The render helper over a small hand-made plot: loading, layer bitmaps and their masks,
// colour ramps, marked stems, per-stem layers, stem lookups and names that carry quotes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include <sqlite3.h>

#include "support/Waits.h"
#include "RenderTestSupport.h"
#include "data/Database.h"
#include "tests/common/CountedSleeps.h"
#include "tests/common/TempDir.h"
#include "tests/render/OpenedPlot.h"
#include "prefs/Preferences.h"
#include "render/ColorRamps.h"
#include "render/RenderHelper.h"

namespace {

// 500 x 500 pixels over 0..40 plus one cell: every layer 10 pixels per unit (100 per cell).
const int kSize = 500;

// The fixture opens a new plot file for each test, so a test may mark stems, move the window or
// drop index tables without disturbing the next one.
class RenderHelperTest : public OpenedPlotTest {
protected:
    void SetUp() override {
        if (!gPrefs) gPrefs = new Preferences;
        // gPrefs is a global created only when it is missing, so settings can carry over from one
        // test to the next. The ramp tests switch custom colours on and leave them on; without
        // this line a later test would not find the preset colours it expects.
        gPrefs->SetUseCustomColors(false);
        OpenPlot("plot.db", WriteSmallPlot);
    }

    wxImage Layer(unsigned int bits) { return Pixels(helper->getbitmap(bits, kSize, kSize)); }
};

// The mask has to be checked as well as the colour: a masked pixel still has RGB values in the
// image, and IsColour reads only those.
bool Shows(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    return !image.IsTransparent(x, y) && IsColour(image, x, y, r, g, b);
}

// Positions go into a set so that two layers can be compared with == as shapes, whatever colour
// each was drawn in. Masked pixels are left out through Shows.
std::set<std::pair<int, int>> PixelsOf(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (Shows(image, x, y, r, g, b)) found.insert({x, y});
    return found;
}

}  // namespace

TEST(RenderHelperLoad, FilesWithoutBothTablesDoNotLoadAndSayWhy) {
    TempDir folder;
    // Declared after the TempDir, so it is destroyed first and the folder is no longer in use as
    // the working directory when it is removed. The helper's error.log is then read from that
    // folder.
    ScopedWorkingDir logs(folder.Path());
    {
        // This file has a grid table but no stem table, so loading gets past the grid and fails on
        // the stems. The second case has no file at all and fails on the grid.
        Database stemless(folder.File("stemless.db").c_str());
        stemless.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, t double)");
        stemless.Close();
    }
    struct Case {
        std::string file;
        const char* logged;
    } cases[] = {
        {folder.File("stemless.db"), "No stem data in database file."},
        {folder.File("missing.db"), "No root data in database file."},
    };
    for (const Case& c : cases) {
        wxString file = wxString::FromUTF8(c.file.c_str());
        RenderHelper helper(file, ProgressMonitor(0, 0));
        EXPECT_FALSE(helper.IsLoaded()) << c.file;
        EXPECT_FALSE(helper.GetLoadError().empty());
        // Each case looks for its own message, so text left in the log by the case before cannot
        // satisfy it.
        EXPECT_NE(ReadFile(folder.File("error.log")).find(c.logged), std::string::npos) << c.file;
        // Everything stays harmless on a helper that did not load.
        EXPECT_TRUE(FullyTransparent(helper.getbitmap(0xFFFF, 20, 20)));
        EXPECT_TRUE(FullyTransparent(helper.getStemBitmap(7, "1", 20, 20)));
        EXPECT_EQ(helper.getStemNameFromCoords(0, 0), "none");
        EXPECT_TRUE(helper.getTreeNames().empty());
    }
    // Checked once the helpers are gone. Opening an SQLite file in its default mode creates it
    // when absent, so a mistyped path would otherwise leave an empty database behind.
    EXPECT_FALSE(wxFileExists(folder.File("missing.db"))) << "a missing file is not created";
}

// A file another program holds is reported as locked after one wait for its lock, the five
// seconds the README promises (it used to wait twice while the program was writing), and the
// log does not claim that its tables are missing.
TEST(RenderHelperLoad, ALockedFileIsReportedAfterOneWait) {
    TempDir folder;
    ScopedWorkingDir logs(folder.Path());
    const std::string path = folder.File("plot.db");
    WriteSmallPlot(path);
    // In SQLite's rollback-journal mode, BEGIN IMMEDIATE still lets others read and stops only
    // their writes, while BEGIN EXCLUSIVE stops reads too. Loading can therefore meet the lock at
    // different steps, and both must end in the same report.
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(lock);
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, lock, nullptr, nullptr, nullptr), SQLITE_OK);
        long long waited = 0;
        wxString error;
        {
            // The counter must exist before the helper, because loading and its waiting happen in
            // the helper's constructor. The results are copied out so that the helper is gone
            // before the lock is released.
            CountedSleeps sleeps;
            wxString file = wxString::FromUTF8(path.c_str());
            RenderHelper helper(file, ProgressMonitor(0, 0));
            waited = sleeps.RequestedMilliseconds();
            EXPECT_FALSE(helper.IsLoaded());
            error = helper.GetLoadError();
        }
        // Ends the transaction and with it the lock, so the second round can take its own lock on
        // the same file.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        EXPECT_NE(error.Find("locked"), wxNOT_FOUND) << error;
        EXPECT_GT(waited, 0);
        // The upper bound is one busy timeout: a second full wait would push the sum past it. The
        // lower bound above rules out giving up without waiting.
        EXPECT_LE(waited, CurrentWaits().busyTimeoutMs);
        const std::string log = ReadFile(folder.File("error.log"));
        EXPECT_EQ(log.find("No root data"), std::string::npos) << log;
        EXPECT_EQ(log.find("No stem data"), std::string::npos) << log;
    }
}

TEST_F(RenderHelperTest, PlotWindowNamesAndAttributesComeFromTheDataset) {
    EXPECT_EQ(helper->getPlotXmin(), 0);
    EXPECT_EQ(helper->getPlotYmin(), 0);
    // The maximum is the coordinate of the last cell, not its far edge: cells of size 10 starting
    // at 40 reach to 50. The window starts out equal to the plot.
    EXPECT_EQ(helper->getPlotXmax(), 40);
    EXPECT_EQ(helper->getPlotYMax(), 40);
    EXPECT_EQ(helper->getWindowXmax(), 40);
    EXPECT_EQ(helper->getWindowYMax(), 40);
    std::vector<wxString> trees = helper->getTreeNames();
    // Six names against five stem rows: the list follows the grid's tree columns, in column order,
    // and so includes "7".
    ASSERT_EQ(trees.size(), 6u);
    EXPECT_EQ(trees[2], "it's");
    EXPECT_EQ(trees[3], kDropName);
    std::vector<wxString> attributes = helper->getAttributeNames();
    // The name and position columns of the stem table (Tree, Xrot0, Yrot0) do not count as
    // attributes.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0], "Crown_d_m");
    EXPECT_EQ(attributes[1], "dbh");
}

TEST_F(RenderHelperTest, NoLayerGivesATransparentBitmapOfTheRequestedSize) {
    wxBitmap empty = helper->getbitmap(0, 37, 23);
    EXPECT_EQ(empty.GetWidth(), 37);
    EXPECT_EQ(empty.GetHeight(), 23);
    EXPECT_TRUE(FullyTransparent(empty));
    EXPECT_TRUE(FullyTransparent(helper->getbitmap(2048, 37, 23))) << "no marked stems";
    // A width of 0 and a negative height are both out of range, yet the result must still be a
    // usable bitmap.
    wxBitmap tiny = helper->getbitmap(1, 0, -4);
    EXPECT_EQ(tiny.GetWidth(), 1) << "sizes below one pixel give a 1 x 1 bitmap";
}

TEST_F(RenderHelperTest, UptakeBlocksTakeTheRampByValue) {
    // Totals run from 1 (x = 0 cells without extras) to 11 at (40, 40): base 1, range 10.
    wxImage blocks = Layer(1);
    // Pixel (50, 150) is the point (5, 15), inside cell (0, 10), where only tree "1" takes up
    // anything: 1. Pixel (450, 450) lies in cell (40, 40), with 5 from tree "1" and 6 from tree
    // "2", together 11.
    EXPECT_TRUE(Shows(blocks, 50, 150, 0, 0, 150)) << "the minimum takes the first colour";
    EXPECT_TRUE(Shows(blocks, 450, 450, 255, 0, 0)) << "the maximum takes the last";
    // Tree counts: 1 almost everywhere, 3 at (0, 0).
    wxImage counts = Layer(2);
    // At (0, 0) the trees "1", the DROP name and "7" all have a value, hence 3. Pixel (250, 150)
    // is in cell (20, 10), which only "1" uses.
    EXPECT_TRUE(Shows(counts, 50, 50, 255, 0, 0));
    EXPECT_TRUE(Shows(counts, 250, 150, 0, 0, 150));
}

TEST_F(RenderHelperTest, CustomRampsFollowThePreferences) {
    gPrefs->SetUseCustomColors(true);
    gPrefs->SetLowColor(Rgba{0, 0, 0});
    gPrefs->SetHighColor(Rgba{255, 255, 255});
    gPrefs->SetColorSteps(3);
    // With three steps from 0 to 255 the ramp is 0, 85, 170: each entry advances by a third of the
    // distance, so the high colour itself is never reached.
    std::vector<wxColour> ramp = RenderHelper::BuildColorRamp();
    ASSERT_EQ(ramp.size(), 3u);
    EXPECT_EQ(ramp[1], wxColour(85, 85, 85));
    EXPECT_EQ(ramp[2], wxColour(170, 170, 170));
    wxImage blocks = Layer(1);
    // Black is the colour that gets masked out, so a level whose ramp colour is exactly (0, 0, 0)
    // cannot be told from the background.
    EXPECT_TRUE(blocks.IsTransparent(50, 150)) << "lowest level drawn in black vanishes";
    EXPECT_TRUE(Shows(blocks, 450, 450, 170, 170, 170));

    gPrefs->SetColorSteps(1);
    blocks = Layer(1);
    EXPECT_TRUE(blocks.IsTransparent(450, 450)) << "one step: every cell in the low colour";

    // Repeats the one-step case with a colour that is not black, which shows that the cells are
    // drawn and that it was the mask that hid them before.
    gPrefs->SetLowColor(Rgba{9, 9, 9});
    blocks = Layer(1);
    EXPECT_TRUE(Shows(blocks, 450, 450, 9, 9, 9));
    EXPECT_TRUE(Shows(blocks, 50, 150, 9, 9, 9));

    gPrefs->SetColorSteps(0);
    EXPECT_TRUE(RenderHelper::BuildColorRamp().empty());
    EXPECT_TRUE(FullyTransparent(helper->getbitmap(1 | 2 | 4 | 8, kSize, kSize))) << "empty ramp draws nothing";
}

TEST_F(RenderHelperTest, RampPresetsColourTheLowestAndHighestCellsWithTheirEnds) {
    struct Case {
        const char* preset;
        wxColour low, high;
    } cases[] = {
        {"blue-red", wxColour(0, 0, 150), wxColour(255, 0, 0)},
        {"viridis", wxColour(68, 1, 84), wxColour(253, 231, 37)},
        {"cividis", wxColour(0, 32, 77), wxColour(254, 232, 56)},
        {"grey", wxColour(240, 240, 240), wxColour(30, 30, 30)},
        {"no-such-ramp", wxColour(0, 0, 150), wxColour(255, 0, 0)},
    };
    // Both ends are checked through drawn pixels, the minimum cell at (50, 150) and the maximum
    // cell at (450, 450). An unknown preset name falls back to the blue-red ends.
    for (const Case& c : cases) {
        gPrefs->SetRampPreset(c.preset);
        wxImage blocks = Layer(1);
        EXPECT_TRUE(Shows(blocks, 50, 150, c.low.Red(), c.low.Green(), c.low.Blue())) << c.preset;
        EXPECT_TRUE(Shows(blocks, 450, 450, c.high.Red(), c.high.Green(), c.high.Blue())) << c.preset;
    }
    gPrefs->SetRampPreset("viridis");
    gPrefs->SetUseCustomColors(true);
    gPrefs->SetLowColor(Rgba{9, 9, 9});
    gPrefs->SetHighColor(Rgba{99, 99, 99});
    // Two steps from 9 to 99 give 9 and 9 + 90 / 2 = 54, so the maximum cell shows 54 and not 99.
    gPrefs->SetColorSteps(2);
    EXPECT_TRUE(Shows(Layer(1), 450, 450, 54, 54, 54)) << "custom colours win over the preset";
}

// Each channel moves i / steps of the way from the first colour to the second. For step 1 of 5
// from blue to red, red becomes 255 / 5 = 51 and blue 255 - 51 = 204. Step 4 of 5 gives 204 and
// 51, still short of the end colour. With zero steps the first colour comes back, which also
// avoids a division by zero.
TEST(InterpolateColor, StepsFromLowTowardHigh) {
    struct Case {
        wxColour from, to;
        int steps, i;
        wxColour expected;
    } cases[] = {
        {wxColour(0, 0, 255), wxColour(255, 0, 0), 5, 0, wxColour(0, 0, 255)},
        {wxColour(0, 0, 255), wxColour(255, 0, 0), 5, 1, wxColour(51, 0, 204)},
        {wxColour(0, 0, 255), wxColour(255, 0, 0), 5, 4, wxColour(204, 0, 51)},
        {wxColour(0, 0, 0), wxColour(255, 255, 255), 3, 2, wxColour(170, 170, 170)},
        {wxColour(0, 0, 0), wxColour(100, 0, 0), 3, 1, wxColour(33, 0, 0)},       // 33.3 truncated
        {wxColour(0, 0, 0), wxColour(255, 0, 0), 1, 2, wxColour(254, 0, 0)},      // 510: low 8 bits
        {wxColour(10, 20, 30), wxColour(200, 0, 0), 0, 3, wxColour(10, 20, 30)},  // no steps
    };
    for (const Case& c : cases) {
        wxColour got = RenderHelper::InterpolateColor(c.from, c.to, c.steps, c.i);
        EXPECT_EQ(got, c.expected) << c.steps << " " << c.i << " got " << got.GetAsString().ToStdString();
        EXPECT_EQ(got.Alpha(), 255);
    }
}

TEST_F(RenderHelperTest, CloudLayersDrawTheSameDotsInTheirOwnColours) {
    // The dots are placed with numbers from std::rand, so the same seed before each layer must
    // give the same positions. Without reseeding, the second layer would continue the sequence and
    // scatter its dots elsewhere.
    std::srand(77);
    wxImage red = Layer(512);
    std::srand(77);
    wxImage blue = Layer(1024);
    auto redDots = PixelsOf(red, 255, 0, 0);
    // Guards the comparison below, which two empty layers would also pass.
    EXPECT_GT(redDots.size(), 40u);
    EXPECT_EQ(redDots, PixelsOf(blue, 0, 0, 255));
}

TEST_F(RenderHelperTest, LabelsInNearBlackStayVisible) {
    wxImage labels = Layer(128);
    // Stem "1" at (5, 5): its label box starts at pixel (50, 50).
    EXPECT_TRUE(Shows(labels, 51, 51, 255, 255, 255)) << "white box behind the text";
    // Text in pure black would be masked away with the background, so the glyphs are drawn one
    // shade above it.
    EXPECT_FALSE(PixelsOf(labels, 1, 1, 1).empty()) << "(1, 1, 1) glyphs are not masked";
}

TEST_F(RenderHelperTest, StemMapsAndTheHighlightOfMarkedStems) {
    wxImage plain = Layer(16);
    // Stem "1" stands at (5, 5), which is pixel (50, 50) at 10 pixels per unit.
    EXPECT_TRUE(Shows(plain, 50, 50, 200, 100, 0));
    // Crown of stem "2": 2.9 units at 10 pixels per unit, radius 29 around (350, 350).
    wxImage crown = Layer(64);
    // 27 pixels above the centre is just inside the radius of 29 and 31 is just outside, so the
    // pair pins the radius without depending on the exact edge pixels.
    EXPECT_TRUE(Shows(crown, 350, 350 - 27, 0, 150, 0));
    EXPECT_TRUE(crown.IsTransparent(350, 350 - 31));

    helper->MarkStem("it's");
    // A name without a stem may be marked, and drawing the highlight afterwards must still work
    // for the real one.
    helper->MarkStem("no such stem");
    wxImage marked = Layer(2048);
    // dbh 2 -> radius 20 around (200, 200).
    EXPECT_TRUE(Shows(marked, 200, 200, 255, 255, 255));
    EXPECT_TRUE(Shows(marked, 200, 200 + 18, 255, 255, 255));
    EXPECT_TRUE(marked.IsTransparent(50, 50)) << "unmarked stems are not highlighted";

    helper->MarkStem(kDropName);
    marked = Layer(2048);
    // This stem stands at (0, 40), so its centre is on the left edge of the bitmap at pixel (0,
    // 400). Either the centre or a point slightly inside the circle is accepted.
    EXPECT_TRUE(Shows(marked, 0, 400, 255, 255, 255) || Shows(marked, 2, 398, 255, 255, 255));
    // CountRows gives -1 for a table it cannot read, so a dropped stem table would show up here.
    EXPECT_EQ(CountRows(path, "stem"), 5) << "a name is only ever a literal";
}

TEST_F(RenderHelperTest, MarkingKeepsOrderWithoutDuplicatesCaseSensitively) {
    // The second "1" is ignored and keeps its first place, while "7a" and "7A" count as two names.
    // After "2" is removed the order left is "3", "1", "7a", "7A"; removing a name that was never
    // marked changes nothing.
    for (const char* name : {"3", "1", "2", "1", "7a", "7A"}) helper->MarkStem(name);
    helper->unMarkStem("not marked");
    helper->unMarkStem("2");
    std::vector<wxString> expected = {"3", "1", "7a", "7A"};
    EXPECT_EQ(helper->getMarkedStems(), expected);
}

TEST_F(RenderHelperTest, StemColoursAreDrawnOnceFromTheGeneratorAndCanBeSet) {
    std::srand(31);
    // Takes the three numbers that the helper will draw after the same seed. The third becomes red
    // and the first blue, each reduced by % 255 to the range 0 to 254.
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    std::srand(31);
    wxColour first = helper->getStemColor("2");
    EXPECT_EQ(first, wxColour(r3 % 255, r2 % 255, r1 % 255));
    // The second request must return the stored colour; drawing again would take the next three
    // numbers.
    EXPECT_EQ(helper->getStemColor("2"), first);
    helper->setStemColor("2", wxColour(1, 2, 3));
    EXPECT_EQ(helper->getStemColor("2"), wxColour(1, 2, 3));
}

TEST_F(RenderHelperTest, StemLookupsByPositionAndName) {
    struct Case {
        double x, y;
        const char* name;
    } cases[] = {{20, 20, "it's"}, {6, 4, "1"}, {0, 39, kDropName}, {1e6, 1e6, "none"}};
    // A point need not hit a stem: (6, 4) goes to the one at (5, 5) and (0, 39) to the one at (0,
    // 40). A point far outside the plot gets "none" instead of the nearest stem.
    for (const Case& c : cases) EXPECT_EQ(helper->getStemNameFromCoords(c.x, c.y), c.name) << c.x;
    // Attributes pass through single precision, so the expected value is rounded to float first.
    // Plain 2.9 differs from it by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(helper->getStemAttribute("2", "Crown_d_m"), double(2.9f));
    EXPECT_EQ(helper->getStemAttribute("unknown", "dbh"), 0.0);
    EXPECT_EQ(helper->getStemAttribute("It's", "dbh"), 0.0) << "names compare case-sensitively";
}

TEST_F(RenderHelperTest, EquallyDistantStemsGoToTheFirstInTheSet) {
    // "1" at (5, 5) and "it's" at (20, 20): (12.5, 12.5) is equally far from both.
    EXPECT_EQ(helper->getStemNameFromCoords(12.5, 12.5), "1");
}

TEST_F(RenderHelperTest, PerStemLayersDrawOnlyThatTreesCells) {
    // The DROP name's own cells: (0, 0) and (10, 0), both 2 (one value: the last colour).
    wxImage own = Pixels(helper->getStemBitmap(1, kDropName, kSize, kSize));
    EXPECT_TRUE(Shows(own, 50, 50, 255, 0, 0));
    EXPECT_TRUE(Shows(own, 150, 50, 255, 0, 0));
    // Tree "1" has uptake in this cell, (20, 0), so a layer that summed all trees would paint it.
    EXPECT_TRUE(own.IsTransparent(250, 50));
    EXPECT_TRUE(own.IsTransparent(50, 150));
    EXPECT_EQ(CountRows(path, "stem"), 5);
    EXPECT_EQ(CountRows(path, "grid"), 25);

    // This tree has a value in one cell only, 3 at (30, 30), so it too is drawn in the last
    // colour.
    wxImage quoted = Pixels(helper->getStemBitmap(1, "b`q", kSize, kSize));
    EXPECT_EQ(PixelsOf(quoted, 255, 0, 0).empty(), false) << "a back-quote in the name";

    // Cloud in the stem's own colour; a second draw reuses the stored index.
    helper->setStemColor("it's", wxColour(10, 200, 30));
    for (int draw = 0; draw < 2; ++draw)
        EXPECT_FALSE(PixelsOf(Pixels(helper->getStemBitmap(4, "it's", kSize, kSize)), 10, 200, 30).empty());
}

TEST_F(RenderHelperTest, PerStemLayersRebuildTheirIndexAfterIndexesAreDeleted) {
    wxImage before = Pixels(helper->getStemBitmap(1, kDropName, kSize, kSize));
    // Removes the stored index that the first drawing used, while the helper stays open. The next
    // drawing has to notice this and build it again.
    helper->GetDataset()->DropAllIndexTables();
    wxImage after = Pixels(helper->getStemBitmap(1, kDropName, kSize, kSize));
    // Checked besides the comparison because two empty pictures would also be equal.
    EXPECT_TRUE(Shows(after, 50, 50, 255, 0, 0));
    EXPECT_TRUE(SamePixels(before, after));
}

// Tree "7" takes up 1 at (0, 0) and has no stem row: its own layers draw all the same
// (they used to stay empty). Only a grid column of exactly its name gives a tree layers.
TEST_F(RenderHelperTest, PerStemLayersOfATreeWithoutAStemRowStillDraw) {
    EXPECT_FALSE(helper->hasStemRow("7"));
    EXPECT_TRUE(helper->hasStemRow("it's"));
    EXPECT_TRUE(helper->hasTreeColumn("7"));
    EXPECT_FALSE(helper->hasTreeColumn("IT'S")) << "SQL would read it as the column it's";
    EXPECT_TRUE(FullyTransparent(helper->getStemBitmap(1, "IT'S", kSize, kSize)));
    // Seeded before drawing: the colour of "7" must come from the first three numbers after this
    // point, so nothing on the way may take numbers from the generator first.
    std::srand(3);
    EXPECT_TRUE(Shows(Pixels(helper->getStemBitmap(1, "7", kSize, kSize)), 50, 50, 255, 0, 0)) << "its one cell";
    const wxColour assigned = helper->getStemColor("7");
    std::srand(3);
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    EXPECT_EQ(assigned, wxColour(r3 % 255, r2 % 255, r1 % 255)) << "the stem still got its colour";
}

TEST_F(RenderHelperTest, WindowChangesMoveTheDrawing) {
    wxImage whole = Layer(1);
    // Raising both minimums to 20 leaves 20 units plus one cell, 30 in all, across the same 500
    // pixels. Pixel 400 is then at 20 + 400 * 30 / 500 = 44, inside cell (40, 40).
    helper->setWindowXmin(20);
    helper->setWindowYmin(20);
    wxImage zoomed = Layer(1);
    EXPECT_FALSE(SamePixels(whole, zoomed));
    // 500 / (20 + 10) pixels per unit: cell (40, 40) starts at 333.
    EXPECT_TRUE(Shows(zoomed, 400, 400, 255, 0, 0));
    EXPECT_EQ(helper->getPlotXmin(), 0) << "the plot stays as loaded";
}

TEST_F(RenderHelperTest, TheReadoutIsReadOnceAndThenAnswersFromMemory) {
    // Kept as a reference so that the last check can compare addresses: a rebuilt index would give
    // itself away even if its contents matched.
    const ReadoutIndex& first = helper->GetReadoutIndex();
    EXPECT_EQ(first.CellCount(), 25u);
    // Tree "7" has no stem row and is not counted.
    EXPECT_EQ(first.StemCount(), 5u);
    // The file changes under the helper: the readout keeps what it read.
    {
        Database other(path.c_str());
        Statement tables(other, "SELECT index_table FROM _db_indexes");
        std::vector<std::string> names;
        while (tables.Step()) names.push_back(tables.ColumnText(0));
        // Overwrites the count in every listed index table and then empties the stem table, so any
        // value read from the file after this would fail the checks below.
        for (const std::string& name : names) other.RunQueries(("UPDATE \"" + name + "\" SET count = 99").c_str());
        other.RunQueries("DELETE FROM stem");
        other.Close();
    }
    struct Case {
        double x, y, uptake;
        long trees;
    } cases[] = {
        {20, 20, 1 + 2 + 4, 2},   // trees "1" and "it's"
        {9.5, 0.5, 1 + 2 + 1, 3},  // "1", the DROP name and "7"
        {49.9, 49.9, 5 + 6, 2},   // the far edge of the last cell
    };
    // A point is matched to the cell that contains it: (9.5, 0.5) belongs to cell (0, 0), and
    // (49.9, 49.9) to cell (40, 40), which extends to 50.
    for (const Case& c : cases) {
        ReadoutIndex::CellValues cell;
        ASSERT_TRUE(helper->GetReadoutIndex().CellAt(c.x, c.y, cell)) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(cell.uptake, c.uptake) << c.x << ", " << c.y;
        EXPECT_EQ(cell.trees, c.trees) << c.x << ", " << c.y;
    }
    ReadoutIndex::NearStem nearest;
    ASSERT_TRUE(helper->GetReadoutIndex().NearestStem(21, 19, nearest));
    EXPECT_EQ(nearest.name, "it's");
    EXPECT_EQ(&helper->GetReadoutIndex(), &first);
}
