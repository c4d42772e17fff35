// A plot and the same plot with every coordinate scaled draw the same grid layers, pixel for
// pixel, whatever the cell size: cells of 0.1, 0.05, 0.2 and 0.3 m are not exact in binary,
// so their coordinates and the grid size read from them lie a hair off the lattice, which
// must change nothing. Both ways of drawing (the rasters and the SQL walk) are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "SqlWalkedLayers.h"
#include "prefs/Preferences.h"
#include "render/ReadoutIndex.h"
#include "render/RenderHelper.h"
#include "render/ViewTransform.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"
#include "tools/gen/Generator.h"

namespace {

// The generated plot at cells of 1 m, its copy scaled to cells of `cell` (coordinates
// rounded to four decimals, as the generator stores them), and a helper on each.
class ScaledPlot {
public:
    ScaledPlot(const TempDir& folder, double cell) {
        unit = folder.File("unit.db");
        if (!std::filesystem::exists(unit)) {
            GenOptions options;
            options.side = 40;
            options.trees = 6;
            options.seed = 5;
            std::string error;
            EXPECT_TRUE(GeneratePlot(options, unit, error)) << error;
        }
        scaled = folder.File("cells-" + std::to_string(cell) + ".db");
        std::filesystem::remove(scaled);
        std::filesystem::copy_file(unit, scaled);
        const std::string factor = std::to_string(cell);
        RawExec(scaled, "UPDATE grid SET x_coord = round(x_coord * " + factor + ", 4), y_coord = round(y_coord * " + factor +
                            ", 4); UPDATE stem SET Xrot0 = Xrot0 * " + factor + ", Yrot0 = Yrot0 * " + factor +
                            ", Crown_d_m = Crown_d_m * " + factor + ", dbh = dbh * " + factor + ";");
    }
    std::string unit, scaled;
};

std::unique_ptr<RenderHelper> Open(const std::string& path) {
    wxString file = wxString::FromUTF8(path.c_str());
    std::unique_ptr<RenderHelper> helper(new RenderHelper(file, ProgressMonitor(0, 0)));
    EXPECT_TRUE(helper->IsLoaded()) << helper->GetLoadError();
    return helper;
}

// The pixels a layer picture draws: neither black nor the colour its mask turns black into.
int CountDrawn(const wxImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool masked = image.HasMask() && IsColour(image, x, y, image.GetMaskRed(), image.GetMaskGreen(),
                                                            image.GetMaskBlue());
            drawn += !masked && !IsBlack(image, x, y);
        }
    return drawn;
}

class ScaledPlots : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        if (!gPrefs) gPrefs = new Preferences;
        logs.reset(new ScopedWorkingDir(folder.Path()));
        ScaledPlot plot(folder, GetParam());
        unit = Open(plot.unit);
        scaled = Open(plot.scaled);
        ASSERT_TRUE(unit->IsLoaded() && scaled->IsLoaded());
    }
    void TearDown() override {
        unit.reset();
        scaled.reset();
        logs.reset();
    }

    // The windows the checks run in: the whole plot (which reaches out to the stems), and
    // the grid's cells alone, whose edges fall on whole pixels (12.5 pixels a cell at 500).
    template <typename Check>
    void InEveryWindow(Check&& check) {
        const double cell = GetParam();
        for (bool cellsAlone : {false, true}) {
            SCOPED_TRACE(cellsAlone ? "the grid's cells" : "the whole plot");
            if (cellsAlone) {
                unit->resizePlotWindow(0.5, 0.5, 39.5, 39.5);
                scaled->resizePlotWindow(0.5 * cell, 0.5 * cell, 39.5 * cell, 39.5 * cell);
            }
            check();
        }
    }

    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<RenderHelper> unit, scaled;
};

TEST_P(ScaledPlots, DrawTheSameGridLayersAsCellsOfOne) {
    const wxString tree = unit->getTreeNames().front();
    for (RenderHelper* helper : {unit.get(), scaled.get()}) helper->setStemColor(tree, wxColour(10, 200, 30));

    const struct {
        const char* what;
        unsigned int layers;
        bool ownLayers;  // the tree's own layers
        int least;       // pixels the picture draws at the least
    } layers[] = {
        {"uptake isolines", LayerUptakeIsolines, false, 1000},
        {"tree-count isolines", LayerCountIsolines, false, 500},
        {"uptake blocks", LayerUptakeBlocks, false, 50000},
        {"tree-count blocks", LayerCountBlocks, false, 50000},
        {"uptake clouds", LayerUptakeClouds, false, 1000},
        {"the tree's isolines", StemLayerIsolines, true, 100},
        {"the tree's blocks", StemLayerBlocks, true, 1000},
    };
    const struct {
        int width, height;
    } sizes[] = {{500, 500}, {613, 419}};
    InEveryWindow([&] {
        for (const auto& layer : layers)
            for (const auto& size : sizes)
                for (bool fromMemory : {true, false}) {
                    SCOPED_TRACE(std::string(layer.what) + ", " + std::to_string(size.width) + " x " +
                                 std::to_string(size.height) + (fromMemory ? ", from the rasters" : ", through SQL"));
                    wxImage pictures[2];
                    for (int k = 0; k < 2; ++k) {
                        RenderHelper& helper = k == 0 ? *unit : *scaled;
                        const int w = size.width, h = size.height;
                        std::srand(7);
                        if (layer.ownLayers)
                            pictures[k] = fromMemory ? Pixels(helper.getStemBitmap(layer.layers, tree, w, h))
                                                     : SqlWalkedTreeLayers(helper, layer.layers, tree, w, h);
                        else
                            pictures[k] = fromMemory ? Pixels(helper.getbitmap(layer.layers, w, h))
                                                     : SqlWalkedLayers(helper, layer.layers, w, h);
                    }
                    EXPECT_GE(CountDrawn(pictures[0]), layer.least);
                    EXPECT_TRUE(SamePixels(pictures[0], pictures[1]))
                        << CountDrawn(pictures[0]) << " pixels drawn at cells of 1, " << CountDrawn(pictures[1])
                        << " at cells of " << GetParam();
                }
    });
}

// The status bar names the same cell under every pixel in both plots: the cell whose block
// is drawn there.
TEST_P(ScaledPlots, ReadTheSameCellUnderEveryPixel) {
    const int width = 500, height = 500;
    InEveryWindow([&] {
        const ViewTransform unitView = unit->getViewTransform(width, height);
        const ViewTransform scaledView = scaled->getViewTransform(width, height);
        const ReadoutIndex &unitCells = unit->GetReadoutIndex(), &scaledCells = scaled->GetReadoutIndex();
        int differing = 0, outside = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                ReadoutIndex::CellValues a, b;
                const bool inA = unitCells.CellAt(unitView.WorldX(px), unitView.WorldY(py), a);
                const bool inB = scaledCells.CellAt(scaledView.WorldX(px), scaledView.WorldY(py), b);
                outside += !inA;
                differing += inA != inB || a.uptake != b.uptake || a.trees != b.trees;
            }
        EXPECT_LT(outside, width * height / 10);
        EXPECT_EQ(differing, 0) << "of " << width * height << " pixels";
    });
}

INSTANTIATE_TEST_SUITE_P(CellSizes, ScaledPlots, ::testing::Values(0.1, 0.05, 0.2, 0.3, 0.25),
                         [](const ::testing::TestParamInfo<double>& info) {
                             std::string name = "cells_of_" + std::to_string(info.param);
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             while (name.back() == '0') name.pop_back();
                             return name;
                         });

}  // namespace
