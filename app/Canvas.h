#ifndef QUILLFEN_APP_CANVAS_H
#define QUILLFEN_APP_CANVAS_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

class wxMouseEvent;

// What the canvas asks of the window that shows it (reached as its parent's parent).
class ViewerClient {
public:
    virtual ~ViewerClient() = default;
    // A click without drag, coordinates already in composite pixels.
    virtual void OnClick(wxMouseEvent& event) = 0;
    // Pan by a distance in composite pixels.
    virtual void OnMoveView(int dx, int dy) = 0;
    // The pointer is over the picture point (x, y) in composite pixels (during a drag, the
    // point of the unmoved picture that it holds).
    virtual void OnPointerOver(int /*x*/, int /*y*/) {}
    // The pointer left the canvas.
    virtual void OnPointerLeft() {}
    // Keyboard and wheel navigation; a client that has no use for them ignores them.
    // Zoom by whole steps (positive: in) about the composite pixel (x, y).
    virtual void OnZoomAt(int /*steps*/, int /*x*/, int /*y*/) {}
    // Zoom by whole steps (positive: in) about the centre of the view.
    virtual void OnZoomAboutCentre(int /*steps*/) {}
    // Move the view by tenths of its size: right and down on the screen for positive
    // counts (the picture moves the other way).
    virtual void OnPanByTenths(int /*right*/, int /*down*/) {}
    // Show the whole plot again.
    virtual void OnShowWholePlot() {}
};

// The canvas: composites the layer bitmaps (bottom first) once into a bitmap of its own
// size through their masks, paints it at the current drag offset, and turns mouse and
// keyboard input into click, move, zoom and whole-plot requests. It takes the keyboard
// focus when clicked.
class Viewer : public wxWindow {
public:
    explicit Viewer(wxWindow* parent);

    // backdrop, when given, lies beneath the layers (opaque, no mask), and the area a drag
    // uncovers shows uncovered; without them both are black.
    void SetBitmaps(std::vector<wxBitmap> layerBitmaps, wxBitmap backdrop = wxBitmap(),
                    wxColour uncovered = wxColour(0, 0, 0));
    // The composite as last painted; invalid until something has been painted.
    wxBitmap GetBitmap() const { return composite; }

    const std::vector<wxBitmap>& GetBitmaps() const { return bitmaps; }
    bool IsDragging() const { return dragging; }
    int GetOffsetX() const { return offsetX; }
    int GetOffsetY() const { return offsetY; }

    void OnPaint(wxPaintEvent& event);
    void OnErase(wxEraseEvent& event);
    void OnClick(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);

private:
    ViewerClient* Client() const;
    // Tells the client which picture point the pointer is over.
    void ReportPointer(int x, int y);
    void RebuildComposite(int width, int height);

    std::vector<wxBitmap> bitmaps;
    wxBitmap backdrop;
    wxColour uncovered = wxColour(0, 0, 0);
    wxBitmap composite;
    bool dragging;
    int offsetX, offsetY;
    int dragStartX, dragStartY;
    // Wheel rotation not yet worth a whole notch (fine-grained wheels and touch pads).
    int wheelRemainder = 0;

    wxDECLARE_EVENT_TABLE();
};

#endif
