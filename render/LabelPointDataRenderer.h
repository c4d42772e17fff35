#ifndef QUILLFEN_RENDER_LABELPOINTDATARENDERER_H
#define QUILLFEN_RENDER_LABELPOINTDATARENDERER_H

#include "render/DotPointDataRenderer.h"

// Writes every point's name at its position on an opaque white box, leaving out those that
// would overlap one already written (KeepLabels, render/StemDensity.h).
class LabelPointDataRenderer : public DotPointDataRenderer {
public:
    LabelPointDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                           int height);
    // Replaces the label colour.
    void addColor(wxColour colour);
    void render(PointData* points) override;
    // Labels the last render left out where they would have overlapped another.
    int leftOutCount() const { return leftOut; }
    // How far left of the bitmap a label may start and still reach into it (names are cut
    // to a few dozen characters before they are drawn).
    static const int kLabelReach = 4096;

private:
    wxColour labelColor;
    int leftOut = 0;
};

#endif
