#include "model/GridCells.h"

#include <sqlite3.h>

#include "data/Database.h"
#include "data/SqlText.h"
#include "model/SourceRead.h"

std::string RowOrder(Database& database, const char* table, const char* prefix) {
    Statement kind(database, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE");
    if (!kind.Ok()) return "";
    kind.BindText(1, table);
    if (!kind.Step() || std::string(kind.ColumnText(0) ? kind.ColumnText(0) : "") != "table") return "";
    const std::string rowid = FreeRowidName(database.GetHandle(), table);
    if (rowid.empty()) return "";
    Statement probe(database, ("SELECT " + rowid + " FROM " + QuotedIdentifier(table) + " LIMIT 0").c_str());
    return probe.Ok() ? " ORDER BY " + std::string(prefix) + rowid : "";
}

namespace {

// The position of a named column, as SQLite matches names (ASCII case folded); fallback
// when the grid does not name it.
int ColumnNamed(Statement& rows, const char* name, int fallback) {
    for (int i = 0; i < rows.ColumnCount(); ++i)
        if (sqlite3_stricmp(rows.ColumnName(i), name) == 0) return i;
    return fallback;
}

}  // namespace

GridCells::GridCells(Database& database, const std::vector<std::string>& chosen)
    // All columns in one statement: a grid has no more than one statement may give.
    : rows(database, ("SELECT * FROM grid" + RowOrder(database, "grid", "")).c_str()) {
    if (!rows.Ok()) {
        error = rows.ErrorMessage();
        return;
    }
    idColumn = ColumnNamed(rows, "gridcell_id", 0);
    xColumn = ColumnNamed(rows, "x_coord", 1);
    yColumn = ColumnNamed(rows, "y_coord", 2);
    for (int i = 3; i < rows.ColumnCount(); ++i) treeColumns.push_back(rows.ColumnName(i));
    for (const std::string& name : chosen)
        for (size_t i = 0; i < treeColumns.size(); ++i)
            if (treeColumns[i] == name) {
                chosenColumns.push_back(static_cast<int>(i) + 3);
                break;
            }
    ok = true;
}

bool GridCells::Next() {
    if (!rows.Step()) return false;
    total = 0.0;
    drawing = 0;
    const int count = rows.ColumnCount();
    types.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) types[static_cast<size_t>(i)] = rows.ColumnType(i);
    for (int i = 3; i < count; ++i) {
        if (types[static_cast<size_t>(i)] == SQLITE_NULL) continue;
        const double value = rows.ColumnDouble(i);
        total += value;
        if (value > 0.0) ++drawing;
    }
    return true;
}

bool GridCells::HasPosition() const {
    for (int column : {xColumn, yColumn}) {
        const int type = types[static_cast<size_t>(column)];
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
    }
    return true;
}

double GridCells::ChosenValue(size_t i) const {
    const int column = chosenColumns[i];
    return types[static_cast<size_t>(column)] == SQLITE_NULL ? 0.0 : rows.ColumnDouble(column);
}

StoredValue GridCells::Stored(int column) const {
    StoredValue value;
    value.type = types[static_cast<size_t>(column)];
    switch (value.type) {
    case SQLITE_INTEGER: value.integer = rows.ColumnInt(column); break;
    case SQLITE_FLOAT: value.real = rows.ColumnDouble(column); break;
    case SQLITE_NULL: break;
    case SQLITE_BLOB: value.text = rows.ColumnBlob(column); break;
    default: {
        const char* text = rows.ColumnText(column);
        value.text = text ? text : "";
        break;
    }
    }
    return value;
}
