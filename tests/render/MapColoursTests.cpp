// The colours around and between the layers tell the truth: cells without uptake show the
// background and the legend says so, what lies outside the grid has a grey of its own, an
// empty range says "no uptake", trees compare on one scale when asked, a tree's colour
// always shows, and a white background turns texts and marks dark for print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <wx/dcmemory.h>

#include "data/Database.h"
#include "prefs/Preferences.h"
#include "render/ColorRamps.h"
#include "render/Legend.h"
#include "render/LegendPicture.h"
#include "render/RenderHelper.h"
#include "tests/common/Colours.h"
#include "tests/common/InsertRow.h"
#include "tests/common/TempDir.h"
#include "tests/render/OpenedPlot.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// 5 x 5 cells of 10 over 0..40. Tree "big" takes up 2 + 6 i + j in columns i = 0..2 (18 at
// (20, 40)), "sapling" 0.001, 0.004 and 0.007 at (40, 0), (40, 10) and (40, 20), and "none"
// nothing anywhere; column 3 and the rest of column 4 have no uptake at all. Each has a stem.
// withoutRowid: the grid is a table without rowid, which no read of the trees' rows can walk.
void WritePlot(const std::string& path, bool withoutRowid) {
    Database database(path.c_str());
    database.RunQueries(withoutRowid ? "CREATE TABLE grid (gridcell_id int PRIMARY KEY, x_coord double, y_coord "
                                       "double, big double, sapling double, none double) WITHOUT ROWID"
                                     : "CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, "
                                       "big double, sapling double, none double)");
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, "INSERT INTO grid VALUES (?, ?, ?, ?, ?, ?)");
    int id = 1;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double big = i <= 2 ? 2.0 + 6 * i + j : 0.0;
            const double sapling = i == 4 && j <= 2 ? 0.001 + 0.003 * j : 0.0;
            InsertRow(cell, id++, 10.0 * i, 10.0 * j, big, sapling, 0.0);
        }
    Statement stem(database, "INSERT INTO stem VALUES (?, ?, ?, ?, ?)");
    InsertRow(stem, "big", 12.0, 22.0, 3.0, 0.3);
    InsertRow(stem, "sapling", 42.0, 12.0, 0.5, 0.02);
    InsertRow(stem, "none", 32.0, 32.0, 0.5, 0.02);
    transaction.Commit();
    database.Close();
}

void WriteRowidPlot(const std::string& path) { WritePlot(path, false); }
void WriteWithoutRowidPlot(const std::string& path) { WritePlot(path, true); }

// Every cell 0: a plot without any uptake.
void WriteZeroPlot(const std::string& path) {
    Database database(path.c_str());
    database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double)");
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, "INSERT INTO grid VALUES (?, ?, ?, ?)");
    int id = 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) InsertRow(cell, id++, 10.0 * i, 10.0 * j, 0.0);
    database.RunQueries("INSERT INTO stem VALUES ('a', 10, 10, 1, 0.1)");
    transaction.Commit();
    database.Close();
}

// What the viewer and quillfen-render show: the backdrop, then each layer through its mask.
wxImage Composite(RenderHelper& helper, const std::vector<wxBitmap>& layers, int width, int height) {
    wxBitmap picture(width, height, 24);
    {
        wxMemoryDC dc(picture);
        dc.DrawBitmap(helper.getBackdrop(width, height), 0, 0, true);
        for (const wxBitmap& layer : layers) dc.DrawBitmap(layer, 0, 0, true);
    }
    return picture.ConvertToImage();
}

std::vector<std::string> Labels(const std::vector<LegendEntry>& entries) {
    std::vector<std::string> labels;
    for (const LegendEntry& entry : entries) labels.push_back(entry.label.utf8_string());
    return labels;
}

class MapColoursTest : public OpenedPlotTest {
protected:
    void SetUp() override { OpenPlot("plot.db", WriteRowidPlot); }
    void Show(double xmin, double ymin, double xmax, double ymax) {
        helper->setWindowXmin(xmin);
        helper->setWindowYmin(ymin);
        helper->setWindowXmax(xmax);
        helper->setWindowYMax(ymax);
    }
};

}  // namespace

// Inside the grid a cell without uptake shows the background, black or white; outside it
// (past the plot after a pan, the margins of true proportions) a grey of its own that is
// neither the background nor a step of the ramp.
TEST_F(MapColoursTest, ZeroCellsShowTheBackgroundAndOutsideTheGridHasItsOwnGrey) {
    struct Case {
        const char* what;
        MapBackground background;
        double xmin, ymin, xmax, ymax;
        bool trueProportions;
        int width, height;
        int zeroX, zeroY;        // inside a cell without uptake
        int outsideX, outsideY;  // outside the grid
        wxColour inside, outside;
    } cases[] = {
        // 10 pixels a unit over 0..50: column 3 at x 300..400.
        {"panned past the plot", MapBackground::Black, -20, 0, 40, 40, false, 700, 500, 550, 250, 50, 250,
         wxColour(0, 0, 0), wxColour(64, 64, 64)},
        // 10 pixels a unit, the 500 x 500 plot from x = 150.
        {"true proportions", MapBackground::Black, 0, 0, 40, 40, true, 800, 500, 500, 250, 60, 250,
         wxColour(0, 0, 0), wxColour(64, 64, 64)},
        {"white, panned", MapBackground::White, -20, 0, 40, 40, false, 700, 500, 550, 250, 50, 250,
         wxColour(255, 255, 255), wxColour(214, 214, 214)},
        {"white, true proportions", MapBackground::White, 0, 0, 40, 40, true, 800, 500, 500, 250, 60, 250,
         wxColour(255, 255, 255), wxColour(214, 214, 214)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPrefs->SetBackground(c.background);
        ViewOptions options;
        options.trueProportions = c.trueProportions;
        helper->setViewOptions(options);
        Show(c.xmin, c.ymin, c.xmax, c.ymax);
        const wxImage shown = Composite(*helper, {helper->getbitmap(LayerUptakeBlocks | LayerStemsPlain, c.width, c.height)},
                                        c.width, c.height);
        EXPECT_EQ(Name(At(shown, c.zeroX, c.zeroY)), Name(c.inside)) << "a cell without uptake";
        EXPECT_EQ(Name(At(shown, c.outsideX, c.outsideY)), Name(c.outside)) << "outside the grid";
        EXPECT_EQ(Name(RenderHelper::OutsideColor()), Name(c.outside));
        for (const wxColour& step : kFixedRamp) EXPECT_NE(Name(c.outside), Name(step));
    }
}

TEST(OutsideColour, KeepsClearOfTheBackgroundAndOfEveryStep) {
    const std::vector<wxColour> grey = SteppedRamp(*FindRampPreset("grey"), 5);
    EXPECT_EQ(Name(OutsideColour(MapBackground::Black, kFixedRamp)), Name(wxColour(64, 64, 64)));
    EXPECT_EQ(Name(OutsideColour(MapBackground::Black, grey)), Name(wxColour(56, 56, 56))) << "64 is near 83";
    EXPECT_EQ(Name(OutsideColour(MapBackground::White, grey)), Name(wxColour(214, 214, 214)));
    // A custom ramp from black to white in four steps holds 63.
    const std::vector<wxColour> blackToWhite = {wxColour(0, 0, 0), wxColour(63, 63, 63), wxColour(127, 127, 127),
                                                wxColour(191, 191, 191)};
    for (MapBackground background : {MapBackground::Black, MapBackground::White})
        for (const std::vector<wxColour>& steps : {kFixedRamp, grey, blackToWhite}) {
            const wxColour outside = OutsideColour(background, steps);
            std::vector<wxColour> avoided = steps;
            avoided.push_back(BackgroundColour(background));
            for (const wxColour& other : avoided) {
                const int apart = std::max({std::abs(outside.Red() - other.Red()), std::abs(outside.Green() - other.Green()),
                                            std::abs(outside.Blue() - other.Blue())});
                EXPECT_GE(apart, 20) << Name(outside) << " against " << Name(other);
            }
        }
}

// Blocks and clouds leave the cells of 0 undrawn: their legend shows them in the background
// colour, "0 / no roots" (or "0 / no trees"), and the lowest step starts at the smallest
// value other than 0, never at 0.
TEST_F(MapColoursTest, LegendShowsZeroCellsAndStartsAtTheSmallestValueDrawn) {
    for (MapBackground background : {MapBackground::Black, MapBackground::White}) {
        gPrefs->SetBackground(background);
        const wxColour behind = BackgroundColour(background);
        const Legend legend = helper->getLegend(LayerUptakeBlocks | LayerCountBlocks | LayerUptakeClouds, 0, {});
        ASSERT_EQ(legend.sections.size(), 3u);
        EXPECT_EQ(Name(legend.background), Name(behind));
        struct Expected {
            const char* zero;
            std::vector<std::string> labels;
        } expected[] = {
            // Range 0..18 in steps of 3.6; 0.001 shown with the decimals it needs.
            {"0 / no roots", {"0.001 – 3.6", "3.6 – 7.2", "7.2 – 10.8", "10.8 – 14.4", "14.4 – 18.0"}},
            // Counts 0 and 1 over five steps: only the last holds a tree.
            {"0 / no trees", {"none", "none", "none", "none", "1"}},
            {"0 / no roots", {"0.001 – 18.00"}},
        };
        for (size_t s = 0; s < 3; ++s) {
            SCOPED_TRACE(legend.sections[s].title.utf8_string());
            ASSERT_TRUE(legend.sections[s].hasZeroEntry);
            EXPECT_EQ(legend.sections[s].zeroEntry.label.utf8_string(), expected[s].zero);
            EXPECT_EQ(Name(legend.sections[s].zeroEntry.colour), Name(behind));
            EXPECT_EQ(Labels(legend.sections[s].entries), expected[s].labels);
        }
        // The picture: the zero swatch in the background colour, above the steps.
        const LegendLayout layout = LayoutLegend(legend);
        const wxImage drawn = DrawLegend(legend);
        const wxRect zero = layout.zeroSwatches[0];
        ASSERT_FALSE(zero.IsEmpty());
        EXPECT_LT(zero.GetBottom(), layout.swatches[0][0].GetTop());
        EXPECT_EQ(Name(At(drawn, zero.GetLeft() + 7, zero.GetTop() + 7)), Name(behind));
        EXPECT_EQ(Name(At(drawn, zero.GetLeft() - 1, zero.GetTop() + 7)), Name(wxColour(128, 128, 128)))
            << "outlined, so that it shows on its own background";
    }
    // Isolines mark levels from 0 with lines, not cells: no zero entry there.
    EXPECT_FALSE(helper->getLegend(LayerUptakeIsolines, 0, {}).sections[0].hasZeroEntry);
}

namespace {

class ZeroPlotTest : public OpenedPlotTest {
protected:
    void SetUp() override { OpenPlot("zeros.db", WriteZeroPlot); }
};

// A fresh helper on each plot written by write, in the fixture's folder.
class TreeScaleTest : public OpenedPlotTest {
protected:
    void Reopen(const char* name, void (*write)(const std::string&)) {
        helper.reset();
        logs.reset();
        OpenPlot(name, write);
    }
};

}  // namespace

TEST_F(ZeroPlotTest, APlotWithoutUptakeShowsOnlyItsZeroEntry) {
    const Legend legend = helper->getLegend(LayerUptakeBlocks | LayerUptakeClouds, 0, {});
    ASSERT_EQ(legend.sections.size(), 2u);
    for (const LegendSection& section : legend.sections) {
        EXPECT_TRUE(section.hasZeroEntry);
        EXPECT_TRUE(section.entries.empty()) << "no step such as a red \"0 – 0\"";
    }
}

// A tree without uptake has no range: its sections say so in words, not with the start
// values of an empty range, also once the open file was renamed (SQLite writes nothing into
// a moved file, so no tree's index table can be stored there and none is read from "").
TEST_F(MapColoursTest, AnEmptyRangeSaysNoUptakeAlsoInARenamedFile) {
    auto texts = [&](const std::vector<wxString>& trees) {
        std::vector<std::string> all;
        for (const LegendSection& section :
             helper->getLegend(0, StemLayerBlocks | StemLayerIsolines | StemLayerCloud, trees).sections)
            for (const LegendEntry& entry : section.entries) all.push_back(entry.label.utf8_string());
        return all;
    };
    EXPECT_EQ(texts({"none"}), (std::vector<std::string>{"no uptake", "none: no uptake", "no uptake"}));

    ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
    const std::string notDrawn = "not drawn: its index table could not be stored in the file";
    const std::vector<std::string> shown = texts({"sapling"});
    EXPECT_EQ(shown, (std::vector<std::string>{notDrawn, "sapling: " + notDrawn, notDrawn}));
    EXPECT_TRUE(FullyTransparent(helper->getStemBitmap(StemLayerBlocks | StemLayerIsolines, "sapling", 100, 100)));
    const std::string log = ReadFile(folder.File("error.log"));
    EXPECT_EQ(log.find("FROM \"\""), std::string::npos) << log;
    for (const std::string& text : shown) EXPECT_EQ(text.find("100000"), std::string::npos);
}

// A tree's own layers on its own range colour a sapling's few thousandths in the top colour,
// as red as the biggest tree; on the common scale they take the lowest colour, the biggest
// tree's largest cell the top one, and the legend says which scale is used. Also where the
// grid cannot be read ahead (a table without rowid).
TEST_F(TreeScaleTest, TheCommonScaleLetsTreesCompare) {
    struct Case {
        const char* name;
        void (*write)(const std::string&);
    } plots[] = {{"rowid.db", WriteRowidPlot}, {"without-rowid.db", WriteWithoutRowidPlot}};
    for (const Case& plot : plots)
        for (TreeScale scale : {TreeScale::Own, TreeScale::Common}) {
            const bool common = scale == TreeScale::Common;
            SCOPED_TRACE(std::string(plot.name) + (common ? ", common" : ", own"));
            Reopen(plot.name, plot.write);
            RenderHelper& helper = *this->helper;
            gPrefs->SetTreeScale(scale);
            // 500 x 500 over 0..50: 10 pixels a unit.
            const wxImage sapling = Pixels(helper.getStemBitmap(StemLayerBlocks, "sapling", 500, 500));
            const wxImage big = Pixels(helper.getStemBitmap(StemLayerBlocks, "big", 500, 500));
            EXPECT_EQ(Name(At(sapling, 450, 50)), Name(common ? kFixedRamp.front() : kFixedRamp.back()));
            EXPECT_EQ(Name(At(big, 250, 450)), Name(kFixedRamp.back())) << "the largest cell of all";
            EXPECT_EQ(Name(At(big, 50, 50)), Name(kFixedRamp.front())) << "its smallest cell";

            const Legend legend = helper.getLegend(0, StemLayerBlocks | StemLayerIsolines, {"sapling", "big"});
            ASSERT_EQ(legend.sections.size(), 4u);
            for (const LegendSection& section : legend.sections)
                EXPECT_EQ(section.unit.utf8_string(), common ? "uptake per cell, one scale for all trees"
                                                             : "uptake per cell, this tree's own range");
            const std::vector<std::string> saplingSteps = Labels(legend.sections[0].entries);
            if (common) {
                EXPECT_EQ(saplingSteps, (std::vector<std::string>{"0.001 – 0.007", "none", "none", "none", "none"}));
                EXPECT_DOUBLE_EQ(legend.sections[3].entries.back().high, 18) << "isolines up to the largest value";
                EXPECT_DOUBLE_EQ(legend.sections[2].entries.back().high, 18);
            } else {
                EXPECT_EQ(saplingSteps.size(), 1u) << "below one whole unit every cell takes the top colour";
            }
        }
}

// A new tree's colour is drawn at random as it always was, but one that would vanish against
// the background is drawn again: every colour stands out, black or white behind it, and the
// same sequence of requests gives the same colours.
TEST_F(MapColoursTest, TreeColoursStandOutAgainstTheBackground) {
    std::vector<std::string> first;
    for (MapBackground background : {MapBackground::Black, MapBackground::White}) {
        gPrefs->SetBackground(background);
        const wxColour behind = BackgroundColour(background);
        std::srand(11);
        std::vector<std::string> colours;
        for (int k = 0; k < 400; ++k) {
            const wxColour colour = helper->getStemColor(wxString::Format("tree %d %d", k, static_cast<int>(background)));
            ASSERT_GE(ContrastRatio(colour, behind), 3.0) << Name(colour) << " on " << Name(behind);
            colours.push_back(Name(colour));
        }
        if (background == MapBackground::Black) first = colours;
    }
    // The same requests again on a fresh helper give the same colours.
    gPrefs->SetBackground(MapBackground::Black);
    wxString again = wxString::FromUTF8(path.c_str());
    RenderHelper other(again, ProgressMonitor(0, 0));
    std::srand(11);
    for (int k = 0; k < 400; ++k)
        ASSERT_EQ(Name(other.getStemColor(wxString::Format("tree %d 0", k))), first[k]) << k;

    // A colour that shows is the one the generator always gave; one that would not is not.
    int kept = 0, redrawn = 0;
    for (unsigned seed = 1; seed < 200 && (kept == 0 || redrawn == 0); ++seed) {
        std::srand(seed);
        const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
        const wxColour old(r3 % 255, r2 % 255, r1 % 255);
        std::srand(seed);
        const wxColour now = helper->getStemColor(wxString::Format("seed %u", seed));
        if (StandsOut(old, *wxBLACK)) {
            EXPECT_EQ(Name(now), Name(old));
            ++kept;
        } else {
            EXPECT_NE(Name(now), Name(old));
            ++redrawn;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(redrawn, 0);

    // A drawn colour that no longer shows after the background changed is drawn again; one
    // the user set stays as set.
    gPrefs->SetBackground(MapBackground::Black);
    helper->setStemColor("chosen", wxColour(250, 250, 250));
    wxString light;
    for (int k = 0; k < 1000 && light.empty(); ++k) {
        const wxString name = wxString::Format("light %d", k);
        if (!StandsOut(helper->getStemColor(name), *wxWHITE)) light = name;
    }
    ASSERT_FALSE(light.empty());
    gPrefs->SetBackground(MapBackground::White);
    const wxColour moved = helper->getStemColor(light);
    EXPECT_TRUE(StandsOut(moved, *wxWHITE)) << Name(moved);
    EXPECT_EQ(Name(helper->getStemColor(light)), Name(moved)) << "kept from then on";
    EXPECT_EQ(Name(helper->getStemColor("chosen")), Name(wxColour(250, 250, 250)));
}

// For print: on white the scale's ticks and labels, the highlight and the legend's texts are
// dark (the scale outlined in white over dark cells), and the grey ramp's darkest step shows
// on the legend as it cannot on black.
TEST_F(MapColoursTest, OnWhiteTextsAndMarksAreDark) {
    gPrefs->SetRampPreset("grey");
    for (MapBackground background : {MapBackground::Black, MapBackground::White}) {
        const bool white = background == MapBackground::White;
        SCOPED_TRACE(white ? "white" : "black");
        gPrefs->SetBackground(background);
        // The scale over the plot's darkest cells (the grey ramp's top step at column 2).
        Show(20, 0, 30, 10);
        const wxImage scale = Pixels(helper->getbitmap(LayerScale, 400, 400));
        std::set<std::string> marks;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x)
                if (!scale.IsTransparent(x, y)) marks.insert(Name(At(scale, x, y)));
        EXPECT_EQ(marks.count(Name(white ? wxColour(1, 1, 1) : wxColour(255, 255, 255))), 1u) << "the marks";
        if (white) {
            EXPECT_EQ(marks.count(Name(wxColour(255, 255, 255))), 1u) << "their outline";
        }

        helper->MarkStem("big");
        Show(0, 0, 40, 40);
        const wxImage marked = Pixels(helper->getbitmap(LayerMarkedStems, 500, 500));
        EXPECT_EQ(Name(At(marked, 120, 220)), Name(white ? wxColour(1, 1, 1) : wxColour(255, 255, 255)));
        helper->unMarkStem("big");

        const Legend legend = helper->getLegend(LayerUptakeBlocks, 0, {});
        const wxImage drawn = DrawLegend(legend);
        const LegendLayout layout = LayoutLegend(legend);
        EXPECT_EQ(Name(At(drawn, 1, 1)), Name(BackgroundColour(background)));
        std::set<std::string> texts;
        for (int y = 0; y < layout.zeroSwatches[0].GetTop(); ++y)
            for (int x = 0; x < drawn.GetWidth(); ++x) texts.insert(Name(At(drawn, x, y)));
        EXPECT_EQ(texts.count(Name(white ? wxColour(1, 1, 1) : wxColour(255, 255, 255))), 1u) << "the title";
        const wxRect top = layout.swatches[0].back();
        const wxColour darkest = At(drawn, top.GetLeft() + 7, top.GetTop() + 7);
        EXPECT_EQ(Name(darkest), Name(wxColour(30, 30, 30)));
        EXPECT_EQ(ContrastRatio(darkest, BackgroundColour(background)) >= 3.0, white);
    }
}
