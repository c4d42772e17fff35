#ifndef QUILLFEN_MODEL_POINTDATA_H
#define QUILLFEN_MODEL_POINTDATA_H

#include <cstdint>
#include <set>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "support/ProgressMonitor.h"

// One column of a row as SQLite stores it, with its storage class (SQLITE_INTEGER,
// SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL): never read through a float.
struct StoredValue {
    wxString column;
    int type = 0;
    int64_t whole = 0;     // SQLITE_INTEGER
    double number = 0;     // SQLITE_FLOAT
    wxString text;         // SQLITE_TEXT
    size_t blobBytes = 0;  // SQLITE_BLOB
};

// A point's row: its position columns and every other column but its name, in the
// query's order.
struct StoredPointRow {
    StoredValue x, y;
    std::vector<StoredValue> attributes;
};

// A set of named points with numeric attributes (the stems), backed by a query whose rows
// are read afresh on every walk.
class PointData {
public:
    // The three column names are kept as pointers: the caller keeps them alive.
    PointData(Dataset* dataset, Query& query, const char* nameColumn, const char* xColumn,
              const char* yColumn, const ProgressMonitor& monitor);

    PointData(const PointData&) = delete;
    PointData& operator=(const PointData&) = delete;

    // Which rows a walk visits: those with a position (x and y not NULL), which are the
    // points that can be drawn or clicked, or every row (to look a point up by name).
    enum class Walk { Placed, All };

    // Walk: firstPoint(); while hasMorePoints() { read; nextPoint(); } end().
    void firstPoint(Walk which = Walk::Placed);
    void nextPoint();
    bool hasMorePoints();
    void end();

    double getPointX();
    double getPointY();
    wxString getPointName();
    // The current point's attribute; -1 marks a missing value and answers 0 (logged).
    double getPointAttribute(wxString name);
    // The current point's attribute as stored, the missing mark (-1) included.
    double getStoredPointAttribute(const wxString& name);

    // The first row of the query whose name is exactly name (case counts), as stored;
    // false when no row has that name.
    bool findStoredRow(const wxString& name, StoredPointRow& row);
    // Whether any row of the query, placed or not, has exactly this name. The names are
    // read once, on the first call.
    bool hasPoint(const wxString& name);

    // The query's column names, in its order.
    std::vector<wxString> getHeaders();

private:
    std::vector<wxString> headerNames;
    Dataset* dataset = nullptr;
    // The query's rows that have a position; the query itself when that cannot be asked.
    Query PlacedQuery() const;

    // Every row's name, once hasPoint has read them.
    std::set<wxString> pointNames;
    bool namesRead = false;

    Query query;
    const char* nameColumn = "";
    const char* xColumn = "";
    const char* yColumn = "";
    Result result;
    Row row;
};

#endif
