#ifndef QUILLFEN_RENDER_DRAWNVALUES_H
#define QUILLFEN_RENDER_DRAWNVALUES_H

#include <vector>

class Dataset;
class GridData;

// The value of every cell a block layer of the grid draws (other than 0, not NULL), in
// single precision as the layers read them: from the grid's raster when it has one, else in
// one pass over its index table. Empty when there is none.
std::vector<double> DrawnValues(GridData* grid, Dataset* dataset);

#endif
