#ifndef QUILLFEN_RENDER_ISOLINEGRIDDATARENDERER_H
#define QUILLFEN_RENDER_ISOLINEGRIDDATARENDERER_H

#include "render/GridDataRenderer.h"

class Dataset;

// Draws contour lines at cell resolution: every cell inside the window that has both a
// higher and a not-higher neighbour gets one corner-to-corner line in its level's colour.
// A cell's neighbours are the cells one cell away on the grid's lattice at the view's cell
// size (GridRaster::NeighboursOf), found among the cells themselves: the index table's n,
// e, s, w columns are not read. Walks the grid's raster, or its index table through the
// dataset.
class IsolineGridDataRenderer : public GridDataRenderer {
public:
    IsolineGridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                            int height, Dataset* dataset);
    void render(GridData* grid) override;
};

// The line one boundary cell gets, in pixels before truncation; false when the cell draws
// nothing. level is the cell's level before it is fitted to the colour list.
struct IsolineSegment {
    double x1, y1, x2, y2;
    int level;
};
// Whether a cell draws a line at all: some but not all of its neighbours are on a higher
// level. IsolineForCell draws exactly the cells this lets through.
bool IsolineCrosses(double count, double north, double east, double south, double west, double step);
bool IsolineForCell(double count, double north, double east, double south, double west,
                    double step, double X, double Y, double cellWidth, double cellHeight,
                    IsolineSegment& segment);

#endif
