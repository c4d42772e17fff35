#ifndef QUILLFEN_MODEL_AGGREGATEINDEX_H
#define QUILLFEN_MODEL_AGGREGATEINDEX_H

// The index build: one read of a grid source aggregated in memory into the rows of an
// index table (x, y, the cell's measure, the measures of its four neighbours), written in
// one transaction with its four SQL indexes.
//
// Why the rows are exactly those of the row-by-row statements
// -----------------------------------------------------------
// The reference (tests/model/LiteralIndex.cpp, compared row for row by IndexOracleTest and
// StoredIndexTest) inserts each source row as "INSERT ... VALUES(%f, %f, %f, 0, 0, 0, 0)"
// and then, per cell with a measure, runs four "UPDATE ... SET n|e|s|w = count WHERE x = %f
// AND y = %f" at the cell's position plus or minus the grid size. So:
//  1. A value is stored as the number SQLite's parser makes of its "%f" text. The build
//     keys every value by that text (StoredNumber): below 1e8 in magnitude by the printed
//     number of millionths (FixedDecimal.h; distinct texts are distinct doubles there, so
//     equal keys are equal stored values); from 1e8 on by the bits of the double SQLite
//     itself makes of the text (several texts can give one double there); NaN as NULL,
//     which equals nothing; an infinity, which has no literal, as the number, which no
//     UPDATE can name. Small and large keys never coincide (a double's bits as an integer
//     are above 4.5e15), as small and large stored values never do.
//  2. Each bound value is the double SQLite made of the text (asked of SQLite once per
//     distinct text), or the text itself: stored alike, since the column has REAL affinity.
//  3. An UPDATE matches the rows whose stored x and y equal the stored form of its target
//     texts: cells are matched on their keys in memory, in the source order of the updating
//     cells, so the last update of a neighbour slot wins as it would row by row; every row
//     is then written once, complete, in source order (rowids as the inserts give them).
//  4. The grid size, the counts the updates copy and the values the readers compare are
//     single-precision readings of stored values, as the SQL layer's Row gives them; the
//     source is read as Row reads it too (SourceRead.h, SourceValues.h: each column with the
//     kind of its first value).
//
// When the index table layout changes, these change together
// ------------------------------------------------------------
//  - IndexKind::columnsFormat (below) and the binding of a row in FillIndex;
//  - CreateSqlIndexes (the names and columns of the four SQL indexes);
//  - grid_loading::IndexIsSound (which columns an index table must have);
//  - the readers of index tables: AggregatedGridData's walk, NeighborGridData::getValueAt,
//    render/GridCellWalk.* and render/IsolineGridDataRenderer.cpp (n, e, s, w by name),
//    model/GridExport.cpp;
//  - the reference tests/model/LiteralIndex.cpp and the tests comparing with it;
//  - docs/file-format.md (the tables and their SQL), which older copies of the program read:
//    a change there is a change of the file format.

#include <memory>
#include <string>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/SourceRead.h"
#include "support/ProgressMonitor.h"

class GridRaster;

// What a stored aggregation index holds per cell. The uptake and the neighbour grid share
// the build and differ only in these texts and in the measure.
struct IndexKind {
    enum Measure { TotalUptake, TreeCount };

    const char* registryPrefix;       // registry names are "<prefix>_<hash>"
    const char* sqlIndexInfix;        // SQL index names are "TB_IDX_..._<infix>_<hash>"
    const char* columnsFormat;        // column list, formatted with the x and y column
    const char* loadingDescription;
    const char* creatingDescription;
    Measure measure;
};

extern const IndexKind kUptakeIndex;
extern const IndexKind kNeighborIndex;

// Registry name of the index for this source text: "<prefix>_<shash>", unless that name is
// recorded for a different source text; then the first of "<prefix>_<shash>_2", "_3", ...
// that is free or recorded for this source. A plain name registered without a record (by an
// earlier program) is trusted as before.
std::string FindRegistryName(Dataset& dataset, const char* dataTable, const IndexKind& kind,
                             const char* source);

// (Re)builds the index table registered under (dataTable, registryName) from the rows of
// "SELECT * FROM (source) conditions", as set out at the top of this file. Dropping the old
// table, creating, registering, recording the source and filling the new one form one
// transaction, so an interrupted build leaves either the old state or a complete index.
// With a share, the source's cells are read once for both kinds of index of one load.
// rowsOfSource, when not empty, is read in the source's place (the same rows in the same
// order; see AggregatedGridData); the index is still recorded under the source's text.
// Returns the grid size found in the new table (the two largest distinct x), or gridSize
// when it has fewer than two.
double BuildAggregateIndex(Dataset& dataset, const IndexKind& kind, const char* dataTable,
                           const std::string& registryName, const Query& source,
                           const Query& conditions, const char* xColumn, const char* yColumn,
                           const ProgressMonitor& monitor, double gridSize, SourceShare* share = nullptr,
                           int64_t sourceRows = -1, const Query& rowsOfSource = Query());

// The same index worked out in memory only, for writing later (WriteIndexContent): the
// source's cells are read into the share (or taken from it).
// Both: `sourceRows`, when not negative, is the number of rows the source gives, counted
// just before (by the extents pass) and not counted again.
IndexContent AggregateInMemory(Dataset& dataset, const IndexKind& kind, const std::string& registryName,
                               const Query& source, const char* xColumn, const char* yColumn,
                               const ProgressMonitor& monitor, double gridSize, SourceShare& share,
                               int64_t sourceRows = -1);

// Writes an index worked out in memory, inside the caller's transaction: drops the old table,
// creates, registers and records it and writes its rows and SQL indexes, exactly as
// BuildAggregateIndex does. False when it could not be registered (nothing written).
bool WriteIndexContent(Dataset& dataset, const IndexContent& content, const char* dataTable, const Query& source,
                       const char* xColumn, const char* yColumn, const std::vector<CellSums>& cells,
                       ProgressMonitor& progress);

// The raster of the rows WriteIndexContent writes, as ReadIndexRaster would read them back;
// null when it cannot be held. And the value range grid_loading::ReadIndexRange would read.
std::unique_ptr<GridRaster> RasterOf(Dataset& dataset, const IndexContent& content,
                                     const std::vector<CellSums>& cells);
void RangeOf(Dataset& dataset, const IndexContent& content, const std::vector<CellSums>& cells, double& minimum,
             double& maximum);

// A connection setting for writing an index table and its SQL indexes in one transaction:
// every page the build writes stays in memory until the commit (a page pushed out early is
// written twice), while the page cache proper stays small, because its size is also the
// size of the runs an index sort sorts apart, and runs that fit the processor's caches sort
// faster than one run the size of the index. On a machine with cores to spare, the sorts
// of the SQL indexes also take helper threads. Restored when the outermost scope ends.
class BuildSettings {
public:
    explicit BuildSettings(Database& database);
    ~BuildSettings();
    BuildSettings(const BuildSettings&) = delete;
    BuildSettings& operator=(const BuildSettings&) = delete;

private:
    void Apply(int64_t cacheSize, int64_t spillSize);
    void SortThreads(int64_t threads);
    static thread_local const Database* active;  // connection of the outermost scope
    Database& database;
    const Database* outer = nullptr;
    bool owner = false;
    int64_t previousCache = 0;
    int64_t previousSpill = 0;
    int64_t previousThreads = 0;
};

// The steps of opening an aggregated grid that do not depend on the measure.
namespace grid_loading {

// Number of columns of the source's result (0 when it yields no row or fails; a failure is
// logged by the SQL layer).
int SourceColumnCount(Dataset& dataset, const Query& source);

// The source's extents as its "ORDER BY <column> ASC|DESC LIMIT 1" queries give them, in the
// order x minimum, x maximum, y minimum, y maximum; IncProgress(1) after each. Returns the
// number of rows of the source (-1 when not known).
int64_t ReadSourceExtents(Dataset& dataset, const Query& source, const char* xColumn,
                          const char* yColumn, double& xMin, double& xMax, double& yMin,
                          double& yMax, ProgressMonitor& progress, SourceShare* share = nullptr);

// Whether a registered index table can be trusted: it exists, has the columns of an index
// table, and holds one row per row of its source (sourceRows; counted here when -1). When
// not, writes one error.log line saying why and returns false. Cheap: the row count of the
// source comes from the extents pass, the table's from its smallest SQL index.
bool IndexIsSound(Dataset& dataset, const char* idx, const char* xColumn, const char* yColumn,
                  const Query& source, int64_t sourceRows);

// Value range (smallest and largest count, read as float or as integer) and grid size (the
// two largest distinct x) of an index table; IncProgress(1) after each of the three.
void ReadIndexRange(Dataset& dataset, const char* idx, const char* xColumn, bool integerCounts,
                    double& minimum, double& maximum, double& gridSize, ProgressMonitor& progress);

}  // namespace grid_loading

#endif
