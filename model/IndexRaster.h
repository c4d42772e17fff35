#ifndef QUILLFEN_MODEL_INDEXRASTER_H
#define QUILLFEN_MODEL_INDEXRASTER_H

#include <memory>

#include "model/GridRaster.h"

class Dataset;
struct sqlite3;

// Reads a stored index table into a raster, in the order the grid walks scan it. Null when
// the table cannot be held as one and must be drawn through SQL: the walks' query plans
// differ from each other or are more than one plain scan, the scan does not go along y,
// a coordinate or count is neither a number nor (the count only) NULL, or the raster would
// exceed its memory bound. The neighbour columns are not read: the isolines find a cell's
// neighbours on the lattice. Reads the table once; costs about one full walk.
std::unique_ptr<GridRaster> ReadIndexRaster(Dataset& dataset, const char* indexTable, const char* xColumn,
                                            const char* yColumn);
// The same on a connection of the caller's (one that another thread may use while the
// dataset's own goes on).
std::unique_ptr<GridRaster> ReadIndexRaster(sqlite3* connection, const char* indexTable, const char* xColumn,
                                            const char* yColumn);

#endif
