#include "model/Pointdata.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <iterator>

#include "data/SqlText.h"
#include "support/Log.h"
#include "support/ShortText.h"

PointData::PointData(int) {}

PointData::PointData(Dataset* dataset, Query& query, const char* nameColumn, const char* xColumn,
                     const char* yColumn, const ProgressMonitor& monitor)
    : dataset(dataset), query(query), nameColumn(nameColumn), xColumn(xColumn), yColumn(yColumn) {
    ProgressMonitor progress(monitor);
    progress.SetTarget(5);
    progress.SetProgress(0);
    const Query placed = PlacedQuery();
    const char* text = placed.GetQuery();
    struct Extent {
        const char* format;
        const char* column;
        double* target;
    } extents[] = {
        {"%s ORDER BY %s ASC LIMIT 1", xColumn, &xMinimum},
        {"%s ORDER BY %s DESC LIMIT 1", xColumn, &xMaximum},
        {"%s ORDER BY %s ASC LIMIT 1", yColumn, &yMinimum},
        {"%s ORDER BY %s DESC LIMIT 1", yColumn, &yMaximum},
    };
    for (const Extent& extent : extents) {
        // The first row of the ordered query is all that is read: one row asked for keeps
        // the sort to a pass and spares the row count, which at census size (10^5 stems)
        // sorted every stem again.
        Result ordered = dataset->RunQuery(Query(extent.format, text, extent.column));
        if (ordered.HasMore()) *extent.target = ordered.Next().GetFloat(extent.column);
        ordered.Delete();
        progress.IncProgress(1);
    }
    Result all = dataset->RunQuery(query);
    // The points are the rows with a position (the same rows when the query is walked as it is).
    count = placed.GetQuery() == query.GetQuery() ? all.NumRows() : dataset->RunQuery(placed).NumRows();
    for (const Column& column : all.GetColumns()) headerNames.push_back(wxString::FromUTF8(column.name));
    all.Delete();
    progress.IncProgress(1);
}

void PointData::firstPoint(Walk which) {
    if (!dataset) {
        // An in-memory set has nothing to walk.
        row = Row();
        return;
    }
    result = dataset->RunQuery(which == Walk::Placed ? PlacedQuery() : query);
    result.Begin();
    // Loads the first row at once, since hasMorePoints asks about the current row and not about
    // what is left in the result.
    nextPoint();
}

Query PointData::PlacedQuery() const {
    // A row without a position would read as (0, 0): drawn there, and stretching the extents.
    Query placed("SELECT * FROM (%s) WHERE %s IS NOT NULL AND %s IS NOT NULL", query.GetQuery(),
                 QuotedIdentifier(xColumn).c_str(), QuotedIdentifier(yColumn).c_str());
    // A text that cannot be wrapped (a trailing semicolon, say) is walked as it is.
    return Statement(*dataset->GetDatabase(), placed.GetQuery()).Ok() ? placed : query;
}

// An empty row marks the end. After two rows, the third call stores one and hasMorePoints turns
// false.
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

void PointData::headers(std::vector<wxString> names) { headerNames = std::move(names); }
std::vector<wxString> PointData::getHeaders() { return headerNames; }
wxString PointData::getName() { return wxString("Default Point Data"); }
void PointData::printPoints() {}

// True when either (xA, yA) or (xB, yB) lies within the extents, edges included. In an empty set
// nothing does, as the minimum of 100000 exceeds the maximum of -100000.
bool PointData::insideBoundingBox(double xA, double xB, double yA, double yB) {
    const bool firstInside = xA >= xMinimum && xA <= xMaximum && yA >= yMinimum && yA <= yMaximum;
    const bool secondInside = xB >= xMinimum && xB <= xMaximum && yB >= yMinimum && yB <= yMaximum;
    return firstInside || secondInside;
}

void PointData::addPoint(wxString name, double x, double y, const std::vector<double>& values) {
    datapoint point{x, y, name, {}};
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == -1.0) continue;
        // A value without a header has no name to be stored under.
        if (i + 3 >= headerNames.size()) break;
        // The first three headers take no value. With five headers and four values, values 0 and 1
        // go under headers 3 and 4, and the loop stops at i = 2.
        point.attributes[headerNames[i + 3]] = values[i];
    }
    xMinimum = std::min(x, xMinimum);
    xMaximum = std::max(x, xMaximum);
    yMinimum = std::min(y, yMinimum);
    yMaximum = std::max(y, yMaximum);
    ++count;
    points.push_back(point);
}

// The index stays put, so the following point moves into its place. The extents are not narrowed.
void PointData::removeCurrentPoint() {
    if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= points.size()) return;
    points.erase(std::next(points.begin(), currentIndex));
    --count;
}
