#ifndef QUILLFEN_MODEL_GRIDCELLS_H
#define QUILLFEN_MODEL_GRIDCELLS_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Database;
class ReadOnlyConnection;
struct sqlite3_stmt;
struct sqlite3_value;

// A value as the dataset stores it, for writers that keep integers, texts and NULLs as
// they are.
struct CellValue {
    int type = 5;  // SQLite storage class: 1 int, 2 float, 3 text, 4 blob, 5 null
    int64_t integer = 0;
    double real = 0.0;
    std::string text;  // text, or a blob's bytes
};

class UptakeSource;

// What a pass over a long-layout grid reads: `select` gives gridcell_id, x_coord, y_coord
// and the chosen trees' values (as the uptake source joins or looks them up), in the grid's
// order; the cells' total uptake and trees drawing were summed beforehand (SumLongCells),
// by cell key, in the order the wide columns sum them.
struct LongCells {
    std::string select;
    std::vector<std::string> chosen;  // the trees of the select's columns from the fourth on
    std::vector<std::string> trees;   // every tree of the dataset
    std::unordered_map<int64_t, std::pair<double, int>> sums;
};

// Sums each cell's long rows (a repeated pair first added up) into cells.sums: the total
// and the number of trees above 0. False when the rows could not be read to the end.
bool SumLongCells(Database& database, const UptakeSource& source, LongCells& cells);

// One pass over the grid in the order its cells are stored (by rowid where it has one), the
// only place the exports read a cell's tree values from. A cell's total uptake and its
// count of trees drawing are summed here from the stored values in double precision, so
// they are exact where the index tables keep rounded ones. Reads on a connection of its
// own for this thread where the file allows (no lock per value), else on the database's.
class GridCells {
public:
    // The chosen trees by column name; every tree column is read for the totals anyway.
    GridCells(Database& database, const std::vector<std::string>& chosen);
    // Half of a table with a rowid: the rows up to middle (upper false) or past it, on a
    // connection of its own; not Ok() when the grid cannot be read that way.
    GridCells(Database& database, const std::vector<std::string>& chosen, bool upper, int64_t middle);
    // A long-layout grid, its trees' values from the long rows.
    GridCells(Database& database, std::shared_ptr<const LongCells> longCells);
    ~GridCells();
    GridCells(const GridCells&) = delete;
    GridCells& operator=(const GridCells&) = delete;

    // False with Error() when the grid cannot be read.
    bool Ok() const { return rows != nullptr; }
    std::string Error() const;

    // The next cell; false at the end or on a failure (Done() tells which).
    bool Next();
    bool Done() const { return lastStep == 101; }

    CellValue Id() const { return Stored(idColumn); }
    CellValue X() const { return Stored(xColumn); }
    CellValue Y() const { return Stored(yColumn); }
    double XValue() const { return Number(xColumn); }
    double YValue() const { return Number(yColumn); }
    // True when the cell's coordinates are numbers (not NULL, text or blob).
    bool HasPosition() const;

    double Total() const { return total; }
    int Drawing() const { return drawing; }
    size_t ChosenCount() const { return chosenColumns.size(); }
    CellValue Chosen(size_t i) const { return Stored(chosenColumns[i]); }
    // The chosen tree's value as a number (NULL as 0, text as SQLite reads it).
    double ChosenValue(size_t i) const { return Number(chosenColumns[i]); }

    // The tree column names of the grid, in order.
    const std::vector<std::string>& TreeColumns() const { return treeColumns; }

private:
    void Prepare(Database& database, const std::vector<std::string>& chosen, const std::string& half);
    CellValue Stored(int column) const;
    double Number(int column) const;

    std::unique_ptr<ReadOnlyConnection> own;
    sqlite3_stmt* rows = nullptr;
    std::string error;
    int lastStep = 0;
    int idColumn = 0, xColumn = 1, yColumn = 2;
    std::vector<std::string> treeColumns;
    std::vector<int> chosenColumns;
    // The current row's values and their storage classes, taken before any conversion.
    std::vector<sqlite3_value*> values;
    std::vector<int> types;
    double total = 0.0;
    int drawing = 0;
    std::shared_ptr<const LongCells> longCells;
};

// " ORDER BY <rowid>" for a table with a rowid, to read rows in the order they were stored;
// "" for a view or a table without one, read in the order its scan gives.
std::string RowOrder(Database& database, const char* table, const char* prefix);

#endif
