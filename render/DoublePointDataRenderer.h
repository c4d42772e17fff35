#ifndef QUILLFEN_RENDER_DOUBLEPOINTDATARENDERER_H
#define QUILLFEN_RENDER_DOUBLEPOINTDATARENDERER_H

#include <wx/string.h>

#include "render/DotPointDataRenderer.h"

// Draws every point as a filled circle whose radius is one of its attributes in world
// units, scaled by the horizontal scale ("dbh" unless setdiameter names another).
class DoublePointDataRenderer : public DotPointDataRenderer {
public:
    DoublePointDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                            int height);
    void addColor(wxColour colour);
    void setdiameter(wxString attribute);
    // Circles are drawn with at least this radius in pixels (0, the default: as scaled).
    void setMinimumRadius(int pixels);
    wxBitmap render(PointData* points);

private:
    wxString diameterAttribute;
    int minimumRadius = 0;
};

#endif
