#ifndef QUILLFEN_RENDER_SCALEGRIDDATARENDERER_H
#define QUILLFEN_RENDER_SCALEGRIDDATARENDERER_H

#include <wx/string.h>

#include "render/GridDataRenderer.h"

// Draws the coordinate scale: labelled ticks along the top and left edges at whole
// multiples of a 1-2-5 step that gives the window width 5 to 10 intervals.
class ScaleGridDataRenderer : public GridDataRenderer {
public:
    ScaleGridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                          int height);
    // Replaces the colour of ticks and labels.
    void addColor(wxColour colour);
    // Outlines ticks and labels one pixel wide in this colour, so that dark marks stay
    // legible over dark cells (none by default).
    void setHalo(wxColour colour);
    void render(GridData* grid) override;

private:
    wxColour color;
    wxColour halo;
};

// Tick step for a window width; 0 when the width has none (0 or less, not finite).
// Widths that fit no 1-2-5 candidate (w / d between 20 and 25) take 5 d: 4 to 5 intervals.
double ScaleTickStep(double width);
// The label of a tick, as "%g" prints it.
wxString ScaleTickLabel(double value);

#endif
