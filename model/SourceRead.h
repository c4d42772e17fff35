#ifndef QUILLFEN_MODEL_SOURCEREAD_H
#define QUILLFEN_MODEL_SOURCEREAD_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Database.h"
#include "support/ProgressMonitor.h"

// One source row as the index builds need it: the cell's coordinates and both of its
// measures, read exactly as the SQL layer's Row reads them (single precision, each column
// with the kind of its value in the first row). Tree values are the columns from the fourth on.
struct CellSums {
    float x;
    float y;
    double total;  // sum of the tree values (a double sum of single-precision values)
    int trees;     // how many tree values are above zero
};

// How a source was read: through the summing function (in two halves at once, when the
// source is a whole table large enough), or value by value through the column interface
// (when the column names repeat).
enum class SourceReadMethod { SummedInHalves, Summed, Plain };

// Reads every row of `select` into `cells`, in order, with one progress step per row;
// `rows` is how many the select gives (room is reserved for them).
// `columns` are the select's result columns (x and y are looked up there by name, the last
// of a name counting). `wholeTable`, when given, is a table whose whole-table scan gives
// exactly the rows of `select` (see PlainTableOf): its rows may then be read in two halves.
SourceReadMethod ReadSourceCells(Database& database, const Query& select, const std::vector<Column>& columns,
                                 const char* xColumn, const char* yColumn, int rows, std::vector<CellSums>& cells,
                                 ProgressMonitor& progress, const std::string& wholeTable = "");

// The first of SQLite's names for the rowid that no column of the table takes for itself;
// "" when every name is taken.
std::string FreeRowidName(sqlite3* handle, const std::string& table);

struct IndexKind;
class IndexRasterReads;

// One kind of index of a source worked out in memory: with the source's cells, everything
// its table will hold (see AggregateIndex.h), before or instead of writing it.
struct IndexContent {
    const IndexKind* kind = nullptr;
    std::string registryName;
    std::vector<float> neighbours;  // per cell n, e, s, w as the updates leave them (0: none)
    double gridSize = 1.0;          // the step of the updates; also what the table gives back
};

// What one load reads of its grid source and hands from one reader to the next: the extents
// aggregates (the root reader and both grids ask for the same) and the source's cells (the
// uptake and the neighbour index are built from one read). Its owner, one load on one
// connection, changes nothing the source reads while it lives; a commit by another
// connection is noticed (Refresh) and drops what was kept. Readers given none read for
// themselves.
struct SourceShare {
    std::map<std::string, std::vector<double>> extents;  // aggregate SQL -> its values
    std::string cellsKey;                                // select and columns the cells came from
    std::vector<CellSums> cells;
    // The trees the long layout's rows name, when its cells were read (LongUptakeRead.h).
    std::vector<std::string> treesMet;
    int64_t otherWrites = -1;                            // the connection's data_version when kept
    int64_t firstWrites = -1;                            // its data_version at the first read
    // Set by the owner: grids whose index must be built only work it out in memory and
    // leave it in `pending`, to be written later with the cells (IndexTableWrite).
    bool deferWrites = false;
    std::vector<IndexContent> pending;
    // Called by a grid that has just added its index to `pending`, before it takes its
    // raster from it: the owner may start writing at once, so that the write overlaps the
    // rest of the load.
    std::function<void()> pendingAdded;
    // Stored index tables being read into rasters meanwhile (IndexRasterReads): a grid that
    // finds its index usable takes its raster from there.
    std::shared_ptr<IndexRasterReads> rasterReads;

    // Drops everything kept when another connection has committed since.
    void Refresh(Database& database);
};

// The table of a source text that is exactly "SELECT * FROM <name>" (any case and spacing,
// a plain unquoted name), else "".
std::string PlainTableOf(const char* source);

#endif
