#ifndef QUILLFEN_RENDER_CLOUDGRIDDATARENDERER_H
#define QUILLFEN_RENDER_CLOUDGRIDDATARENDERER_H

#include "render/GridDataRenderer.h"

// Draws each cell strictly inside the window as a stipple of 2 x 2-pixel dots, as many as
// density times the cell's share of the grid maximum (rounded up), at pseudo-random
// places within the cell, all in one colour.
class CloudGridDataRenderer : public GridDataRenderer {
public:
    CloudGridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                          int height);
    // Replaces the dot colour (the colour list stays empty).
    void addColor(wxColour colour);
    void SetDensity(int dots);
    void render(GridData* grid) override;

private:
    int density = 18;
    wxColour color;
};

#endif
