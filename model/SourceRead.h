#ifndef QUILLFEN_MODEL_SOURCEREAD_H
#define QUILLFEN_MODEL_SOURCEREAD_H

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

// How a source was read: in two rowid ranges at once, whole through the summing function,
// or value by value through the column interface (when the column names repeat).
enum class SourceReadMethod { Split, Summed, Plain };

// Reads every row of `select` into `cells`, in order, with one progress step per row;
// `rows` is how many the select gives.
// `columns` are the select's result columns (x and y are looked up there by name, the last
// of a name counting). When `plainTable` names the one table the select reads in full
// ("SELECT * FROM (SELECT * FROM <table>)"), large reads are split in two rowid ranges read
// at once on two connections; the result is the same.
SourceReadMethod ReadSourceCells(Database& database, const Query& select, const std::vector<Column>& columns,
                     const char* xColumn, const char* yColumn, const std::string& plainTable, int rows,
                     std::vector<CellSums>& cells, ProgressMonitor& progress);

// The table of a source text that is exactly "SELECT * FROM <name>" (any case and spacing,
// a plain unquoted name), else "".
std::string PlainTableOf(const char* source);

#endif
