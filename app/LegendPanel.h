#ifndef QUILLFEN_APP_LEGENDPANEL_H
#define QUILLFEN_APP_LEGENDPANEL_H

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "render/Legend.h"

// The legend beside the canvas: the picture DrawLegend makes of the checked grid layers
// (the same one Save Image and quillfen-render put beside the map, there in columns), in
// one column scrolled when taller than the window. Its width is set when it appears and
// kept while it is shown.
class LegendPanel : public wxScrolledWindow {
public:
    explicit LegendPanel(wxWindow* parent);
    // The width of the panel, scroll bar included, when it appears: the picture's, so no
    // wider than its text, within these bounds (in pixels at the standard resolution).
    static const int kNarrowest = 120;
    static const int kWidest = 340;
    // Shows the legend; true when the panel's width changed (the frame must lay out again).
    bool SetLegend(const Legend& legend);
    const Legend& GetLegend() const { return legend; }
    // The picture as painted (invalid while the legend is empty).
    const wxBitmap& GetPicture() const { return picture; }

private:
    void OnPaint(wxPaintEvent& event);

    Legend legend;
    wxBitmap picture;
};

#endif
