// The canvas stacks its layers as the user expects to see them, checked by the colour of
// every pixel of the composite: uptake blocks at the bottom, a selected tree's own blocks
// over them, the stem dots over both, and the highlight of the selected stem on top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listbox.h>

#include "app/Startup.h"
#include "app/MainWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/widgets/GuiDriver.h"

namespace {

using LayerOrderTest = LoadedWindowTest;

unsigned long Rgb(const wxImage& image, int x, int y) {
    return (static_cast<unsigned long>(image.GetRed(x, y)) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y);
}

}  // namespace

TEST_F(LayerOrderTest, BlocksUnderTreeBlocksUnderStemsUnderTheHighlight) {
    for (auto [bit, group] : {std::pair{1, 1}, {16, 1}, {1, 2}}) Box(bit, group)->SetValue(true);
    StemListView* list = window->GetStemList();
    // Tree "1": its own blocks differ in colour from the uptake blocks under them (tree "3"'s
    // few cells all take the last colour in both layers, now that they line up exactly).
    SendListEvent(list, 0, true);
    const wxString stem = list->GetString(0);
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    const wxImage composite = viewer->GetBitmap().ConvertToImage();

    // The layers from the bottom up, as they must be stacked.
    const char* names[] = {"uptake blocks", "tree blocks", "stem dots", "highlight"};
    std::vector<wxImage> layers = {window->GetPlotCache(1).ConvertToImage(),
                                   window->GetStemCache(stem, 1).ConvertToImage(),
                                   window->GetPlotCache(16).ConvertToImage(),
                                   window->GetPlotCache(2048).ConvertToImage()};
    for (const wxImage& layer : layers) {
        ASSERT_TRUE(layer.IsOk());
        ASSERT_EQ(layer.GetSize(), composite.GetSize());
    }
    // covering[i][j]: pixels where layer i lies over an opaque layer j of another colour, so
    // only the right order shows the right colour there.
    long covering[4][4] = {};
    long wrong = 0;
    for (int y = 0; y < composite.GetHeight(); ++y)
        for (int x = 0; x < composite.GetWidth(); ++x) {
            unsigned long expected = 0;  // nothing drawn: black
            int top = -1;
            for (int i = 0; i < 4; ++i) {
                if (layers[i].IsTransparent(x, y)) continue;
                const unsigned long colour = Rgb(layers[i], x, y);
                for (int j = 0; j < i; ++j)
                    if (!layers[j].IsTransparent(x, y) && Rgb(layers[j], x, y) != colour) ++covering[i][j];
                expected = colour;
                top = i;
            }
            if (Rgb(composite, x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " shows " << std::hex << Rgb(composite, x, y)
                              << " instead of " << expected << std::dec << " ("
                              << (top < 0 ? "nothing" : names[top]) << " on top)";
        }
    EXPECT_EQ(wrong, 0);
    // The picture must put the order to the test: each layer covers each one below somewhere.
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < i; ++j) EXPECT_GT(covering[i][j], 0) << names[i] << " over " << names[j];
}
