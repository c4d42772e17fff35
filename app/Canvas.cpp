// The canvas of the main window.
#include "app/Canvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

wxBEGIN_EVENT_TABLE(Viewer, wxWindow)
    EVT_PAINT(Viewer::OnPaint)
    EVT_ERASE_BACKGROUND(Viewer::OnErase)
    EVT_LEFT_UP(Viewer::OnClick)
    EVT_LEFT_DCLICK(Viewer::OnDoubleClick)
    EVT_LEFT_DOWN(Viewer::OnLeftDown)
    EVT_LEAVE_WINDOW(Viewer::OnLeaveWindow)
    EVT_MOTION(Viewer::OnMouseMove)
    EVT_MOUSEWHEEL(Viewer::OnWheel)
    EVT_CHAR(Viewer::OnChar)
wxEND_EVENT_TABLE()

Viewer::Viewer(wxWindow* parent)
    // Wants every key, arrows included, so that they navigate the map instead of moving
    // the focus to the next control.
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS),
      dragging(false),
      offsetX(0),
      offsetY(0),
      dragStartX(0),
      dragStartY(0) {}

ViewerClient* Viewer::Client() const {
    wxWindow* panel = GetParent();
    return panel ? dynamic_cast<ViewerClient*>(panel->GetParent()) : nullptr;
}

void Viewer::SetBitmaps(std::vector<wxBitmap> layerBitmaps, wxBitmap backdropBitmap, wxColour uncoveredColour) {
    composite = wxBitmap();
    bitmaps = std::move(layerBitmaps);
    backdrop = backdropBitmap;
    uncovered = uncoveredColour;
    Refresh(true);
}

// Erasing is left to OnPaint, so the canvas never flashes between erase and paint.
void Viewer::OnErase(wxEraseEvent&) {}

void Viewer::RebuildComposite(int width, int height) {
    // Layers are rendered at the canvas size of their refresh. Until the view renders them
    // again after a resize, each one is stretched from its own size to the canvas, so
    // layers of different sizes (cached ones and a fresh highlight) still line up.
    composite = wxBitmap(width, height);
    wxMemoryDC dc(composite);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    std::vector<const wxBitmap*> all;
    if (backdrop.IsOk()) all.push_back(&backdrop);
    for (const wxBitmap& layer : bitmaps) all.push_back(&layer);
    for (const wxBitmap* each : all) {
        const wxBitmap& layer = *each;
        if (!layer.IsOk() || layer.GetWidth() <= 0 || layer.GetHeight() <= 0) continue;
        float scaleX = static_cast<float>(width) / static_cast<float>(layer.GetWidth());
        float scaleY = static_cast<float>(height) / static_cast<float>(layer.GetHeight());
        dc.SetUserScale(scaleX, scaleY);
        dc.DrawBitmap(layer, 0, 0, true);
    }
    dc.SetUserScale(1, 1);
}

void Viewer::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(uncovered.IsOk() ? uncovered : *wxBLACK));
    dc.Clear();
    if (bitmaps.empty()) return;
    wxSize size = GetSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    if (!composite.IsOk() || composite.GetWidth() != size.GetWidth() ||
        composite.GetHeight() != size.GetHeight())
        RebuildComposite(size.GetWidth(), size.GetHeight());
    dc.DrawBitmap(composite, offsetX, offsetY, true);
}

void Viewer::OnLeftDown(wxMouseEvent& event) {
    dragging = true;
    dragStartX = event.GetX();
    dragStartY = event.GetY();
    // The keys navigate the map once it has been clicked.
    SetFocus();
    event.Skip();
}

void Viewer::OnMouseMove(wxMouseEvent& event) {
    if (!event.LeftIsDown()) {
        dragging = false;
        offsetX = offsetY = 0;
    } else if (dragging) {
        offsetX = event.GetX() - dragStartX;
        offsetY = event.GetY() - dragStartY;
    }
    Refresh(false);
    ReportPointer(event.GetX(), event.GetY());
}

void Viewer::ReportPointer(int x, int y) {
    ViewerClient* client = Client();
    if (!client) return;
    // Into composite pixels as a click is, so the readout names what a click would pick.
    wxSize size = GetSize();
    float sx = 1, sy = 1;
    if (composite.IsOk() && composite.GetWidth() > 0 && composite.GetHeight() > 0) {
        sx = static_cast<float>(size.GetWidth()) / static_cast<float>(composite.GetWidth());
        sy = static_cast<float>(size.GetHeight()) / static_cast<float>(composite.GetHeight());
    }
    if (!(sx > 0) || !(sy > 0)) return;
    client->OnPointerOver(static_cast<int>(static_cast<float>(x - offsetX) / sx),
                          static_cast<int>(static_cast<float>(y - offsetY) / sy));
}

void Viewer::OnLeaveWindow(wxMouseEvent&) {
    dragging = false;
    offsetX = offsetY = 0;
    Refresh(false);
    if (ViewerClient* client = Client()) client->OnPointerLeft();
}

void Viewer::OnClick(wxMouseEvent& event) {
    if (!composite.IsOk()) return;
    wxSize size = GetSize();
    float sx = static_cast<float>(size.GetWidth()) / static_cast<float>(composite.GetWidth());
    float sy = static_cast<float>(size.GetHeight()) / static_cast<float>(composite.GetHeight());
    dragging = false;
    ViewerClient* client = Client();
    if (offsetX == 0 && offsetY == 0) {
        // A release outside the canvas (the drag that left it was cancelled) is no click.
        bool inside = event.GetX() >= 0 && event.GetY() >= 0 && event.GetX() < size.GetWidth() &&
                      event.GetY() < size.GetHeight();
        if (client && inside && sx > 0 && sy > 0) {
            wxMouseEvent scaled(event);
            scaled.m_x = static_cast<int>(static_cast<float>(event.GetX()) / sx);
            scaled.m_y = static_cast<int>(static_cast<float>(event.GetY()) / sy);
            client->OnClick(scaled);
        }
    } else {
        int dx = sx > 0 ? static_cast<int>(static_cast<float>(offsetX) / sx) : 0;
        int dy = sy > 0 ? static_cast<int>(static_cast<float>(offsetY) / sy) : 0;
        composite = wxBitmap();
        offsetX = offsetY = 0;
        if (client) client->OnMoveView(dx, dy);
    }
    Refresh(false);
}

void Viewer::OnDoubleClick(wxMouseEvent& event) {
    // With nothing composited there is no picture to centre on.
    if (!composite.IsOk()) return;
    ViewerClient* client = Client();
    if (client)
        client->OnMoveView(composite.GetWidth() / 2 - event.GetX(),
                           composite.GetHeight() / 2 - event.GetY());
}

void Viewer::OnWheel(wxMouseEvent& event) {
    ViewerClient* client = Client();
    const int delta = event.GetWheelDelta();
    if (!client || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || delta <= 0) {
        event.Skip();
        return;
    }
    // One zoom step per notch; finer wheels add up until they make one. Rolling away from
    // the user zooms in.
    wheelRemainder += event.GetWheelRotation();
    const int notches = wheelRemainder / delta;
    wheelRemainder -= notches * delta;
    if (notches != 0) client->OnZoomAt(notches, event.GetX(), event.GetY());
}

void Viewer::OnChar(wxKeyEvent& event) {
    ViewerClient* client = Client();
    if (!client) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
    // "=" is the unshifted "+" key: with or without Ctrl it zooms in too.
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        client->OnZoomAboutCentre(1);
        break;
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        client->OnZoomAboutCentre(-1);
        break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        client->OnPanByTenths(-1, 0);
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        client->OnPanByTenths(1, 0);
        break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        client->OnPanByTenths(0, -1);
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        client->OnPanByTenths(0, 1);
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        client->OnShowWholePlot();
        break;
    default:
        event.Skip();
    }
}
