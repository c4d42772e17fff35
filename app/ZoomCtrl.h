#ifndef QUILLFEN_APP_ZOOMCTRL_H
#define QUILLFEN_APP_ZOOMCTRL_H

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/window.h>

#include "app/Resources.h"

// One zoom step announced by the zoom control: direction 1 zooms in, anything else out.
class ZoomEvent : public wxEvent {
public:
    ZoomEvent();
    ZoomEvent(const ZoomEvent& other);
    wxEvent* Clone() const override;

    void SetZoomDirection(int d) { direction = d; }
    int GetZoomDirection() const { return direction; }
    bool ZoomIn() const { return direction == 1; }
    bool ZoomOut() const { return direction != 1; }

private:
    int direction;
    wxDECLARE_DYNAMIC_CLASS(ZoomEvent);
};

wxDECLARE_EVENT(ZOOM_EVT, ZoomEvent);

typedef void (wxEvtHandler::*ZoomEventFunction)(ZoomEvent&);
#define ZoomEventHandler(func) wxEVENT_HANDLER_CAST(ZoomEventFunction, func)
#define EVT_ZOOM(func) wx__DECLARE_EVT0(ZOOM_EVT, ZoomEventHandler(func))

// The main window's zoom levels. Level 1 shows the whole plot; each of the next three steps
// narrows the window by a quarter of the plot (133 %, 200 %, 400 %), and the two deepest
// halve it (800 %, 1600 %), deep enough to inspect one cell of a 1,000 x 1,000 grid.
// Levels below 1 (zoom-out events past the whole plot) widen it by a quarter per step.
const unsigned int kWholePlotZoomLevel = 1;
const unsigned int kDeepestZoomLevel = 6;
// The share of the plot's extent by which the window shrinks on a step in from the level
// (and grows on a step out to it); 0 from the deepest level on, which has no step in.
double ZoomStepShare(int fromLevel);

// Self-drawn zoom slider: zoom-out image on the left, zoom-in image on the right, a track
// between them and a triangular thumb. It only counts levels and queues one ZoomEvent per
// step on the application's top window.
class ZoomCtrl : public wxWindow {
public:
    ZoomCtrl(wxWindow* parent, unsigned int minimum, unsigned int maximum, unsigned int step,
             unsigned int value);
    ~ZoomCtrl() override;

    unsigned int GetValue() const { return value; }
    unsigned int GetMinValue() const { return minValue; }
    unsigned int GetMaxValue() const { return maxValue; }
    unsigned int GetStep() const { return step; }
    void SetMinValue(unsigned int v) { minValue = v; }
    void SetMaxValue(unsigned int v) { maxValue = v; }
    void SetStep(unsigned int v) { step = v; }
    void SetValue(unsigned int v);
    void ZoomIn(int k);
    void ZoomOut(int k);

    // Thumb geometry in control pixels: the x of the thumb's tip, and whether the track
    // is long enough for drags (at least one pixel per step).
    int ThumbTipX() const;
    int StepWidth() const;  // S: pixels per step, 0 when drags cannot work
    bool CanDrag() const;

    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

private:
    unsigned int Clamp(long long level) const;
    unsigned int TrackLength() const;  // T: width minus both end areas, 0 when too narrow
    static void QueueZoom(int direction);
    void QueueStepsBetween(unsigned int from, unsigned int to);

    unsigned int maxValue;
    unsigned int minValue;
    unsigned int step;
    unsigned int value;
    wxBitmap* zoomOutImage;
    wxBitmap* zoomInImage;
    bool dragging;

    wxDECLARE_EVENT_TABLE();
};

#endif
