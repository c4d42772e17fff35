#ifndef QUILLFEN_MODEL_LATTICE_H
#define QUILLFEN_MODEL_LATTICE_H

// How the cells of a grid sit on its lattice. Coordinates are read in single precision, so
// a cell size that is not exact in binary (0.1, 0.3, 0.05) leaves every coordinate a hair
// off its lattice point and the grid size read from two of them a hair off too: cells are
// told apart by whole steps, never by stepping a coordinate in floating point and
// comparing.

// Whether `to` lies one cell beyond `from` on a lattice of this cell size: their distance
// in cells rounds to 1. Half a cell of slack either way keeps every neighbour of a plot at
// any cell size, and nothing two cells away. False for a cell size that is not positive.
inline bool OneCellBeyond(double from, double to, double cellSize) {
    const double cells = (to - from) / cellSize;
    return cells >= 0.5 && cells < 1.5;
}

// The lattice spacing of a grid whose first and last columns lie at low and high, from a
// rough spacing (the two largest distinct x, which carry the rounding of both): the span
// over the whole number of steps it holds, when the rough spacing divides it into whole
// steps within a tenth of one; else the rough spacing. An exact spacing comes back as it
// is.
double LatticeSpacing(double roughSpacing, double low, double high);

#endif
