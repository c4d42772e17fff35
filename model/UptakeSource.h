#ifndef QUILLFEN_MODEL_UPTAKESOURCE_H
#define QUILLFEN_MODEL_UPTAKESOURCE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"
#include "data/Dataset.h"

// Where a dataset keeps its trees' uptake. The wide layout: one column of `grid` per tree
// (every column after gridcell_id, x_coord and y_coord). The long layout: `grid` holds the
// cells only and `tree_uptake(gridcell_id, Tree, uptake)` one row per cell and tree whose
// uptake is not 0. A file with tree columns and a tree_uptake table holds both and is
// refused (BothUptakeLayoutsReason), since either would be read on top of the other.
// Unreadable: a tree_uptake table without the three columns it needs (nothing to read the
// uptake from, so the file is refused as Both is).
enum class UptakeLayout { Wide, Long, Both, Unreadable };

// Looks at the schema only (nothing is read of the rows).
UptakeLayout FindUptakeLayout(Database& database);

// What the layers, the index builds, the readout and the exports ask of the uptake; none
// of them needs to know the layout. Every query text it gives reads the file as it stands
// and names its stored index tables (a text is part of the file format: see file-format.md).
class UptakeSource {
public:
    virtual ~UptakeSource() = default;

    // The query whose rows are the plot's cells, one per grid row in the grid's order; its
    // text names and records the whole-plot index tables.
    virtual const char* PlotSource() const = 0;
    // The trees with a layer of their own, in the layout's order (the wide columns' order;
    // for the long rows the stem table's names in its order, then the other names of its
    // rows in byte order).
    virtual const std::vector<wxString>& TreeNames() const = 0;
    // Source of one tree's own grid: gridcell_id, x_coord, y_coord and the tree's uptake, for
    // every cell where it is not 0, in the grid's order. A condition starting "AND" can end it.
    virtual std::string TreeSource(const wxString& name) const = 0;
    // The same rows as TreeSource, read faster; "" when this source knows no faster read.
    virtual std::string TreeRows(Dataset& dataset, const wxString& name) = 0;
    // Starts, on a connection and thread of its own, what TreeRows will want to have read
    // (the long layout: the grid's rowids by cell); a later TreeRows waits for it. Once per
    // source; the source's destruction waits for the read.
    virtual void PrepareTreeRows(Database& database) = 0;
    // Adds the trees a read of the plot's cells met (SourceShare::treesMet) that it does not
    // list yet.
    virtual void AddTreesMet(const std::vector<std::string>& treesUtf8) = 0;
    // Whether TreeRows serves every tree quickly by itself; when not, the grid's tree
    // columns are worth reading ahead for every stem (TreeRowsReadAhead).
    virtual bool HasOwnTreeRowsRead() const = 0;
    // A select whose every column of every row is a tree's uptake of a cell (0, NULL and text
    // among them): the range of all trees' values (the common tree scale) is read from it.
    virtual std::string TreeValuesSelect() const = 0;
    // An SQL expression giving the tree's uptake (as a wide column stores it: 0 for none) in
    // the cell of the grid row named by alias (the export's tree columns). Looked up once per
    // cell: fast only while TreeReadsStored.
    virtual std::string TreeValueExpression(const std::string& treeUtf8, const char* gridAlias) const = 0;
    // The same as a join: what to add to "FROM grid alias" (may be ""; `slot` tells the
    // joins of one select apart; SQLite joins at most 64 tables) and the expression then.
    // Reads the tree's rows once, with or without what TreeReadsStored looks for.
    virtual std::string TreeValueJoin(const std::string& treeUtf8, const char* gridAlias, int slot,
                                      std::string& expression) const = 0;
    // Stores what TreeRows reads through (the long rows' SQL index, made once and recorded in
    // the bookkeeping tables), on a connection that may write; true when nothing is missing.
    virtual bool StoreTreeReads(Dataset& dataset) = 0;
    virtual bool TreeReadsStored(Dataset& dataset) = 0;
    // Visits the long rows, one per cell and tree whose uptake is not 0, cells in the grid's
    // order and a cell's trees in the order of their first row (the wide columns' order):
    // the row's columns 0 to 2 are gridcell_id, x_coord and y_coord, valueColumn its uptake.
    // Stops when the visitor returns false. False when the rows could not be read to the end.
    using LongRowVisitor = std::function<bool(Statement& row, const std::string& tree, int valueColumn)>;
    virtual bool VisitLongRows(Database& database, const LongRowVisitor& visit) const = 0;
};

// The source of a dataset's grid, for the layout found. The wide source takes its tree
// names as the root reader found them; the long one reads the stem table's names.
std::unique_ptr<UptakeSource> MakeUptakeSource(Dataset& dataset, UptakeLayout layout,
                                               std::vector<wxString> wideTreeNames);

// UptakeSource::PlotSource of the layout, known before any source is made.
const char* PlotSourceOf(UptakeLayout layout);

// The long layout's plot source text, which BuildAggregateIndex reads through
// ReadLongPlotCells (model/LongUptakeRead.h) rather than through SQL.
extern const char* const kLongPlotSource;

// The registration of the long rows' SQL index on (Tree, gridcell_id).
extern const char* const kUptakeRowsTable;
extern const char* const kUptakeRowsIndexName;

// The key a gridcell_id value matches under: integers, integral reals and texts spelling
// an integer, as SQL's comparison with an INTEGER column matches them; false for any other.
bool CellKeyOf(int storageClass, int64_t integer, double real, const char* text, int64_t& key);

#endif
