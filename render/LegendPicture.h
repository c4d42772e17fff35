#ifndef QUILLFEN_RENDER_LEGENDPICTURE_H
#define QUILLFEN_RENDER_LEGENDPICTURE_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "render/Legend.h"
#include "render/Painter.h"

typedef struct _cairo_surface cairo_surface_t;

// Where the parts of a drawn legend lie, in pixels from its top-left corner.
struct LegendLayout {
    wxSize size;
    // Per section: the swatch of every entry (empty for a bar), filled with its colour
    // alone; and the bar (empty for a list), whose row i of h shows LegendBarColour at
    // i / (h - 1).
    std::vector<std::vector<wxRect>> swatches;
    std::vector<wxRect> bars;
    // Per section: the swatch of its zero entry (empty without one).
    std::vector<wxRect> zeroSwatches;
};

// The legend's layout, measured with the font it is drawn in. An empty legend has size 0 x 0.
// With a columnHeight above 0 the legend runs in columns, left to right, each ending within
// that height (a column taller only where one section title with its first row, or one
// bar, is taller); otherwise it is one column of any height.
LegendLayout LayoutLegend(const Legend& legend, int columnHeight = 0);
// The legend on its background (white text on black, dark text on white), every swatch
// and bar row in exactly its colour, laid out as LayoutLegend lays it out.
wxImage DrawLegend(const Legend& legend, int columnHeight = 0);
// The legend drawn onto a figure with its top-left corner at (x, y), laid out as above.
void PaintLegend(Painter& painter, const Legend& legend, double x, double y, int columnHeight = 0);
// The pixels of a cairo image surface as an image.
wxImage ImageOfSurface(cairo_surface_t* surface);
// The map with the legend beside it on the right (not over it), in columns of the map's
// height, the rest in the legend's background; the map alone when the legend is empty.
wxImage BesideMap(const wxImage& map, const Legend& legend);

#endif
