// A fast thumb drag across several levels zooms the view all the way, and back.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"

namespace {

class ZoomDragTest : public LoadingTest {
protected:
    double WindowWidthShare() {
        RenderHelper* helper = window->GetRenderHelper();
        return (helper->getWindowXmax() - helper->getWindowXmin()) /
               (helper->getPlotXmax() - helper->getPlotXmin());
    }
    Mouse mouse;
};

TEST_F(ZoomDragTest, ADragAcrossLevelsAppliesEveryStepAndTheEndsAreReached) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    ZoomCtrl* zoom = window->GetZoomCtrl();
    ASSERT_TRUE(zoom->CanDrag());
    const int stepWidth = zoom->StepWidth();
    wxStaticText* label = window->GetZoomLabel();

    // One motion from level 1 to 400 %.
    int tip = zoom->ThumbTipX();
    mouse.Drag(zoom, tip, 12, tip + 3 * stepWidth + 2, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "400%"; })) << label->GetLabel();
    EXPECT_EQ(zoom->GetValue(), 4u);
    EXPECT_NEAR(WindowWidthShare(), 0.25, 1e-9);

    // On to the deepest level: 1600 %.
    tip = zoom->ThumbTipX();
    mouse.Drag(zoom, tip, 12, tip + 2 * stepWidth + 2, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "1600%"; })) << label->GetLabel();
    EXPECT_EQ(zoom->GetValue(), 6u);
    EXPECT_NEAR(WindowWidthShare(), 0.0625, 1e-9);
    tip = zoom->ThumbTipX();
    mouse.Drag(zoom, tip, 12, tip - 2 * stepWidth - 2, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "400%"; })) << label->GetLabel();
    EXPECT_NEAR(WindowWidthShare(), 0.25, 1e-9);

    // And back to the whole plot in one motion.
    tip = zoom->ThumbTipX();
    mouse.Drag(zoom, tip, 12, tip - 3 * stepWidth - 2, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "100%"; })) << label->GetLabel();
    EXPECT_EQ(zoom->GetValue(), 1u);
    EXPECT_NEAR(WindowWidthShare(), 1.0, 1e-9);
    RenderHelper* helper = window->GetRenderHelper();
    EXPECT_NEAR(helper->getWindowXmin(), helper->getPlotXmin(), 1e-9);
    EXPECT_NEAR(helper->getWindowYMax(), helper->getPlotYMax(), 1e-9);

    // Two levels in one motion, then a click on the zoom-out end: label and view follow.
    tip = zoom->ThumbTipX();
    mouse.Drag(zoom, tip, 12, tip + 2 * stepWidth + 2, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "200%"; })) << label->GetLabel();
    mouse.Click(zoom, 5, 12);
    ASSERT_TRUE(SpinUntil([&] { return label->GetLabel() == "133%"; })) << label->GetLabel();
    EXPECT_EQ(zoom->GetValue(), 2u);
}

}  // namespace
