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
    // Leaves out the points whose attribute holds the dataset's missing mark (-1) instead
    // of drawing them with radius 0 or the minimum; off by default.
    void setSkipMissing(bool skip);
    void render(PointData* points) override;
    // Points the last render left out for a missing attribute.
    int skippedCount() const { return skipped; }

private:
    wxString diameterAttribute;
    int minimumRadius = 0;
    bool skipMissing = false;
    int skipped = 0;
};

#endif
