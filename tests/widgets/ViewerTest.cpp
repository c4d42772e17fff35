/*
 * Runs a Viewer inside a real shown frame, feeds it mouse input and checks three results: the
 * composite bitmap, the requests that reach its client, and the drag offsets. The fixture builds a
 * new host for each test and destroys it afterwards; the host appends incoming clicks and moves to
 * two vectors. Painting and input are asynchronous, so tests wait with SpinUntil or Settle before
 * they read those vectors or the composite. The expected coordinates rest on a canvas of exactly
 * 600 x 400 pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/Canvas.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// Stands in for the main window: frame -> panel -> canvas, recording the requests made.
class ViewerHost : public wxFrame, public ViewerClient {
public:
    ViewerHost() : wxFrame(nullptr, wxID_ANY, "viewer host", wxPoint(0, 0), wxDefaultSize) {
        panel = new wxPanel(this);
        viewer = new Viewer(panel);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 1 with wxEXPAND makes the canvas fill the panel, and the panel fills the
        // frame as its only child. The client size set below therefore becomes the canvas size.
        sizer->Add(viewer, 1, wxEXPAND);
        panel->SetSizer(sizer);
        SetClientSize(600, 400);
    }
    void OnClick(wxMouseEvent& event) override { clicks.push_back(event.GetPosition()); }
    void OnMoveView(int dx, int dy) override { moves.push_back(wxPoint(dx, dy)); }

    wxPanel* panel;
    Viewer* viewer;
    std::vector<wxPoint> clicks;
    std::vector<wxPoint> moves;
};

// A black bitmap, masked black, with one filled rectangle.
wxBitmap MaskedLayer(int width, int height, const wxRect& area, const wxColour& colour) {
    wxBitmap bitmap(width, height);
    {
        // The inner scope ends the DC, which releases the bitmap, before the mask is built from
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // With the default black pen the rectangle's border would be black, so the mask would hide
        // it and the coloured area would shrink.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(area);
    }
    // Black pixels become transparent. The bitmap takes ownership of the mask.
    bitmap.SetMask(new wxMask(bitmap, *wxBLACK));
    return bitmap;
}

wxColour PixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Top-level windows are freed through wxWidgets' own deferred destruction, hence the plain
        // pointer and DestroyAndWait in TearDown.
        host = new ViewerHost;
        host->Show();
        ASSERT_TRUE(WaitShown(host));
        viewer = host->viewer;
        ASSERT_EQ(viewer->GetSize(), wxSize(600, 400));
    }
    void TearDown() override {
        EXPECT_TRUE(DestroyAndWait(host));
    }
    // Two layers: red left half below, green square on top; waits for the first paint.
    void ShowLayers() {
        // Red covers x 0 to 299 and green x 250 to 349, so they overlap in columns 250 to 299 of
        // rows 100 to 199.
        viewer->SetBitmaps({MaskedLayer(600, 400, wxRect(0, 0, 300, 400), *wxRED),
                            MaskedLayer(600, 400, wxRect(250, 100, 100, 100), *wxGREEN)});
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(SpinUntil([this] { return viewer->GetBitmap().IsOk(); }));
    }
    ViewerHost* host = nullptr;
    Viewer* viewer = nullptr;
    Mouse mouse;
};

TEST_F(ViewerTest, WithoutBitmapsNothingIsCompositedAndClicksDoNothing) {
    // Waiting for a paint first shows that the composite is missing because there are no layers,
    // not because nothing has been painted yet.
    ASSERT_TRUE(SpinUntil([this] { return SeenEvents::Get().Painted(viewer); }));
    EXPECT_FALSE(viewer->GetBitmap().IsOk());
    mouse.Click(viewer, 100, 100);
    mouse.DoubleClick(viewer, 100, 100);
    mouse.Drag(viewer, 100, 100, 150, 120);
    ASSERT_TRUE(Settle(host));
    EXPECT_TRUE(host->clicks.empty());
    EXPECT_TRUE(host->moves.empty());
}

TEST_F(ViewerTest, CompositesLayersBottomFirstThroughTheirMasks) {
    ShowLayers();
    wxImage composite = viewer->GetBitmap().ConvertToImage();
    ASSERT_EQ(composite.GetWidth(), 600);
    EXPECT_EQ(PixelAt(composite, 10, 10), *wxRED);      // bottom layer alone
    EXPECT_EQ(PixelAt(composite, 260, 150), *wxGREEN);  // top layer covers the bottom one
    EXPECT_EQ(PixelAt(composite, 320, 150), *wxGREEN);  // top layer over nothing
    EXPECT_EQ(PixelAt(composite, 500, 300), *wxBLACK);  // neither layer draws here

    // Replacing the list drops the composite until the next paint.
    viewer->SetBitmaps({MaskedLayer(600, 400, wxRect(0, 0, 600, 400), *wxBLUE)});
    EXPECT_FALSE(viewer->GetBitmap().IsOk());
    ASSERT_TRUE(SpinUntil([this] { return viewer->GetBitmap().IsOk(); }));
    EXPECT_EQ(PixelAt(viewer->GetBitmap().ConvertToImage(), 260, 150), *wxBLUE);
}

TEST_F(ViewerTest, SmallerLayersAreStretchedToTheCanvas) {
    // Both sides double: red columns 0 to 149 become 0 to 299, so x = 290 is red and x = 310 is
    // not.
    viewer->SetBitmaps({MaskedLayer(300, 200, wxRect(0, 0, 150, 200), *wxRED)});
    ASSERT_TRUE(SpinUntil([this] { return viewer->GetBitmap().IsOk(); }));
    wxImage composite = viewer->GetBitmap().ConvertToImage();
    EXPECT_EQ(composite.GetWidth(), 600);
    EXPECT_EQ(PixelAt(composite, 290, 390), *wxRED);
    EXPECT_EQ(PixelAt(composite, 310, 10), *wxBLACK);
}

TEST_F(ViewerTest, ClickIsPassedOnInCanvasPixels) {
    ShowLayers();
    mouse.Click(viewer, 120, 80);
    ASSERT_TRUE(Settle(host));
    ASSERT_EQ(host->clicks.size(), 1u);
    EXPECT_EQ(host->clicks[0], wxPoint(120, 80));
    EXPECT_TRUE(host->moves.empty());
    EXPECT_TRUE(viewer->GetBitmap().IsOk());
}

TEST_F(ViewerTest, DragEndsWithOneMoveRequestAndResetsTheOffsets) {
    ShowLayers();
    mouse.MoveTo(viewer, 200, 200);
    mouse.Press();
    // Offsets are the pointer minus the press point: 230 - 200 = 30 and 190 - 200 = -10.
    mouse.MoveTo(viewer, 230, 190);
    EXPECT_TRUE(viewer->IsDragging());
    EXPECT_EQ(viewer->GetOffsetX(), 30);
    EXPECT_EQ(viewer->GetOffsetY(), -10);
    mouse.Release();
    ASSERT_TRUE(Settle(host));
    ASSERT_EQ(host->moves.size(), 1u);
    EXPECT_EQ(host->moves[0], wxPoint(30, -10));
    EXPECT_TRUE(host->clicks.empty());
    EXPECT_EQ(viewer->GetOffsetX(), 0);
    EXPECT_EQ(viewer->GetOffsetY(), 0);
    EXPECT_FALSE(viewer->IsDragging());
}

TEST_F(ViewerTest, DragBackToTheStartPointIsAClick) {
    ShowLayers();
    mouse.MoveTo(viewer, 200, 200);
    mouse.Press();
    mouse.MoveTo(viewer, 260, 240);
    // The net offset is back to zero, so the release counts as a click although the pointer moved
    // in between.
    mouse.MoveTo(viewer, 200, 200);
    mouse.Release();
    ASSERT_TRUE(Settle(host));
    EXPECT_TRUE(host->moves.empty());
    ASSERT_EQ(host->clicks.size(), 1u);
    EXPECT_EQ(host->clicks[0], wxPoint(200, 200));
}

TEST_F(ViewerTest, LeavingTheCanvasCancelsTheDrag) {
    ShowLayers();
    mouse.MoveTo(viewer, 500, 200);
    mouse.Press();
    mouse.MoveTo(viewer, 560, 200);
    mouse.MoveTo(viewer, 650, 200);  // beyond the right edge
    // The offset was 60 at x = 560. It drops to zero while the button is still down, and the later
    // release yields neither a move nor a click.
    EXPECT_EQ(viewer->GetOffsetX(), 0);
    mouse.Release();
    ASSERT_TRUE(Settle(host));
    EXPECT_TRUE(host->moves.empty());
    EXPECT_TRUE(host->clicks.empty());
}

TEST_F(ViewerTest, DoubleClickCentresTheClickedPoint) {
    ShowLayers();
    struct Case {
        wxPoint at;
        wxPoint move;
    };
    // The move is the canvas centre minus the clicked point: (300 - 100, 200 - 50) = (200, 150). A
    // double click on the centre still sends one request, of (0, 0).
    for (Case c : {Case{{300, 200}, {0, 0}}, Case{{100, 50}, {200, 150}}}) {
        host->moves.clear();
        mouse.DoubleClick(viewer, c.at.x, c.at.y);
        ASSERT_TRUE(Settle(host));
        ASSERT_EQ(host->moves.size(), 1u);
        EXPECT_EQ(host->moves[0], c.move);
    }
}

TEST_F(ViewerTest, ClickAfterAResizeIsRescaledToTheComposite) {
    ShowLayers();
    // Before the next paint rebuilds it, the composite is still 600 x 400.
    viewer->SetSize(300, 200);
    // The handler is called directly so that no event loop runs and no repaint comes between. The
    // point scales by 600 / 300 and 400 / 200, taking (150, 20) to (300, 40).
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = 150;
    up.m_y = 20;
    viewer->OnClick(up);
    ASSERT_EQ(host->clicks.size(), 1u);
    EXPECT_EQ(host->clicks[0], wxPoint(300, 40));
}

}  // namespace
