// One view, one geometry: every layer maps through the same world-to-pixel transform, cells
// that overlap any edge of the window are drawn, the selected stem's highlight is always big
// enough to see, large totals keep their own colours, and cells that all map to one place
// draw what the last of them draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "tests/common/Colours.h"
#include "tests/common/InsertRow.h"
#include "prefs/Preferences.h"
#include "render/BlockGridDataRenderer.h"
#include "render/RenderHelper.h"
#include "tests/common/TempDir.h"

namespace {

struct PlotStem {
    const char* name;
    double x, y, dbh;
};

// A dataset with one tree column "t": cells of the given size over side x side cells from
// (0, 0), each holding value(x, y), and the given stems.
template <typename Value>
void WritePlot(const std::string& path, int side, double cell, Value value,
               const std::vector<PlotStem>& stems) {
    Database database(path.c_str());
    database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, t double);"
                        "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, dbh double)");
    Transaction transaction(database);
    {
        Statement insert(database, "INSERT INTO grid VALUES (?, ?, ?, ?)");
        int id = 1;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) InsertRow(insert, id++, i * cell, j * cell, double(value(i * cell, j * cell)));
        Statement stem(database, "INSERT INTO stem VALUES (?, ?, ?, ?)");
        for (const PlotStem& row : stems) InsertRow(stem, row.name, row.x, row.y, row.dbh);
    }
    transaction.Commit();
    database.Close();
}

bool Shows(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    return !image.IsTransparent(x, y) && IsColour(image, x, y, r, g, b);
}

bool AnyShownIn(const wxImage& image, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!image.IsTransparent(x, y)) return true;
    return false;
}

class ViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gPrefs) gPrefs = new Preferences;
        gPrefs->SetUseCustomColors(false);
        logs.reset(new ScopedWorkingDir(folder.Path()));
    }
    void TearDown() override {
        helper.reset();
        logs.reset();
    }

    template <typename Value>
    void Load(int side, double cell, Value value, const std::vector<PlotStem>& stems,
              const std::string& name = "plot.db") {
        const std::string path = folder.File(name);
        WritePlot(path, side, cell, value, stems);
        wxString file = wxString::FromUTF8(path.c_str());
        helper.reset(new RenderHelper(file, ProgressMonitor(0, 0)));
        ASSERT_TRUE(helper->IsLoaded()) << helper->GetLoadError();
    }
    // A 2 m grid of 10 x 10 cells (0..18); cell (14, 14) alone holds the maximum, so its
    // block is the only red one. The stem at (15, 15) (tree "t", marked) stands inside it.
    void LoadMarkedStemInRedCell() {
        Load(10, 2.0, [](double x, double y) { return x == 14 && y == 14 ? 10.0 : 1.0; }, {{"t", 15, 15, 0.3}});
        helper->MarkStem("t");
    }
    void Window(double xmin, double ymin, double xmax, double ymax) {
        helper->resizePlotWindow(xmin, ymin, xmax, ymax);
    }
    wxImage Layer(unsigned int bit, int size) { return Pixels(helper->getbitmap(bit, size, size)); }

    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<RenderHelper> helper;
};

}  // namespace

// Every layer draws the stem of LoadMarkedStemInRedCell inside its cell, over the whole plot
// and zoomed in.
TEST_F(ViewGeometryTest, EveryLayerDrawsAStemInsideItsOwnCell) {
    LoadMarkedStemInRedCell();
    struct Case {
        const char* what;
        double xmin, ymin, xmax, ymax;
        int stemPixel;  // where the shared transform puts (15, 15), by hand
        bool tickAtStem;
    } cases[] = {
        // 400 / (18 + 2) = 20 pixels per metre: (15, 15) at 300; the block spans 280..320.
        {"whole plot", 0, 0, 18, 18, 300, false},
        // 400 %, panned: 400 / (4.5 + 2) pixels per metre, (15 - 11) of them: 246; the
        // block spans 184..307, and the scale (step 0.5) has a tick at 15.
        {"400 % panned", 11, 11, 15.5, 15.5, 246, true},
    };
    for (const Case& c : cases) {
        Window(c.xmin, c.ymin, c.xmax, c.ymax);
        const int p = c.stemPixel;
        wxImage blocks = Layer(LayerUptakeBlocks, 400);
        ASSERT_TRUE(Shows(blocks, p, p, 255, 0, 0)) << c.what << ": the stem's cell is where the stem is";
        EXPECT_TRUE(Shows(Layer(LayerStemsPlain, 400), p, p, 200, 100, 0)) << c.what;
        EXPECT_TRUE(Shows(Layer(LayerStemsDbh, 400), p, p, 150, 60, 0)) << c.what;
        EXPECT_TRUE(Shows(Layer(LayerMarkedStems, 400), p, p, 255, 255, 255)) << c.what;
        wxImage own = Pixels(helper->getStemBitmap(StemLayerBlocks, "t", 400, 400));
        EXPECT_TRUE(Shows(own, p, p, 255, 0, 0)) << c.what << ": the tree's own layer lines up";
        if (c.tickAtStem) {
            wxImage scale = Layer(LayerScale, 400);
            EXPECT_TRUE(Shows(scale, p, 2, 255, 255, 255)) << c.what << ": tick along the top";
            EXPECT_TRUE(Shows(scale, 2, p, 255, 255, 255)) << c.what << ": tick along the left";
        }
        // A click on the stem's pixel maps back onto the stem's cell.
        ViewTransform view = helper->getViewTransform(400, 400);
        EXPECT_GE(view.WorldX(p), 14.0) << c.what;
        EXPECT_LT(view.WorldX(p), 16.0) << c.what;
    }
}

// The same plot with North Up and True Proportions in every combination, on a canvas wider
// than tall: each layer still draws the stem inside its own cell's block, the scale ticks
// meet it, and a click on its pixel maps back into the cell. With true proportions the
// canvas beside the window shows the world there: nothing beside the whole plot, the plot's
// own cells beside a window inside it.
TEST_F(ViewGeometryTest, EveryLayoutDrawsAStemInsideItsOwnCell) {
    LoadMarkedStemInRedCell();
    struct Case {
        const char* what;
        ViewOptions options;
        double xmin, ymin, xmax, ymax;
        int width, height;
        int stemX, stemY;      // where (15, 15) lands, by hand
        int besideX;           // a column beside the world window, or -1 when it fills the canvas
        bool besideInPlot;     // whether the world there lies inside the plot
        bool tickAtStem;
    } cases[] = {
        // 400 / 20 and 300 / 20 pixels per metre: (15, 15) at (300, 225).
        {"stretched", {false, false}, 0, 0, 18, 18, 400, 300, 300, 225, -1, false, false},
        // North up: 15 * (18 + 2 - 15) from the top.
        {"north up", {true, false}, 0, 0, 18, 18, 400, 300, 300, 75, -1, false, false},
        // 15 pixels per metre on both axes, 300 wide from x = 50: (50 + 225, 225). Column 20
        // shows x = -2, column 380 x = 22: outside the plot.
        {"true proportions", {false, true}, 0, 0, 18, 18, 400, 300, 275, 225, 20, false, false},
        {"both", {true, true}, 0, 0, 18, 18, 400, 300, 275, 75, 380, false, false},
        // 400 %, panned, 400 / 6.5 pixels per metre: x at 246, y at (17.5 - 15) of them.
        {"north up at 400 %", {true, false}, 11, 11, 15.5, 15.5, 400, 400, 246, 153, -1, false, true},
        // 300 / 6.5 pixels per metre, the window 300 wide from x = 50: x at 50 + 184, y at
        // 115. Column 10 shows x = 10.1, column 390 x = 18.4: the plot's cells.
        {"both at 400 %", {true, true}, 11, 11, 15.5, 15.5, 400, 300, 234, 115, 10, true, true},
        {"both at 400 %, right", {true, true}, 11, 11, 15.5, 15.5, 400, 300, 234, 115, 390, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        helper->setViewOptions(c.options);
        Window(c.xmin, c.ymin, c.xmax, c.ymax);
        const int x = c.stemX, y = c.stemY, w = c.width, h = c.height;
        auto layer = [&](unsigned int bit) { return Pixels(helper->getbitmap(bit, w, h)); };
        wxImage blocks = layer(LayerUptakeBlocks);
        ASSERT_TRUE(Shows(blocks, x, y, 255, 0, 0)) << "the stem's cell is where the stem is";
        EXPECT_TRUE(Shows(layer(LayerStemsPlain), x, y, 200, 100, 0));
        EXPECT_TRUE(Shows(layer(LayerStemsDbh), x, y, 150, 60, 0));
        EXPECT_TRUE(Shows(layer(LayerMarkedStems), x, y, 255, 255, 255));
        EXPECT_TRUE(Shows(Pixels(helper->getStemBitmap(StemLayerBlocks, "t", w, h)), x, y, 255, 0, 0))
            << "the tree's own layer lines up";
        const ViewTransform view = helper->getViewTransform(w, h);
        if (c.tickAtStem) {
            wxImage scale = layer(LayerScale);
            EXPECT_TRUE(Shows(scale, x, 2, 255, 255, 255)) << "tick along the top";
            EXPECT_TRUE(Shows(scale, 2, y, 255, 255, 255)) << "tick along the left";
        }
        // A click on the stem's pixel maps back into the stem's cell.
        EXPECT_GE(view.WorldX(x), 14.0);
        EXPECT_LT(view.WorldX(x), 16.0);
        EXPECT_GE(view.WorldY(y), 14.0);
        EXPECT_LT(view.WorldY(y), 16.0);
        if (c.besideX < 0) continue;
        const wxImage ownBlocks = Pixels(helper->getStemBitmap(StemLayerBlocks, "t", w, h));
        if (c.besideInPlot) {
            // Every cell holds at least 1: the blocks cover the column from top to bottom.
            for (const wxImage& image : {blocks, ownBlocks})
                for (int row = 0; row < h; row += 7)
                    ASSERT_FALSE(image.IsTransparent(c.besideX, row)) << "column " << c.besideX << ", row " << row;
        } else {
            for (unsigned int bit : {LayerUptakeBlocks, LayerUptakeClouds, LayerUptakeIsolines, LayerStemsCrown})
                EXPECT_FALSE(AnyShownIn(layer(bit), c.besideX, 0, c.besideX + 1, h)) << "layer " << bit;
            EXPECT_FALSE(AnyShownIn(ownBlocks, c.besideX, 0, c.besideX + 1, h));
        }
    }
}

// Both options off map exactly as the stretched transform always has (the same arithmetic,
// so every existing picture keeps its pixels); either on maps pixels back to the same world
// point, and a cell's block starts at its top edge on the screen.
TEST(ViewTransformLayout, OffIsTheStretchedMappingAndEveryLayoutRoundTrips) {
    const double xmin = -3.7, ymin = 11.1, xmax = 42.9, ymax = 30.3, cell = 1.3;
    const int width = 517, height = 389;
    const double sx = width / (xmax - xmin + cell), sy = height / (ymax - ymin + cell);
    const ViewTransform plain(xmin, ymin, xmax, ymax, width, height, cell);
    for (double v : {-3.7, 0.0, 7.31, 29.999, 44.2}) {
        EXPECT_EQ(plain.PixelX(v), sx * (v - xmin)) << v;
        EXPECT_EQ(plain.PixelY(v), sy * (v - ymin)) << v;
        EXPECT_EQ(plain.CellTop(v), plain.PixelY(v)) << v;
    }
    for (double p : {0.0, 17.5, 388.9}) {
        EXPECT_EQ(plain.WorldX(p), xmin + p / sx) << p;
        EXPECT_EQ(plain.WorldY(p), ymin + p / sy) << p;
    }
    EXPECT_EQ(plain.ShownXmin(), xmin);
    EXPECT_EQ(plain.ShownXmax(), xmax);
    EXPECT_EQ(plain.ShownYmin(), ymin);
    EXPECT_EQ(plain.ShownYmax(), ymax);
    const ViewOptions layouts[] = {{true, false}, {false, true}, {true, true}};
    for (const ViewOptions& layout : layouts) {
        const ViewTransform view(xmin, ymin, xmax, ymax, width, height, cell, layout);
        SCOPED_TRACE(std::to_string(layout.northUp) + std::to_string(layout.trueProportions));
        for (double v : {-3.7, 0.0, 12.5, 29.999}) {
            EXPECT_NEAR(view.WorldX(view.PixelX(v)), v, 1e-9);
            EXPECT_NEAR(view.WorldY(view.PixelY(v)), v, 1e-9);
            // The cell [v, v + cell) spans [CellTop, CellTop + cell * scale) on the screen.
            const double top = view.CellTop(v), bottom = top + cell * view.ScaleY();
            EXPECT_NEAR(std::min(view.PixelY(v), view.PixelY(v + cell)), top, 1e-9);
            EXPECT_NEAR(std::max(view.PixelY(v), view.PixelY(v + cell)), bottom, 1e-9);
        }
        if (layout.trueProportions) {
            EXPECT_EQ(view.ScaleX(), view.ScaleY());
            // The window is wide: it fills the width, and its height is centred with more of
            // the world above and below it, as much on each side, to fill the bitmap.
            EXPECT_NEAR(view.PixelX(xmin), 0, 1e-9);
            EXPECT_NEAR(view.PixelX(xmax + cell), width, 1e-9);
            EXPECT_NEAR(view.ShownXmin(), xmin, 1e-9);
            EXPECT_NEAR(view.ShownXmax(), xmax, 1e-9);
            const double windowTop = std::min(view.PixelY(ymin), view.PixelY(ymax + cell));
            const double windowBottom = std::max(view.PixelY(ymin), view.PixelY(ymax + cell));
            EXPECT_GT(windowTop, 50);
            EXPECT_NEAR(windowTop, height - windowBottom, 1.0);
            EXPECT_LT(view.ShownYmin(), ymin - 2);
            EXPECT_GT(view.ShownYmax(), ymax + 2);
            EXPECT_NEAR(ymin - view.ShownYmin(), view.ShownYmax() - ymax, 0.1);
            // The shown window plus one cell spans the bitmap exactly.
            EXPECT_NEAR(std::fabs(view.PixelY(view.ShownYmin()) - view.PixelY(view.ShownYmax() + cell)), height, 1e-9);
            EXPECT_TRUE(view.ShowsPoint(xmin, view.ShownYmin()));
            EXPECT_FALSE(view.ShowsPoint(xmin, view.ShownYmin() - 0.01));
            double xLow, xHigh, yLow, yHigh;
            view.VisibleCellsBounds(xLow, xHigh, yLow, yHigh);
            EXPECT_NEAR(yLow, view.ShownYmin() - cell, 1e-9);
            EXPECT_NEAR(yHigh, view.ShownYmax() + cell, 1e-9);
        }
    }
}

// True proportions after zooms and pans that keep the view inside the plot: the blocks
// (every cell holds at least 1) cover the whole canvas, on canvases wider and taller than
// the window, with and without North Up. 20 x 20 cells of 1 m over 0..19.
TEST_F(ViewGeometryTest, TrueProportionsFillTheCanvasAfterZoomsAndPans) {
    Load(20, 1.0, [](double x, double y) { return 1 + x + y; }, {{"t", 10, 10, 0.3}});
    struct Case {
        const char* what;
        bool northUp;
        double xmin, ymin, xmax, ymax;
        int width, height;
    } cases[] = {
        {"400 %", false, 7.125, 7.125, 11.875, 11.875, 400, 300},
        {"400 %, north up, tall canvas", true, 7.125, 7.125, 11.875, 11.875, 300, 400},
        {"800 %, panned", false, 4, 12, 6.375, 14.375, 500, 240},
        {"1600 %, north up", true, 9, 9, 10.1875, 10.1875, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        helper->setViewOptions({c.northUp, true});
        Window(c.xmin, c.ymin, c.xmax, c.ymax);
        const ViewTransform view = helper->getViewTransform(c.width, c.height);
        ASSERT_GE(view.ShownXmin(), 0.0) << "the case stays inside the plot";
        ASSERT_GE(view.ShownYmin(), 0.0);
        ASSERT_LE(view.ShownXmax(), 19.0);
        ASSERT_LE(view.ShownYmax(), 19.0);
        for (const wxImage& image : {Pixels(helper->getbitmap(LayerUptakeBlocks, c.width, c.height)),
                                     Pixels(helper->getStemBitmap(StemLayerBlocks, "t", c.width, c.height))}) {
            long empty = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) empty += image.IsTransparent(x, y);
            EXPECT_EQ(empty, 0) << "pixels of the canvas left empty";
        }
    }
    helper->setViewOptions(ViewOptions());
}

// The whole plot ends at the grid's last cell: stems up to that cell's far edge (a plot's
// border) add no band past the grid, and the stem there is still drawn; a stem farther out
// widens the view just enough to show it. 10 x 10 cells holding 1 everywhere, 200 pixels.
TEST_F(ViewGeometryTest, TheWholePlotEndsAtTheGridsLastCell) {
    struct Case {
        const char* what;
        double cell;
        double stemX, stemY;  // the farthest stem
        double shownEdge;     // where the whole plot's view ends on both axes, by hand
    } cases[] = {
        {"stems inside the grid", 1.0, 4.5, 4.5, 10.0},
        {"a stem on the far corner", 1.0, 10.0, 10.0, 10.0},
        {"a stem on the far edges", 1.0, 10.0, 7.0, 10.0},
        {"0.1 m cells, a stem on the far corner", 0.1, 1.0, 1.0, 1.0},
        {"a stem 3 m past the grid", 1.0, 13.0, 5.0, 13.0},
    };
    int plots = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        helper.reset();
        Load(10, c.cell, [](double, double) { return 1.0; }, {{"near", 2 * c.cell, 2 * c.cell, 0.1}, {"far", c.stemX, c.stemY, 0.1}},
             "plot" + std::to_string(++plots) + ".db");
        const ViewTransform view = helper->getViewTransform(200, 200);
        EXPECT_NEAR(view.WorldX(200), c.shownEdge, 1e-5 * c.cell);
        EXPECT_NEAR(view.WorldY(200), 10 * c.cell, 1e-5 * c.cell) << "no stem lies past the grid in y";
        const wxImage blocks = Layer(LayerUptakeBlocks, 200);
        // The grid's last cell reaches the bitmap's edge unless a stem lies beyond it (to a
        // pixel: a block starts where its stored coordinate lands, which a 0.1 m lattice
        // misses by a hair). A band past the grid would be a cell wide: 20 pixels.
        const int gridEnd = static_cast<int>(200 * 10 * c.cell / c.shownEdge);
        for (int along : {0, 100, gridEnd - 3}) {
            EXPECT_FALSE(blocks.IsTransparent(gridEnd - 3, along)) << "last column, row " << along;
            EXPECT_FALSE(blocks.IsTransparent(along, 197)) << "last row, column " << along;
        }
        if (gridEnd < 198) {
            EXPECT_TRUE(blocks.IsTransparent(gridEnd + 1, 100)) << "nothing past the grid";
        }
        // The far stem's dot, cut by the bitmap's edge or not.
        const int dotX = std::min(199, static_cast<int>(view.PixelX(c.stemX)) - 2);
        const int dotY = std::min(199, static_cast<int>(view.PixelY(c.stemY)) - 2);
        EXPECT_TRUE(Shows(Layer(LayerStemsPlain, 200), dotX, dotY, 200, 100, 0)) << "the far stem is drawn";
    }
}

// 10 m cells over 0..90 holding 1 + x / 10 + y / 10. The window 15..55 shows world 15..65 on
// 500 pixels (10 per metre): the cells at 10 and 60 are cut by the left and right (top and
// bottom) edges and fill the outer 50 pixels.
TEST_F(ViewGeometryTest, CellsCutByAnyEdgeOfTheWindowAreDrawn) {
    Load(10, 10.0, [](double x, double y) { return 1 + x / 10 + y / 10; }, {{"t", 35, 35, 1}});
    Window(15, 15, 55, 55);
    struct Band {
        const char* edge;
        int x0, y0, x1, y1;
    } bands[] = {{"left", 0, 0, 50, 500}, {"right", 452, 0, 500, 500}, {"top", 0, 0, 500, 50},
                 {"bottom", 0, 452, 500, 500}};
    struct LayerCase {
        const char* what;
        unsigned int bit;
        bool perTree;
    } layers[] = {{"uptake blocks", LayerUptakeBlocks, false}, {"count blocks", LayerCountBlocks, false},
                  {"uptake clouds", LayerUptakeClouds, false}, {"uptake isolines", LayerUptakeIsolines, false},
                  {"tree blocks", StemLayerBlocks, true},      {"tree clouds", StemLayerCloud, true},
                  {"tree isolines", StemLayerIsolines, true}};
    for (const LayerCase& layer : layers) {
        wxImage image = layer.perTree ? Pixels(helper->getStemBitmap(layer.bit, "t", 500, 500))
                                      : Layer(layer.bit, 500);
        for (const Band& band : bands)
            EXPECT_TRUE(AnyShownIn(image, band.x0, band.y0, band.x1, band.y1))
                << layer.what << " at the " << band.edge << " edge";
    }
    wxImage blocks = Layer(LayerUptakeBlocks, 500);
    for (int edge : {0, 499}) {
        EXPECT_FALSE(blocks.IsTransparent(edge, 250)) << edge;
        EXPECT_FALSE(blocks.IsTransparent(250, edge)) << edge;
    }
    // Totals 1..19 (base 1, range 18): (10, 10) holds 3, (60, 60) 13 and (60, 10) 8.
    EXPECT_TRUE(Shows(blocks, 0, 0, 0, 0, 150));
    EXPECT_TRUE(Shows(blocks, 499, 499, 255, 255, 0));
    EXPECT_TRUE(Shows(blocks, 499, 0, 0, 150, 100));
}

// The highlight ring is sized by DBH, which datasets often store in metres: a ring of a
// pixel or two. It is never drawn smaller than a radius a person sees at a glance, and
// larger rings keep their size. 10 pixels per metre here (20 x 20 cells of 1 m, 200 px).
TEST_F(ViewGeometryTest, TheHighlightRingIsNeverTooSmallToSee) {
    Load(20, 1.0, [](double, double) { return 1.0; },
         {{"thin", 5, 5, 0.02}, {"missing", 15, 5, -1}, {"wide", 10, 14, 3}});
    struct Case {
        const char* name;
        int x, y;
        int shownAt, clearAt;  // distances from the centre, straight down
    } cases[] = {
        {"thin", 50, 50, 11, 14},     // 0.2 pixels as scaled: the minimum radius of 12
        {"missing", 150, 50, 11, 14}, // no DBH at all: still the minimum
        {"wide", 100, 140, 28, 32},   // 30 pixels as scaled: unchanged
    };
    for (const Case& c : cases) {
        helper->MarkStem(c.name);
        wxImage marked = Layer(LayerMarkedStems, 200);
        EXPECT_TRUE(Shows(marked, c.x, c.y, 255, 255, 255)) << c.name;
        EXPECT_TRUE(Shows(marked, c.x, c.y + c.shownAt, 255, 255, 255)) << c.name;
        EXPECT_TRUE(marked.IsTransparent(c.x, c.y + c.clearAt)) << c.name;
        helper->unMarkStem(c.name);
    }
    // The DBH stem map itself still draws as scaled: the thin stem shows nothing.
    EXPECT_TRUE(Layer(LayerStemsDbh, 200).IsTransparent(50, 50));
}

// ---------------------------------------------------------------------------------------

TEST(BlockColorIndex, LargeTotalsKeepTheirSharesOfTheRange) {
    struct Case {
        double value, base, range;
        int expected;
    } cases[] = {
        {3e8, 0, 6e8, 2},                   // beyond the pixel range: still halfway
        {6e8, 0, 6e8, 4},
        {2.9e9, 1e9, 2e9, 4},               // beyond the int range altogether
        {1.5e9, 1e9, 2e9, 1},
        {1.7e308, 0, 1.7e308, 4},           // (v - base) * n overflows a double
        {0.85e308, 0, 1.7e308, 2},
        {5, 0, INFINITY, 0},                // an infinite maximum: finite values first
        {INFINITY, 0, INFINITY, 4},         // and the infinite one last
        {5, 0, NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockColorIndex(c.value, c.base, c.range, 5), c.expected) << c.value << " of " << c.range;
}

TEST(BlockRenderer, CellsOfHundredsOfMillionsGetDifferentColours) {
    ScratchDataset data;
    data.AddIndexTable("cells", {{0, 0, 1}, {10, 0, 3e8}, {20, 0, 6e8}});
    TableGrid grid(data.get(), "cells", 10, 1, 6e8);
    wxImage image = RenderBlocks(grid, data.get(), 0, 0, 20, 0, 90, 30);
    // 3 pixels per metre: the cells start at 0, 30 and 60.
    EXPECT_TRUE(IsColour(image, 15, 15, 0, 0, 150));
    EXPECT_TRUE(IsColour(image, 45, 15, 100, 200, 0)) << "3e8 is halfway up the ramp";
    EXPECT_TRUE(IsColour(image, 75, 15, 255, 0, 0)) << "6e8 is the maximum";
}

// Every cell at one place (or a cell size huge against the window): each block covers the
// whole bitmap. What shows is what the last cell drawn there draws, and cells mapped far
// outside the bitmap are skipped.
TEST(BlockRenderer, CellsThatAllMapToOnePlaceShowTheLastOne) {
    ScratchDataset data;
    std::vector<IndexCell> cells;
    for (int i = 0; i < 300; ++i) cells.push_back({0, 0, double(1 + i % 5)});
    cells.push_back({0, 0, 3});                  // the last one: the middle colour
    cells.push_back({1e12, -1e12, 5});           // far outside
    cells.push_back({-1e300, 1e300, 5});         // farther still
    data.AddIndexTable("cells", cells);
    TableGrid grid(data.get(), "cells", 1, 1, 5);
    wxImage image = RenderBlocks(grid, data.get(), 0, 0, 0, 0, 120, 80);
    for (int x : {0, 60, 119})
        for (int y : {0, 40, 79}) EXPECT_TRUE(IsColour(image, x, y, 100, 200, 0)) << x << "," << y;
}

// Large blocks are collected and drawn once per position: the picture must be the one that
// drawing every cell in turn gives, with repeated positions in any order, whether the cells
// are read through the dataset or through the grid.
TEST(BlockRenderer, CollectedLargeBlocksMatchDrawingEveryCell) {
    ScratchDataset data;
    std::vector<IndexCell> cells;
    for (int i = 0; i < 400; ++i) {
        const int k = (i * 37) % 23;
        cells.push_back({double(k % 6) * 4 - 3, double(k / 6) * 4 - 2, double(i % 7)});
    }
    data.AddIndexTable("cells", cells);

    // By hand: 150 / (16 + 4) = 7.5 and 110 / (12 + 4) = 6.875 pixels per unit, blocks of
    // 31 x 28, colour (v * 5 / 6) truncated; zeros draw nothing; every cell is in view. The
    // table's (x, y) index gives the walk its order: by position, then as inserted.
    std::vector<IndexCell> walked = cells;
    std::stable_sort(walked.begin(), walked.end(), [](const IndexCell& a, const IndexCell& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    wxImage expected(150, 110);
    expected.SetRGB(wxRect(0, 0, 150, 110), 0, 0, 0);
    for (const IndexCell& cell : walked) {
        if (cell.count == 0) continue;
        const int X = int(7.5 * cell.x), Y = int(6.875 * cell.y);
        const wxColour& c = kFixedRamp[std::min(4, int(cell.count * 5 / 6))];
        for (int y = std::max(Y, 0); y < std::min(Y + 28, 110); ++y)
            for (int x = std::max(X, 0); x < std::min(X + 31, 150); ++x) expected.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
    }
    for (bool throughDataset : {true, false}) {
        TableGrid grid(data.get(), "cells", 4, 0, 6);
        wxImage image = RenderBlocks(grid, throughDataset ? data.get() : nullptr, 0, 0, 16, 12, 150, 110);
        EXPECT_GT(CountNonBlack(image), 10000);
        EXPECT_TRUE(SamePixels(image, expected)) << (throughDataset ? "through the dataset" : "through the grid");
    }
}
