// Zoom steps and pans move all four edges of the world window: zooming about the window's
// centre by an eighth of the whole plot on each side, per axis, and back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/MainWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// Both minima come before both maxima, because Current, Plot and the expected values fill the
// fields by position.
struct Window {
    double xmin, ymin, xmax, ymax;
};

class ZoomPanTest : public LoadedWindowTest {
protected:
    Window Current() {
        return {Helper()->getWindowXmin(), Helper()->getWindowYmin(), Helper()->getWindowXmax(),
                Helper()->getWindowYMax()};
    }
    Window Plot() {
        return {Helper()->getPlotXmin(), Helper()->getPlotYmin(), Helper()->getPlotXmax(), Helper()->getPlotYMax()};
    }
    // ProcessEvent runs the handler before it returns, so the edges can be read straight after.
    // Direction 1 zooms in; the tests send 2 and 7 to zoom out.
    void Zoom(int direction) {
        ZoomEvent event;
        event.SetZoomDirection(direction);
        window->GetEventHandler()->ProcessEvent(event);
    }
};

// EXPECT_DOUBLE_EQ allows a few units of rounding in the last place, which the sums behind the
// expected edges need.
void ExpectWindow(const Window& got, const Window& expected) {
    EXPECT_DOUBLE_EQ(got.xmin, expected.xmin) << "x minimum";
    EXPECT_DOUBLE_EQ(got.xmax, expected.xmax) << "x maximum";
    EXPECT_DOUBLE_EQ(got.ymin, expected.ymin) << "y minimum";
    EXPECT_DOUBLE_EQ(got.ymax, expected.ymax) << "y maximum";
}

}  // namespace

TEST_F(ZoomPanTest, EachStepMovesEveryEdgeAnEighthOfThePlotAboutTheCentre) {
    const Window plot = Plot();
    // A step is a share of the whole plot, not of the current window, so steps do not shrink with
    // depth. On a plot 80 wide ex is 10: one step in shows 60, two show 40 and three show 20.
    const double ex = 0.125 * (plot.xmax - plot.xmin), ey = 0.125 * (plot.ymax - plot.ymin);
    struct Case {
        const char* what;
        int panX, panY;                // a drag before zooming (canvas pixels)
        std::vector<int> directions;   // zoom steps
        // Steps with direction 1 less all the others: {1, 1, 7} gives 2 - 1 = 1.
        int inward;                    // net steps in
    } cases[] = {
        {"one step in", 0, 0, {1}, 1},
        {"two steps in", 0, 0, {1, 1}, 2},
        {"in, then any other direction is out", 0, 0, {1, 1, 7}, 1},
        {"in and out again", 0, 0, {1, 2}, 0},
        {"in about a panned centre", 40, -25, {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->ShowNewDataset();  // back to the whole plot
        if (c.panX || c.panY) window->OnMoveView(c.panX, c.panY);
        // Read after the pan, so the expected edges and centre are those of the panned window.
        const Window start = Current();
        for (int direction : c.directions) Zoom(direction);
        const Window got = Current();
        // Minima rise and maxima fall by the same amount: 0 to 80 with two net steps becomes 20 to
        // 60.
        ExpectWindow(got, {start.xmin + c.inward * ex, start.ymin + c.inward * ey, start.xmax - c.inward * ex,
                           start.ymax - c.inward * ey});
        EXPECT_DOUBLE_EQ((got.xmin + got.xmax) / 2, (start.xmin + start.xmax) / 2) << "centred in x";
        EXPECT_DOUBLE_EQ((got.ymin + got.ymax) / 2, (start.ymin + start.ymax) / 2) << "centred in y";
    }
}

TEST_F(ZoomPanTest, ZoomingOutRestoresTheWindowExactly) {
    // Three steps take away 3/4 of the plot's width; a fourth would leave a window of no width.
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        window->ShowNewDataset();
        window->OnMoveView(17, 9);
        const Window start = Current();
        for (int i = 0; i < depth; ++i) Zoom(1);
        for (int i = 0; i < depth; ++i) Zoom(2);
        const Window back = Current();
        // Compared with EXPECT_EQ, without the rounding allowance of ExpectWindow: after as many
        // steps out as in, each edge must be the very same double.
        EXPECT_EQ(back.xmin, start.xmin);
        EXPECT_EQ(back.xmax, start.xmax);
        EXPECT_EQ(back.ymin, start.ymin);
        EXPECT_EQ(back.ymax, start.ymax);
    }
}

TEST_F(ZoomPanTest, PanningMovesBothEdgesOfEachAxisTogether) {
    struct Case {
        int dx, dy;
    } cases[] = {{30, 0}, {0, -20}, {-45, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        window->ShowNewDataset();
        Zoom(1);  // pans happen at any zoom
        const Window start = Current();
        window->OnMoveView(c.dx, c.dy);
        const Window got = Current();
        const double shiftX = got.xmin - start.xmin, shiftY = got.ymin - start.ymin;
        EXPECT_DOUBLE_EQ(got.xmax - start.xmax, shiftX) << "x edges move together";
        EXPECT_DOUBLE_EQ(got.ymax - start.ymax, shiftY) << "y edges move together";
        // Dragging right or down shows smaller world coordinates.
        EXPECT_EQ(shiftX < 0, c.dx > 0);
        // With the sign check above, this settles all three cases: dx 30 needs a negative shift,
        // dx 0 none, and dx -45 a positive one.
        EXPECT_EQ(shiftX == 0, c.dx == 0);
        EXPECT_EQ(shiftY < 0, c.dy > 0);
        EXPECT_EQ(shiftY == 0, c.dy == 0);
    }
}
