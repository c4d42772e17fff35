#include "app/LegendPanel.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "render/LegendPicture.h"

const int LegendPanel::kNarrowest;
const int LegendPanel::kWidest;

LegendPanel::LegendPanel(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &LegendPanel::OnPaint, this);
}

bool LegendPanel::SetLegend(const Legend& shown) {
    legend = shown;
    const wxImage drawn = DrawLegend(legend);
    picture = drawn.IsOk() ? wxBitmap(drawn) : wxBitmap();
    const wxSize size = picture.IsOk() ? picture.GetSize() : wxSize(0, 0);
    SetVirtualSize(size);
    // On appearing, as wide as the picture plus a scroll bar, so no label is cut off at the
    // side, but never wider than kWidest (a tree with a very long name scrolls instead).
    // While shown it keeps that width, so that choosing trees never moves or squeezes the
    // map beside it: a wider legend scrolls sideways until the panel shows afresh. As short
    // as the window needs, since it scrolls.
    const int scrollBar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 0);
    int width = 0;
    if (size.GetWidth() > 0 && IsShown() && GetMinSize().GetWidth() > 0)
        width = GetMinSize().GetWidth();
    else if (size.GetWidth() > 0)
        width = std::max(std::min(size.GetWidth() + scrollBar, FromDIP(kWidest)), FromDIP(kNarrowest));
    const wxSize wanted(width, 60);
    const bool resized = GetMinSize().GetWidth() != wanted.GetWidth();
    SetMinSize(wanted);
    Refresh();
    return resized;
}

void LegendPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    // Beside and below the picture, the legend's own background.
    dc.SetBackground(wxBrush(legend.background.IsOk() ? legend.background : *wxBLACK));
    dc.Clear();
    if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0);
}
