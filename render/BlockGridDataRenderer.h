#ifndef QUILLFEN_RENDER_BLOCKGRIDDATARENDERER_H
#define QUILLFEN_RENDER_BLOCKGRIDDATARENDERER_H

#include "render/ColorClasses.h"
#include "render/GridDataRenderer.h"

// Draws every non-zero cell inside the window (bounds inclusive) as a filled block whose
// colour is picked from the colour list by the cell's value.
class BlockGridDataRenderer : public GridDataRenderer {
public:
    BlockGridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                          int height);
    // The class rule of the colour list's steps (default: equal intervals of the range).
    void setClasses(const ColorClasses& rule) { classes = rule; }
    void render(GridData* grid) override;

private:
    ColorClasses classes;
};

#endif
