#include "model/Pointdata.h"

#include <sqlite3.h>
#include <strings.h>

#include "data/SqlText.h"
#include "support/Log.h"
#include "support/ShortText.h"

PointData::PointData(Dataset* dataset, Query& query, const char* nameColumn, const char* xColumn,
                     const char* yColumn, const ProgressMonitor& monitor)
    : dataset(dataset), query(query), nameColumn(nameColumn), xColumn(xColumn), yColumn(yColumn) {
    ProgressMonitor progress(monitor);
    progress.SetTarget(1);
    progress.SetProgress(0);
    Result all = dataset->RunQuery(query);
    for (const Column& column : all.GetColumns()) headerNames.push_back(wxString::FromUTF8(column.name));
    all.Delete();
    progress.IncProgress(1);
}

void PointData::firstPoint(Walk which) {
    result = dataset->RunQuery(which == Walk::Placed ? PlacedQuery() : query);
    result.Begin();
    nextPoint();
}

Query PointData::PlacedQuery() const {
    // A row without a position would read as (0, 0) and be drawn there.
    Query placed("SELECT * FROM (%s) WHERE %s IS NOT NULL AND %s IS NOT NULL", query.GetQuery(),
                 QuotedIdentifier(xColumn).c_str(), QuotedIdentifier(yColumn).c_str());
    // A text that cannot be wrapped (a trailing semicolon, say) is walked as it is.
    return Statement(*dataset->GetDatabase(), placed.GetQuery()).Ok() ? placed : query;
}

void PointData::nextPoint() { row = result.HasMore() ? result.Next() : Row(); }

bool PointData::hasMorePoints() { return row.NumColumns() > 0; }

void PointData::end() { result.Delete(); }

double PointData::getPointX() { return row.GetFloat(xColumn); }
double PointData::getPointY() { return row.GetFloat(yColumn); }
wxString PointData::getPointName() { return wxString::FromUTF8(row.GetText(nameColumn)); }

double PointData::getPointAttribute(wxString name) {
    const double value = getStoredPointAttribute(name);
    if (value == -1.0) {
        Logf(LOG_CONSOLE, "%s not found! returning 0", ShortUtf8(name).c_str());
        return 0.0;
    }
    return value;
}

double PointData::getStoredPointAttribute(const wxString& name) {
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return row.GetFloat(utf8.data());
}

namespace {

StoredValue StoredColumn(const Statement& row, int column) {
    StoredValue value;
    value.column = wxString::FromUTF8(row.ColumnName(column));
    value.type = row.ColumnType(column);
    switch (value.type) {
    case SQLITE_INTEGER:
        value.whole = row.ColumnInt(column);
        break;
    case SQLITE_FLOAT:
        value.number = row.ColumnDouble(column);
        break;
    case SQLITE_TEXT:
        value.text = wxString::FromUTF8(row.ColumnText(column));
        break;
    case SQLITE_BLOB:
        value.blobBytes = row.ColumnBlob(column).size();
        break;
    default:
        break;
    }
    return value;
}

// The result column of that name (SQL names ignore ASCII case), or -1.
int ColumnNamed(const Statement& row, const char* name) {
    for (int i = 0; i < row.ColumnCount(); ++i)
        if (strcasecmp(row.ColumnName(i), name) == 0) return i;
    return -1;
}

}  // namespace

bool PointData::findStoredRow(const wxString& name, StoredPointRow& found) {
    if (!dataset || !dataset->GetDatabase()) return false;
    // The whole query is walked and its names compared here, as the walks compare them:
    // an SQL comparison would follow the column's affinity and collation instead.
    Statement rows(*dataset->GetDatabase(), query.GetQuery());
    if (!rows.Ok()) {
        rows.LogFailure();
        return false;
    }
    const int nameAt = ColumnNamed(rows, nameColumn);
    const int xAt = ColumnNamed(rows, xColumn), yAt = ColumnNamed(rows, yColumn);
    if (nameAt < 0) return false;
    while (rows.Step()) {
        if (wxString::FromUTF8(rows.ColumnText(nameAt)) != name) continue;
        found = StoredPointRow();
        if (xAt >= 0) found.x = StoredColumn(rows, xAt);
        if (yAt >= 0) found.y = StoredColumn(rows, yAt);
        for (int i = 0; i < rows.ColumnCount(); ++i)
            if (i != nameAt && i != xAt && i != yAt) found.attributes.push_back(StoredColumn(rows, i));
        return true;
    }
    if (!rows.Done()) rows.LogFailure();
    return false;
}

bool PointData::hasPoint(const wxString& name) {
    if (!namesRead) {
        namesRead = true;
        for (firstPoint(Walk::All); hasMorePoints(); nextPoint()) pointNames.insert(getPointName());
        end();
    }
    return pointNames.count(name) != 0;
}

std::vector<wxString> PointData::getHeaders() { return headerNames; }
