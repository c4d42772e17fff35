#ifndef QUILLFEN_MODEL_SOURCEVALUES_H
#define QUILLFEN_MODEL_SOURCEVALUES_H

#include <string>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "support/ProgressMonitor.h"

struct SourceShare;

// Reads a prepared statement's values exactly as a Row of the SQL layer would: every column
// keeps the kind (integer, float or text) of its value in the first row, and numbers pass
// through single precision. The fast model paths stream with Statement and must see the same
// numbers as the row-by-row code they replace.
class RowKinds {
public:
    // Takes the kinds from the statement's current row (its first).
    void Capture(const Statement& statement);
    // Takes the kinds as given, one per column (ColumnInt, ColumnFloat or ColumnText).
    void Assign(std::vector<int> columnKinds) { kinds = std::move(columnKinds); }
    float Float(const Statement& statement, int column) const;
    int Int(const Statement& statement, int column) const;

private:
    std::vector<int> kinds;
};

// Publishes one progress step per row, in batches: the final values are those of one
// IncProgress(1) per row, at a fraction of the cost.
class SteppedProgress {
public:
    explicit SteppedProgress(ProgressMonitor& monitor) : monitor(monitor) {}
    ~SteppedProgress() { Flush(); }
    SteppedProgress(const SteppedProgress&) = delete;
    SteppedProgress& operator=(const SteppedProgress&) = delete;
    void Step() {
        if (++pending == kStride) Flush();
    }
    void Flush() {
        if (pending > 0) monitor.IncProgress(pending);
        pending = 0;
    }

private:
    static const int kStride = 4096;
    ProgressMonitor& monitor;
    int pending = 0;
};

// Kind that the SQL layer gives a value of this SQLite storage class.
int RowKindOf(int storageClass);
// A single value of the current row read as GetFloat would read it with the given kind.
float ReadAsRowFloat(const Statement& statement, int column, int kind);

// One "... ORDER BY column ASC|DESC LIMIT 1" extent query: the literal text (kept for its
// compile check and for the plain fallback), the column read from its first row, and
// where the value goes when a row is found.
struct ExtentQuery {
    Query literal;
    const char* column;
    bool descending;
    double* target;
};

// Fills the targets with what the four extent queries' first rows would give, with one
// aggregate pass over `from` (a table name or a parenthesised query) instead of four sorts
// and their row counts. Falls back to running the literal queries one by one (which also
// logs their failures) when any of them does not compile. IncProgress(1) per query.
// Returns the number of rows of `from` that the pass counted on the way, or -1 when the
// literal queries ran instead. A share hands the answer on to the next reader of one load.
int64_t ReadOrderedExtents(Dataset& dataset, const char* from, std::vector<ExtentQuery>& queries,
                           ProgressMonitor& progress, SourceShare* share = nullptr);

#endif
