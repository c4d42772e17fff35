/*
 * Draws a slider for the zoom level and turns thumb drags and clicks on its end images into zoom
 * events for the application's top window. The current level is the shared state: the geometry
 * helpers turn it into a thumb position, which painting, hit testing and drag measuring all use.
 * Mouse input changes the level at once and queues the matching events for later handling, while
 * SetValue, ZoomIn and ZoomOut move the thumb without announcing anything.
 */
#include "app/ZoomCtrl.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>

wxDEFINE_EVENT(ZOOM_EVT, ZoomEvent);
wxIMPLEMENT_DYNAMIC_CLASS(ZoomEvent, wxEvent);

// Direction 0 counts as zooming out, since ZoomIn() tests for 1 alone; set the direction before
// queuing.
ZoomEvent::ZoomEvent() : wxEvent(0, ZOOM_EVT), direction(0) {}

ZoomEvent::ZoomEvent(const ZoomEvent& other) : wxEvent(other), direction(other.direction) {}

wxEvent* ZoomEvent::Clone() const { return new ZoomEvent(*this); }

double ZoomStepShare(int fromLevel) {
    // Stepping in from level 1, the window's share of the plot runs 1, 0.75, 0.5, 0.25, 0.125,
    // 0.0625.
    if (fromLevel <= 3) return 0.25;
    if (fromLevel == 4) return 0.125;
    if (fromLevel == 5) return 0.0625;
    return 0.0;
}

namespace {

// Both end areas: an image 29 pixels wide plus 5 pixels on each side of it.
const int kEndArea = 34;

// Stand-in for an end image that could not be loaded: the same 29 x 25 footprint, so the
// track geometry is unchanged, showing a plain minus or plus sign.
wxBitmap DrawFallbackEndImage(bool plus) {
    const int width = 29, height = 25;
    wxImage image(width, height);
    image.InitAlpha();
    // SetAlpha needs the channel InitAlpha creates; clearing it leaves only the dots of the sign
    // visible.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetAlpha(x, y, 0);
    auto dot = [&image](int x, int y) {
        image.SetRGB(x, y, 0, 0, 0);
        image.SetAlpha(x, y, 255);
    };
    for (int x = 8; x <= 20; ++x)
        for (int y = 10; y <= 12; ++y) dot(x, y);
    if (plus)
        for (int y = 5; y <= 17; ++y)
            for (int x = 13; x <= 15; ++x) dot(x, y);
    return wxBitmap(image);
}

wxBitmap* LoadEndImage(const char* name, bool plus) {
    wxBitmap image = LoadResourceBitmap(wxString::FromUTF8(name));
    if (!image.IsOk()) image = DrawFallbackEndImage(plus);
    // Never null, so OnPaint can dereference it; the control owns the copy and deletes it in its
    // destructor.
    return new wxBitmap(image);
}

}  // namespace

wxBEGIN_EVENT_TABLE(ZoomCtrl, wxWindow)
    EVT_PAINT(ZoomCtrl::OnPaint)
    EVT_LEFT_DOWN(ZoomCtrl::OnLeftDown)
    EVT_LEFT_UP(ZoomCtrl::OnLeftUp)
    EVT_MOTION(ZoomCtrl::OnMouseMove)
    EVT_SIZE(ZoomCtrl::OnSize)
wxEND_EVENT_TABLE()

ZoomCtrl::ZoomCtrl(wxWindow* parent, unsigned int minimum, unsigned int maximum,
                   unsigned int stepSize, unsigned int initial)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      maxValue(maximum),
      minValue(minimum),
      step(stepSize),
      value(initial),
      zoomOutImage(LoadEndImage("zoom-out.png", false)),
      zoomInImage(LoadEndImage("zoom-in.png", true)),
      dragging(false) {
    // At 75 pixels the track is 7 long, which still gives a range of five levels one pixel each
    // for dragging.
    SetMinSize(wxSize(75, 25));
    SetMaxSize(wxSize(-1, 25));
}

ZoomCtrl::~ZoomCtrl() {
    delete zoomOutImage;
    delete zoomInImage;
}

unsigned int ZoomCtrl::Clamp(long long level) const {
    // The lower bound is applied last, so the minimum wins if the two limits ever cross.
    if (level > static_cast<long long>(maxValue)) level = maxValue;
    if (level < static_cast<long long>(minValue)) level = minValue;
    return static_cast<unsigned int>(level);
}

void ZoomCtrl::SetValue(unsigned int v) {
    value = Clamp(v);
    Refresh();
}

void ZoomCtrl::ZoomIn(int k) {
    // Widened before the arithmetic, so a large k or a negative one reaches Clamp as a true value
    // instead of wrapping.
    value = Clamp(static_cast<long long>(value) + static_cast<long long>(k) * step);
    Refresh();
}

void ZoomCtrl::ZoomOut(int k) {
    long long level = static_cast<long long>(value) - static_cast<long long>(k) * step;
    value = Clamp(level < 0 ? 0 : level);
    Refresh();
}

unsigned int ZoomCtrl::TrackLength() const {
    int width = GetSize().GetWidth();
    return width > 2 * kEndArea ? static_cast<unsigned int>(width - 2 * kEndArea) : 0u;
}

int ZoomCtrl::ThumbTipX() const {
    // A range of zero levels (or a control too narrow for a track) parks the thumb at the
    // left end instead of dividing by zero.
    unsigned long long track = TrackLength();
    unsigned long long range = maxValue - minValue;
    if (maxValue <= minValue || track == 0) return kEndArea;
    // For levels 1 to 6 and a 200 pixel track, level 1 gives 40 - 40 = 0 and level 6 gives 240 -
    // 40 = 200, so the tip runs from 34 to 234.
    long long offset = static_cast<long long>(track * value / range) -
                       static_cast<long long>(track / range);
    return static_cast<int>(offset + kEndArea);
}

int ZoomCtrl::StepWidth() const {
    if (maxValue <= minValue) return 0;
    // Whole pixels only: a track shorter than the range gives 0, which turns dragging off.
    unsigned long long perLevel = TrackLength() / (maxValue - minValue);
    unsigned long long width = perLevel * step;
    return width > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(width);
}

bool ZoomCtrl::CanDrag() const { return StepWidth() > 0; }

void ZoomCtrl::QueueZoom(int direction) {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!top) return;
    ZoomEvent* event = new ZoomEvent;
    event->SetZoomDirection(direction);
    // wxQueueEvent takes ownership of the heap event, so it must not be deleted or touched
    // afterwards.
    wxQueueEvent(top->GetEventHandler(), event);
}

void ZoomCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    int width = GetSize().GetWidth();
    dc.DrawBitmap(*zoomOutImage, 0, 0, true);
    dc.DrawBitmap(*zoomInImage, width - zoomInImage->GetWidth(), 0, true);

    // With 29 pixel images this equals kEndArea, so the drawn track lines up with ThumbTipX;
    // images of another width would separate them.
    int x1 = zoomOutImage->GetWidth() + 5;
    int x2 = width - zoomInImage->GetWidth() - 5;
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(x1, 7, x1, 15);
    dc.DrawLine(x2, 7, x2, 15);
    dc.DrawLine(x1, 7, x2, 7);

    int tip = ThumbTipX();
    wxPoint thumb[3] = {wxPoint(tip, 8), wxPoint(tip + 4, 15), wxPoint(tip - 4, 15)};
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawPolygon(3, thumb, 0, 0, wxODDEVEN_RULE);
}

void ZoomCtrl::OnLeftDown(wxMouseEvent& event) {
    int x = event.GetX(), y = event.GetY();
    int tip = ThumbTipX();
    dragging = y >= 7 && y <= 15 && x >= tip - 4 && x <= tip + 4;
}

void ZoomCtrl::OnMouseMove(wxMouseEvent& event) {
    // dragging stays set if the button is released where OnLeftUp does not see it; Dragging()
    // ignores motion with no button held.
    if (!dragging || !event.Dragging()) return;
    // Without at least one pixel per step a drag cannot be measured; ignore it.
    int stepWidth = StepWidth();
    if (stepWidth <= 0) return;
    int x = event.GetX();
    int tip = ThumbTipX();
    const unsigned int before = value;
    if (x > tip) {
        // Measured from the thumb, not the last mouse position, so leftover pixels count towards
        // the next step. With 40 pixels per step and the tip at 74, x = 160 gives 86 / 40 = 2
        // steps.
        long long steps = (x - tip) / stepWidth;
        value = Clamp(static_cast<long long>(value) + static_cast<long long>(step) * steps);
        Refresh();
    } else if (x < tip) {
        long long steps = (tip - x) / stepWidth;
        long long level = static_cast<long long>(value) - static_cast<long long>(step) * steps;
        value = Clamp(level < 0 ? 0 : level);
        Refresh();
    }
    QueueStepsBetween(before, value);
}

void ZoomCtrl::QueueStepsBetween(unsigned int from, unsigned int to) {
    // One event per step the level actually moved: a fast drag across several levels
    // zooms the view as far as the thumb went, and a drag past an end moves nothing.
    if (from == to || step == 0) return;
    const unsigned int levels = to > from ? to - from : from - to;
    // Rounded up, so a last step cut short by a limit still counts: 3 levels at step 2 make 2
    // events.
    const unsigned int events = (levels + step - 1) / step;
    for (unsigned int i = 0; i < events; ++i) QueueZoom(to > from ? 1 : 2);
}

void ZoomCtrl::OnLeftUp(wxMouseEvent& event) {
    dragging = false;
    int x = event.GetX();
    int width = GetSize().GetWidth();
    if (x <= zoomOutImage->GetWidth()) {
        // Checked before the level changes, so a click at the limit announces nothing.
        if (value > minValue) QueueZoom(2);
        long long level = static_cast<long long>(value) - step;
        value = Clamp(level < 0 ? 0 : level);
    } else if (x >= width - zoomInImage->GetWidth()) {
        if (value < maxValue) QueueZoom(1);
        value = Clamp(static_cast<long long>(value) + step);
    } else {
        return;
    }
    Refresh();
}

void ZoomCtrl::OnSize(wxSizeEvent& event) {
    // The right-hand image, track and thumb all depend on the width, so the whole control is
    // repainted.
    Refresh();
    event.Skip();
}
