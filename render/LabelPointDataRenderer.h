#ifndef QUILLFEN_RENDER_LABELPOINTDATARENDERER_H
#define QUILLFEN_RENDER_LABELPOINTDATARENDERER_H

#include "render/DotPointDataRenderer.h"

// Writes every point's name at its position on an opaque white box.
class LabelPointDataRenderer : public DotPointDataRenderer {
public:
    LabelPointDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                           int height);
    // Replaces the label colour.
    void addColor(wxColour colour);
    wxBitmap render(PointData* points);

private:
    wxColour labelColor;
};

#endif
