#ifndef QUILLFEN_RENDER_VIEWWINDOW_H
#define QUILLFEN_RENDER_VIEWWINDOW_H

#include "render/ViewTransform.h"

// A rectangle of the plot plane in world units.
struct WorldRect {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool operator==(const WorldRect& other) const {
        return xmin == other.xmin && ymin == other.ymin && xmax == other.xmax && ymax == other.ymax;
    }
};

// A rectangle of pixels, from (x, y) down and right.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The cell size of a view's transform: the grid's cell spacing evened out over its whole
// width (LatticeSpacing), 0 when there is none to be had.
double ViewCellOf(double gridSpacing, double gridXmin, double gridXmax);

// The pixels of a width x height view that lie over the grid whose first and last cells
// on each axis cells names, as the block layer places them (each block one pixel wider
// than its cell), cut to the view; false when none does.
bool GridPixels(const ViewTransform& view, const WorldRect& cells, int width, int height, PixelRect& inside);

#endif
