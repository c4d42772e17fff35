/*
 * Walks the grid one cell at a time for the exports. A constructor prepares a single statement,
 * through Prepare or, for the long layout, from the select in LongCells, whose sums SumLongCells
 * has to fill beforehand if totals are wanted. Next steps that statement and keeps pointers to the
 * row's values with their types; the accessors read these, so what they give belongs to the
 * current row and must be taken before Next is called again.
 */
#include "model/GridCells.h"

#include <sqlite3.h>

#include "data/Database.h"
#include "data/SqlText.h"
#include "data/Statement.h"
#include "model/SourceRead.h"
#include "model/UptakeSource.h"

std::string RowOrder(Database& database, const char* table, const char* prefix) {
    Statement kind(database, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE");
    if (!kind.Ok()) return "";
    kind.BindText(1, table);
    if (!kind.Step() || std::string(kind.ColumnText(0) ? kind.ColumnText(0) : "") != "table") return "";
    const std::string rowid = FreeRowidName(database.GetHandle(), table);
    if (rowid.empty()) return "";
    // Only prepared, not stepped: a table WITHOUT ROWID has no such column, so preparing fails and
    // the order stays empty.
    Statement probe(database, ("SELECT " + rowid + " FROM " + QuotedIdentifier(table) + " LIMIT 0").c_str());
    // Prefix "g." and the name rowid give " ORDER BY g.rowid". GridExport::Run cuts off the first
    // 10 characters to get the bare name, so the text before the prefix must keep that length.
    return probe.Ok() ? " ORDER BY " + std::string(prefix) + rowid : "";
}

namespace {

// The position of a named column, as SQLite matches names (ASCII case folded); fallback
// when the grid does not name it.
int ColumnNamed(sqlite3_stmt* rows, const char* name, int fallback) {
    for (int i = 0; i < sqlite3_column_count(rows); ++i)
        if (sqlite3_stricmp(sqlite3_column_name(rows, i), name) == 0) return i;
    return fallback;
}

}  // namespace

GridCells::GridCells(Database& database, const std::vector<std::string>& chosen) { Prepare(database, chosen, ""); }

GridCells::GridCells(Database& database, const std::vector<std::string>& chosen, bool upper, int64_t middle) {
    const std::string rowid = FreeRowidName(database.GetHandle(), "grid");
    // Leaves rows null, so Ok() is false and ReadInHalves falls back to reading the grid whole.
    if (RowOrder(database, "grid", "").empty() || rowid.empty()) return;
    // The halves meet without overlap: with middle 50, row 50 belongs to the lower half and row 51
    // to the upper.
    Prepare(database, chosen, " WHERE " + rowid + (upper ? " > " : " <= ") + std::to_string(middle));
    if (!own && rows) {
        sqlite3_finalize(rows);
        rows = nullptr;
    }
}

GridCells::GridCells(Database& database, std::shared_ptr<const LongCells> cells) : longCells(std::move(cells)) {
    sqlite3* handle = database.GetHandle();
    // The parameter was moved from, so the body uses longCells. The id and coordinate columns keep
    // their defaults 0, 1 and 2, which is where the select puts them.
    if (sqlite3_prepare_v2(handle, longCells->select.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(handle);
        sqlite3_finalize(rows);
        rows = nullptr;
        return;
    }
    treeColumns = longCells->trees;
    const int count = sqlite3_column_count(rows);
    for (int i = 3; i < count; ++i) chosenColumns.push_back(i);
    values.assign(static_cast<size_t>(count), nullptr);
    types.assign(static_cast<size_t>(count), SQLITE_NULL);
}

bool SumLongCells(Database& database, const UptakeSource& source, LongCells& cells) {
    // The rows come cell by cell in the grid's order, a cell's trees in the order of their
    // first row (the wide columns' order), so the sums add up as the wide columns do. A cell
    // key met again after another (two grid rows of one id) was summed already.
    bool have = false;
    int64_t current = 0;
    // Points into the map's own entry. Growing an unordered_map does not move its elements, so the
    // pointer stays good while other keys are added.
    std::pair<double, int>* sum = nullptr;
    bool again = false;
    return source.VisitLongRows(database, [&](Statement& row, const std::string&, int valueColumn) {
        int64_t key = 0;
        const char* text = row.ColumnType(0) == SQLITE_TEXT ? row.ColumnText(0) : nullptr;
        if (!CellKeyOf(row.ColumnType(0), row.ColumnType(0) == SQLITE_INTEGER ? row.ColumnInt(0) : 0,
                       row.ColumnDouble(0), text, key))
            return true;
        if (!have || key != current) {
            have = true;
            current = key;
            auto found = cells.sums.try_emplace(key, 0.0, 0);
            // For keys 7, 7, 9, 7 the last row opens a new run, but its key already has an entry,
            // so it is skipped and cell 7 is not counted twice.
            again = !found.second;
            sum = &found.first->second;
        }
        if (again) return true;
        const double value = row.ColumnType(valueColumn) == SQLITE_NULL ? 0.0 : row.ColumnDouble(valueColumn);
        sum->first += value;
        // A negative value lowers the total without counting as a tree drawing.
        if (value > 0.0) ++sum->second;
        return true;
    });
}

void GridCells::Prepare(Database& database, const std::vector<std::string>& chosen, const std::string& half) {
    // All columns in one statement: a grid has no more than one statement may give.
    const std::string sql = "SELECT * FROM main.grid" + half + RowOrder(database, "grid", "");
    sqlite3* handle = database.GetHandle();
    // The database's own connection may hold tables of its own (temp) that could stand in
    // for the grid; a fresh one sees only the file's.
    bool shadowed = true;
    {
        Statement shadow(database, "SELECT 1 FROM temp.sqlite_master WHERE name = 'grid' COLLATE NOCASE");
        // A check that fails counts as shadowed too, which leads to the database's own connection.
        shadowed = !shadow.Ok() || shadow.Step() || !shadow.Done();
    }
    // Inside an open transaction a second connection would not see the changes still uncommitted
    // on this one.
    if (!shadowed && sqlite3_get_autocommit(handle)) {
        own = std::make_unique<ReadOnlyConnection>(database, true);
        if (own->Ok() && sqlite3_prepare_v2(own->GetHandle(), sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
            sqlite3_finalize(rows);
            rows = nullptr;
        }
        if (!rows) own.reset();
    }
    // The fallback below selects the whole grid without the half's condition, so a half has to
    // give up here or its reader would also deliver the other half's cells.
    if (!half.empty() && !rows) return;
    if (!rows && sqlite3_prepare_v2(handle, ("SELECT * FROM grid" + RowOrder(database, "grid", "")).c_str(), -1,
                                    &rows, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(handle);
        sqlite3_finalize(rows);
        rows = nullptr;
        return;
    }
    idColumn = ColumnNamed(rows, "gridcell_id", 0);
    xColumn = ColumnNamed(rows, "x_coord", 1);
    yColumn = ColumnNamed(rows, "y_coord", 2);
    const int count = sqlite3_column_count(rows);
    // Tree columns are counted from the fourth column on, even when the id or a coordinate was
    // found by name elsewhere.
    for (int i = 3; i < count; ++i) treeColumns.push_back(sqlite3_column_name(rows, i));
    for (const std::string& name : chosen)
        for (size_t i = 0; i < treeColumns.size(); ++i)
            if (treeColumns[i] == name) {
                // Keeps the caller's order: with tree columns A, B, C, choosing C and A gives
                // columns 5 and 3. A name the grid lacks is passed over, so ChosenCount() can be
                // smaller than the list.
                chosenColumns.push_back(static_cast<int>(i) + 3);
                break;
            }
    values.assign(static_cast<size_t>(count), nullptr);
    types.assign(static_cast<size_t>(count), SQLITE_NULL);
}

// Runs before the members are destroyed, so the statement is gone before the connection in own
// that it may belong to.
GridCells::~GridCells() { sqlite3_finalize(rows); }

std::string GridCells::Error() const {
    if (!error.empty() || !rows) return error;
    // Asks the connection the statement was prepared on, which may be own and not the database's.
    return sqlite3_errmsg(sqlite3_db_handle(rows));
}

bool GridCells::Next() {
    // Once this has returned false it should not be called again: SQLite restarts a finished
    // statement on the next step, and the cells would come a second time.
    lastStep = sqlite3_step(rows);
    if (lastStep != SQLITE_ROW) return false;
    total = 0.0;
    drawing = 0;
    const size_t count = values.size();
    // The connection is this thread's alone, or serialised: its values are read as they are.
    for (size_t i = 0; i < count; ++i) {
        values[i] = sqlite3_column_value(rows, static_cast<int>(i));
        types[i] = sqlite3_value_type(values[i]);
    }
    if (longCells) {
        sqlite3_value* id = values[static_cast<size_t>(idColumn)];
        const int type = types[static_cast<size_t>(idColumn)];
        const char* text = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(id)) : nullptr;
        int64_t key = 0;
        const int64_t integer = type == SQLITE_INTEGER ? sqlite3_value_int64(id) : 0;
        const double real = type == SQLITE_FLOAT ? sqlite3_value_double(id) : 0.0;
        if (CellKeyOf(type, integer, real, text, key)) {
            // Grid rows that share an id each get that id's full sum. A cell without an entry
            // keeps total 0 and no trees drawing, as does every cell when the sums were not
            // filled.
            const auto found = longCells->sums.find(key);
            if (found != longCells->sums.end()) {
                total = found->second.first;
                drawing = found->second.second;
            }
        }
        return true;
    }
    for (size_t i = 3; i < count; ++i) {
        // Stored values 2.5, NULL, -1 and 0 give a total of 1.5 and one tree drawing.
        if (types[i] == SQLITE_NULL) continue;
        const double value = sqlite3_value_double(values[i]);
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

double GridCells::Number(int column) const {
    const size_t i = static_cast<size_t>(column);
    return types[i] == SQLITE_NULL ? 0.0 : sqlite3_value_double(values[i]);
}

CellValue GridCells::Stored(int column) const {
    const size_t i = static_cast<size_t>(column);
    CellValue value;
    value.type = types[i];
    switch (value.type) {
    case SQLITE_INTEGER: value.integer = sqlite3_value_int64(values[i]); break;
    case SQLITE_FLOAT: value.real = sqlite3_value_double(values[i]); break;
    case SQLITE_NULL: break;
    default: {
        // Text, or a blob's bytes.
        const void* bytes = value.type == SQLITE_BLOB ? sqlite3_value_blob(values[i]) : sqlite3_value_text(values[i]);
        // Asked for after the text or blob call, because a conversion to text can change the
        // number of bytes.
        const int length = sqlite3_value_bytes(values[i]);
        // An empty text or blob leaves the string empty but keeps its type, which tells it from
        // NULL.
        if (bytes && length > 0) value.text.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
        break;
    }
    }
    return value;
}
