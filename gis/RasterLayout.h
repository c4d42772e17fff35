#ifndef QUILLFEN_GIS_RASTERLAYOUT_H
#define QUILLFEN_GIS_RASTERLAYOUT_H

#include <cstddef>
#include <string>
#include <vector>

// How a grid's cells fill a raster: equal squares on one lattice, each cell's coordinates
// its centre, north up. Found from the cells' own coordinates (model/Lattice.h evens out
// the spacing); a grid that is not such a lattice is refused with the reason.
struct RasterLayout {
    double cellSize = 0.0;
    double west = 0.0;   // left edge of the first column, local coordinates
    double north = 0.0;  // top edge of the first row
    size_t columns = 0, rows = 0;
    // For every cell given, its pixel: row * columns + column.
    std::vector<size_t> pixels;
};

// False with a one-line reason when the cells (x[i], y[i]) are not equal squares on one
// lattice (or two share a pixel, or there are too few to tell the cell size).
bool FitRaster(const std::vector<double>& x, const std::vector<double>& y, RasterLayout& layout,
               std::string& error);

#endif
