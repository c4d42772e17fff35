// Every grid layer drawn from the in-memory rasters against the same layer drawn by walking
// the index tables through SQL (the reference): every pixel the same, for plot and per-tree
// layers, several windows and sizes, on generated plots (at cell sizes exact in binary and
// not) and on odd ones (negative and duplicate coordinates, gaps, one row, one column,
// coordinates off the lattice, values that single precision does not keep).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "SqlWalkedLayers.h"
#include "data/Database.h"
#include "model/IndexRaster.h"
#include "prefs/Preferences.h"
#include "render/RenderHelper.h"
#include "tests/common/CaseName.h"
#include "tests/common/TempDir.h"
#include "tools/gen/Generator.h"

namespace {

// One parameter of the suite. With side 0 the script must be non-null, because WritePlot appends
// it to kStems; a generated plot leaves it null. The name becomes part of the test name.
struct Plot {
    const char* name;
    int side;             // a generated plot of side x side cells; 0 for the script below
    double cell;          // its cell size
    const char* script;   // the grid rows (gridcell_id, x, y, tree "a", tree "b")
};

const char* const kStems =
    "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, dbh double, Crown_d_m double);"
    "INSERT INTO stem VALUES ('a', 0, 0, 0.3, 2), ('b', 1, 1, 0.2, 1);"
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL, b REAL);";

const Plot kPlots[] = {
    {"generated", 36, 1.0, nullptr},
    {"generated, cells of 0.3", 23, 0.3, nullptr},
    {"generated, cells of 0.05", 31, 0.05, nullptr},
    {"negative coordinates, rows out of order", 0, 0,
     "INSERT INTO grid VALUES (1, -2, 1, 3, 0), (2, -1, -1, 1, 1), (3, -2, -1, 0, 2), (4, 0, 0, 5, 0),"
     "(5, -1, 1, 0.1, 0), (6, 0, -1, 2, 2), (7, -2, 0, 1, 0), (8, -1, 0, 0, 0), (9, 0, 1, 7, 1);"},
    {"duplicate coordinates", 0, 0,
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 1, 0, 2, 0), (3, 0, 0, 3, 1), (4, 1, 1, 0, 4),"
     "(5, 0, 1, 5, 0), (6, 1, 0, 0, 0), (7, 0, 0, 0, 0), (8, 2, 1, 6, 6), (9, 2, 1, 1, 0);"},
    {"gaps", 0, 0,
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 3, 0, 2, 0), (3, 0, 2, 3, 1), (4, 1, 2, 1, 4),"
     "(5, 4, 5, 5, 0), (6, 2, 2, 2, 2), (7, 4, 4, 0, 3);"},
    {"one row", 0, 0,
     "INSERT INTO grid VALUES (1, 0, 3, 1, 0), (2, 1, 3, 2, 0), (3, 2, 3, 0, 0), (4, 3, 3, 4, 1), (5, 4, 3, 2, 2);"},
    {"one column", 0, 0,
     "INSERT INTO grid VALUES (1, 7, 0, 1, 0), (2, 7, 1, 2, 0), (3, 7, 2, 0, 0), (4, 7, 3, 4, 1), (5, 7, 4, 1, 1);"},
    {"off the lattice, odd values", 0, 0,
     "INSERT INTO grid VALUES (1, 0, 0, 1e-9, 0), (2, 0.3, 0, 123456.7891, 0), (3, 1.1, 0.05, 2, 1),"
     "(4, 0, 1, 1e12, 0), (5, 1, 1, -3, 0), (6, 2.5, 1, 0, 0), (7, 1.1, 2, 9e999, -9e999),"
     "(8, 0.3, 2, 7.25, 1), (9, 2.5, 2, 3, 3);"},
};

// Returns void because the ASSERT macros need it, so the generator's reason for failing travels in
// error. The database is closed before the helper opens the file.
void WritePlot(const Plot& plot, const std::string& path) {
    if (plot.side > 0) {
        GenOptions options;
        options.side = plot.side;
        options.trees = 4;
        options.cell = plot.cell;
        std::string error;
        ASSERT_TRUE(GeneratePlot(options, path, error)) << error;
        return;
    }
    Database database(path.c_str());
    ASSERT_EQ(database.RunQueries((std::string(kStems) + plot.script).c_str()), 0);
    database.Close();
}

// Windows as shares of the plot's extent: (x0, y0, x1, y1), 0 the plot's minimum, 1 its maximum.
struct Share {
    // ExpectSamePictures turns a share into world units with xmin + share * width: on a plot from
    // 0 to 40, -0.4 becomes -16 and 1.6 becomes 64.
    double x0, y0, x1, y1;
};
const Share kWindows[] = {
    {0, 0, 1, 1},            // the whole plot
    {0.3, 0.25, 0.6, 0.55},  // zoomed in
    {-0.4, -0.3, 0.5, 0.6},  // panned past the lower left corner
    {0.5, 0.5, 1.6, 1.3},    // panned past the upper right corner
    {0.1, 0, 0.15, 1},       // a tall narrow strip
    {2, 2, 3, 3},            // beside the plot: no cells
};
// Bitmap sizes, and a layout whose shown window is not the world window: true proportions
// widen it to the bitmap's shape, and both walks pick cells by the widened bounds.
const struct {
    int width, height;
    ViewOptions layout;
} kViews[] = {{240, 180, {}}, {97, 61, {}}, {1200, 900, {}}, {240, 180, {true, true}}};

// Each grid layer alone, then all of them with the plain stems and the scale. In the combined draw
// the layers share one run of random numbers, so both ways have to consume them in the same order.
const unsigned int kPlotLayers[] = {
    LayerUptakeBlocks, LayerCountBlocks, LayerUptakeClouds, LayerCountClouds, LayerUptakeIsolines, LayerCountIsolines,
    LayerUptakeBlocks | LayerCountBlocks | LayerUptakeClouds | LayerCountClouds | LayerUptakeIsolines |
        LayerCountIsolines | LayerStemsPlain | LayerScale,
};
const unsigned int kTreeLayers[] = {StemLayerBlocks, StemLayerCloud, StemLayerIsolines,
                                    StemLayerBlocks | StemLayerCloud | StemLayerIsolines};

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const wxImage& a, const wxImage& b) {
    // Checked first, since the loop reads b at a's coordinates. The scan goes row by row, so (5,
    // 0) is reported before (0, 1).
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return "sizes differ";
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!IsColour(b, x, y, a.GetRed(x, y), a.GetGreen(x, y), a.GetBlue(x, y)))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "none";
}

class RasterIdentity : public ::testing::TestWithParam<Plot> {
protected:
    void SetUp() override {
        if (!gPrefs) gPrefs = new Preferences;
        logs.reset(new ScopedWorkingDir(folder.Path()));
        path = folder.File("plot.db");
        WritePlot(GetParam(), path);
        wxString file = wxString::FromUTF8(path.c_str());
        helper.reset(new RenderHelper(file, ProgressMonitor(0, 0)));
        ASSERT_TRUE(helper->IsLoaded()) << helper->GetLoadError();
    }
    void TearDown() override {
        helper.reset();
        logs.reset();
    }

    // Every index table of the file is held as a raster, so that the comparison is one.
    void ExpectEveryIndexHeld() {
        // A table that ReadIndexRaster cannot hold would leave no raster to compare with the SQL
        // walk.
        Dataset& dataset = *helper->GetDataset();
        Statement tables(*dataset.GetDatabase(), "SELECT index_table FROM _db_indexes");
        int held = 0;
        while (tables.Step()) {
            const std::string table = tables.ColumnText(0);
            EXPECT_NE(ReadIndexRaster(dataset, table.c_str(), "x_coord", "y_coord"), nullptr) << table;
            ++held;
        }
        // Without this an empty _db_indexes would pass, as the loop would check nothing.
        EXPECT_GE(held, 2);
    }

    // The pictures drawn from the rasters against those walked through SQL, in every window
    // and size; sql and memory draw the same layers of size width x height.
    template <typename Walked, typename Remembered>
    void ExpectSamePictures(const char* what, unsigned int layers, Walked&& sql, Remembered&& memory) {
        const double xmin = helper->getPlotXmin(), ymin = helper->getPlotYmin();
        const double w = helper->getPlotXmax() - xmin, h = helper->getPlotYMax() - ymin;
        for (const Share& share : kWindows) {
            helper->resizePlotWindow(xmin + share.x0 * w, ymin + share.y0 * h, xmin + share.x1 * w,
                                     ymin + share.y1 * h);
            for (const auto& size : kViews) {
                helper->setViewOptions(size.layout);
                std::srand(11);
                const wxImage walked = sql(layers, size.width, size.height);
                std::srand(11);
                const wxImage remembered = memory(layers, size.width, size.height);
                EXPECT_TRUE(SamePixels(walked, remembered))
                    << what << " layers " << layers << ", window (" << share.x0 << ", " << share.y0 << ", "
                    << share.x1 << ", " << share.y1 << "), " << size.width << " x " << size.height
                    << (size.layout.trueProportions ? " in true proportions" : "")
                    << ": first difference at " << FirstDifference(walked, remembered);
            }
        }
        helper->setViewOptions(ViewOptions());
    }

    TempDir folder;
    std::string path;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<RenderHelper> helper;
};

TEST_P(RasterIdentity, PlotLayersMatchTheSqlWalk) {
    ExpectEveryIndexHeld();
    for (unsigned int layers : kPlotLayers)
        ExpectSamePictures(
            "plot", layers,
            [&](unsigned int bits, int width, int height) { return SqlWalkedLayers(*helper, bits, width, height); },
            [&](unsigned int bits, int width, int height) { return PaintedLayers(*helper, bits, width, height); });
}

TEST_P(RasterIdentity, PerTreeLayersMatchTheSqlWalk) {
    const std::vector<wxString> trees = helper->getTreeNames();
    ASSERT_FALSE(trees.empty());
    for (const wxString& tree : {trees.front(), trees.back()}) {
        helper->setStemColor(tree, wxColour(10, 200, 30));
        for (unsigned int layers : kTreeLayers)
            ExpectSamePictures(
                "tree", layers,
                [&](unsigned int bits, int width, int height) {
                    return SqlWalkedTreeLayers(*helper, bits, tree, width, height);
                },
                [&](unsigned int bits, int width, int height) {
                    return PaintedTreeLayers(*helper, bits, tree, width, height);
                });
    }
    ExpectEveryIndexHeld();
}

TEST_P(RasterIdentity, NothingIsDrawnFromDroppedTables) {
    const unsigned int grids = LayerUptakeBlocks | LayerCountBlocks | LayerUptakeClouds | LayerCountClouds |
                               LayerUptakeIsolines | LayerCountIsolines;
    // A picture that was blank from the start would make the checks below pass for nothing.
    ASSERT_GT(CountNonBlack(Pixels(helper->getbitmap(grids, 200, 150))), 0);
    const wxString tree = helper->getTreeNames().front();
    // Drawn for its effect: the tree's index exists before the tables are dropped, so a raster
    // kept in memory would show up below.
    helper->getStemBitmap(StemLayerBlocks, tree, 200, 150);
    helper->DropIndexTables();
    EXPECT_TRUE(FullyTransparent(helper->getbitmap(grids, 200, 150)));
    EXPECT_TRUE(FullyTransparent(helper->getStemBitmap(StemLayerBlocks | StemLayerCloud | StemLayerIsolines, tree,
                                                       200, 150)));
}

INSTANTIATE_TEST_SUITE_P(Plots, RasterIdentity, ::testing::ValuesIn(kPlots), CaseName());

}  // namespace
