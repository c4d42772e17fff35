#ifndef QUILLFEN_MODEL_AGGREGATEINDEX_H
#define QUILLFEN_MODEL_AGGREGATEINDEX_H

#include <string>

#include "data/Database.h"
#include "data/Dataset.h"
#include "support/ProgressMonitor.h"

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
// "SELECT * FROM (source) conditions": one row per source row with x, y, the cell's measure
// and the measures of its four neighbours, plus the four SQL indexes. Dropping the old
// table, creating, registering, recording the source and filling the new one form one
// transaction, so an interrupted build leaves either the old state or a complete index.
// The stored rows are exactly those of the row-by-row statements (one "%f" INSERT per row,
// then four "UPDATE ... WHERE x = %f AND y = %f" per cell), worked out in memory for every
// value, 1e8 and more included (an infinite or NaN value, which has no SQL literal, keeps
// its row, stored as the number or NULL). Why that is exact is set out above StoredNumber
// in AggregateIndex.cpp; tests/model/LiteralIndex.cpp is the reference the oracle tests
// compare with. Returns the grid size found in the new table (the two largest
// distinct x), or gridSize when it has fewer than two.
double BuildAggregateIndex(Dataset& dataset, const IndexKind& kind, const char* dataTable,
                           const std::string& registryName, const Query& source,
                           const Query& conditions, const char* xColumn, const char* yColumn,
                           const ProgressMonitor& monitor, double gridSize);



// A connection setting for writing an index table and its SQL indexes in one transaction: a
// page cache large enough to hold every page the build writes until the commit (a page
// pushed out early is written twice), index sorts that stay in memory, and a second core
// for them. Restored when the outermost scope ends.
class BuildSettings {
public:
    explicit BuildSettings(Database& database);
    ~BuildSettings();
    BuildSettings(const BuildSettings&) = delete;
    BuildSettings& operator=(const BuildSettings&) = delete;

private:
    void Apply(int64_t cacheSize, int64_t threads);
    static thread_local const Database* active;  // connection of the outermost scope
    Database& database;
    const Database* outer = nullptr;
    bool owner = false;
    int64_t previousCache = 0;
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
                       double& yMax, ProgressMonitor& progress);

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
