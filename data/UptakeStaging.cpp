#include "data/UptakeStaging.h"

#include <sqlite3.h>

#include "data/Database.h"

namespace {

// Rows between progress reports and cancel checks while tree_uptake is written.
const long long kReportRows = 65536;

int AskCancel(void* check) {
    const UptakeStaging::CancelCheck* cancelled = static_cast<const UptakeStaging::CancelCheck*>(check);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// Stops a long sort when the user cancels; removed again however Finish ends.
class CancelDuringSteps {
public:
    CancelDuringSteps(sqlite3* handle, const UptakeStaging::CancelCheck& cancelled) : handle(handle) {
        if (cancelled) sqlite3_progress_handler(handle, 1 << 16, AskCancel, const_cast<UptakeStaging::CancelCheck*>(&cancelled));
    }
    ~CancelDuringSteps() { sqlite3_progress_handler(handle, 0, nullptr, nullptr); }

private:
    sqlite3* handle;
};

}  // namespace

UptakeStaging::UptakeStaging(Database& database) : database(database) {}

UptakeStaging::~UptakeStaging() = default;

bool UptakeStaging::Fail(const std::string& message, const Statement* statement) {
    if (error.empty()) error = statement ? message + ": " + statement->ErrorMessage() : message;
    return false;
}

bool UptakeStaging::Run(const char* sql) {
    Statement statement(database, sql);
    if (statement.Ok()) statement.Step();
    if (!statement.Ok() || !statement.Done()) return Fail("cannot write the uptake rows", &statement);
    return true;
}

bool UptakeStaging::Begin() {
    // The temporary tables live in their own file, deleted when the connection closes; the
    // page cache bounds what they hold in memory.
    if (!Run("PRAGMA temp.cache_size = -65536") ||
        !Run("CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL)") ||
        !Run("CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree TEXT, uptake REAL)") ||
        !Run("CREATE TEMP TABLE qf_cells (gridcell_id INTEGER PRIMARY KEY, seq INTEGER, x REAL, y REAL, line INTEGER)") ||
        !Run("CREATE TEMP TABLE qf_rows (cell INTEGER, id INTEGER, tree TEXT, uptake REAL)") ||
        !Run("CREATE TEMP TABLE qf_names (name TEXT PRIMARY KEY) WITHOUT ROWID"))
        return false;
    findCell.reset(new Statement(database, "SELECT seq, x, y, line FROM temp.qf_cells WHERE gridcell_id = ?"));
    addCell.reset(new Statement(database, "INSERT INTO temp.qf_cells VALUES (?, ?, ?, ?, ?)"));
    addGrid.reset(new Statement(database, "INSERT INTO main.grid VALUES (?, ?, ?)"));
    addRow.reset(new Statement(database, "INSERT INTO temp.qf_rows VALUES (?, ?, ?, ?)"));
    addName.reset(new Statement(database, "INSERT OR IGNORE INTO temp.qf_names VALUES (?)"));
    for (const Statement* statement : {findCell.get(), addCell.get(), addGrid.get(), addRow.get(), addName.get()})
        if (!statement->Ok()) return Fail("cannot prepare the uptake rows", statement);
    return true;
}

UptakeStaging::CellSeen UptakeStaging::Cell(int64_t id, double x, double y, long long line, Earlier& earlier) {
    if (!haveCurrent || id != currentId) {
        findCell->BindInt(1, id);
        const bool found = findCell->Step();
        if (!found && !findCell->Done()) {
            Fail("cannot look up a cell", findCell.get());
            return CellSeen::Failed;
        }
        if (found) {
            currentSeq = findCell->ColumnInt(0);
            currentX = findCell->ColumnDouble(1);
            currentY = findCell->ColumnDouble(2);
            currentLine = findCell->ColumnInt(3);
        }
        findCell->Reset();
        currentId = id;
        haveCurrent = true;
        if (!found) {
            currentSeq = ++cells;
            currentX = x;
            currentY = y;
            currentLine = line;
            addCell->BindInt(1, id);
            addCell->BindInt(2, currentSeq);
            addCell->BindDouble(3, x);
            addCell->BindDouble(4, y);
            addCell->BindInt(5, line);
            addCell->Step();
            const bool stored = addCell->Done();
            addCell->Reset();
            addGrid->BindInt(1, id);
            addGrid->BindDouble(2, x);
            addGrid->BindDouble(3, y);
            addGrid->Step();
            if (!stored || !addGrid->Done()) {
                Fail("cannot store the cell", stored ? addGrid.get() : addCell.get());
                haveCurrent = false;
                return CellSeen::Failed;
            }
            addGrid->Reset();
            return CellSeen::New;
        }
    }
    earlier.x = currentX;
    earlier.y = currentY;
    earlier.line = currentLine;
    return x == currentX && y == currentY ? CellSeen::Again : CellSeen::Moved;
}

bool UptakeStaging::Uptake(const std::string& tree, double uptake) {
    if (uptake == 0.0) {
        // Only remembered as a name the grid file gives, for pairing the names with the stems.
        if (haveLastName && tree == lastName) return true;
        addName->BindText(1, tree.c_str(), static_cast<int>(tree.size()));
        addName->Step();
        if (!addName->Done()) return Fail("cannot store a tree name", addName.get());
        addName->Reset();
        lastName = tree;
        haveLastName = true;
        return true;
    }
    addRow->BindInt(1, currentSeq);
    addRow->BindInt(2, currentId);
    addRow->BindText(3, tree.c_str(), static_cast<int>(tree.size()));
    addRow->BindDouble(4, uptake);
    addRow->Step();
    if (!addRow->Done()) return Fail("cannot store an uptake row", addRow.get());
    addRow->Reset();
    ++rows;
    return true;
}

bool UptakeStaging::Finish(const ProgressCallback& progress, const CancelCheck& cancelled) {
    // Each stem name with the first stem row that has it: the position its uptake takes.
    if (!Run("CREATE TEMP TABLE qf_stems (name TEXT PRIMARY KEY, pos INTEGER) WITHOUT ROWID") ||
        !Run("INSERT OR IGNORE INTO temp.qf_stems SELECT Tree, rowid FROM main.stem WHERE Tree IS NOT NULL "
             "ORDER BY rowid"))
        return false;
    pairing = Pairing();
    pairing.stems = SingleInteger(database, "SELECT count(*) FROM main.stem");
    const int64_t lastStem = SingleInteger(database, "SELECT coalesce(max(rowid), 0) FROM main.stem");
    stemSeen.assign(static_cast<size_t>(lastStem > 0 ? lastStem : 0) + 1, false);

    if (progress) progress(0.0);
    CancelDuringSteps cancelGuard(database.GetHandle(), cancelled);
    Statement ordered(database,
                      "SELECT r.cell, r.id, r.tree, r.uptake, s.pos FROM temp.qf_rows r "
                      "LEFT JOIN temp.qf_stems s ON s.name = r.tree "
                      "ORDER BY r.cell, s.pos IS NULL, s.pos, r.tree, r.rowid");
    Statement insert(database, "INSERT INTO main.tree_uptake VALUES (?, ?, ?)");
    if (!ordered.Ok() || !insert.Ok()) return Fail("cannot prepare the uptake rows", ordered.Ok() ? &insert : &ordered);
    long long done = 0;
    int64_t previousCell = -1;
    std::string previousTree;
    bool previousRepeated = false;
    while (ordered.Step()) {
        const int64_t cell = ordered.ColumnInt(0);
        const char* text = ordered.ColumnText(2);
        const std::string tree = text ? text : "";
        insert.BindInt(1, ordered.ColumnInt(1));
        insert.BindText(2, tree.c_str(), static_cast<int>(tree.size()));
        insert.BindDouble(3, ordered.ColumnDouble(3));
        insert.Step();
        if (!insert.Done()) return Fail("cannot write the uptake rows", &insert);
        insert.Reset();

        if (ordered.ColumnType(4) != SQLITE_NULL) {
            const int64_t position = ordered.ColumnInt(4);
            if (position >= 0 && static_cast<size_t>(position) < stemSeen.size())
                stemSeen[static_cast<size_t>(position)] = true;
        } else if (!Uptake(tree, 0.0)) {  // a name no stem has: paired up with the rest below
            return false;
        }
        const bool repeated = cell == previousCell && tree == previousTree;
        if (repeated && !previousRepeated && pairing.repeatedPairs++ == 0) {
            pairing.repeatedCell = ordered.ColumnInt(1);
            pairing.repeatedTree = tree;
        }
        previousRepeated = repeated;
        previousCell = cell;
        previousTree = tree;
        if (++done % kReportRows == 0) {
            if (cancelled && cancelled()) return Fail("the import was cancelled");
            if (progress && rows > 0) progress(static_cast<double>(done) / static_cast<double>(rows));
        }
    }
    if (!ordered.Done()) {
        if (ordered.LastCode() == SQLITE_INTERRUPT) return Fail("the import was cancelled");
        return Fail("cannot order the uptake rows", &ordered);
    }
    if (!PairNames()) return false;
    if (progress) progress(1.0);
    return true;
}

bool UptakeStaging::PairNames() {
    Statement names(database,
                    "SELECT n.name, s.pos FROM temp.qf_names n LEFT JOIN temp.qf_stems s ON s.name = n.name");
    if (!names.Ok()) return Fail("cannot pair the tree names", &names);
    while (names.Step()) {
        if (names.ColumnType(1) != SQLITE_NULL) {
            const int64_t position = names.ColumnInt(1);
            if (position >= 0 && static_cast<size_t>(position) < stemSeen.size())
                stemSeen[static_cast<size_t>(position)] = true;
            continue;
        }
        if (pairing.treesAlone++ == 0) pairing.treeExample = names.ColumnText(0) ? names.ColumnText(0) : "";
    }
    if (!names.Done()) return Fail("cannot pair the tree names", &names);
    long long paired = 0;
    for (bool seen : stemSeen) paired += seen ? 1 : 0;
    pairing.treesNamed = paired + pairing.treesAlone;

    Statement stems(database,
                    "SELECT s.Tree, o.pos FROM main.stem s LEFT JOIN temp.qf_stems o ON o.name = s.Tree "
                    "ORDER BY s.rowid");
    if (!stems.Ok()) return Fail("cannot pair the tree names", &stems);
    while (stems.Step()) {
        const int64_t position = stems.ColumnType(1) == SQLITE_NULL ? -1 : stems.ColumnInt(1);
        if (position >= 0 && static_cast<size_t>(position) < stemSeen.size() && stemSeen[static_cast<size_t>(position)])
            continue;
        if (pairing.stemsAlone++ == 0) pairing.stemExample = stems.ColumnText(0) ? stems.ColumnText(0) : "";
    }
    if (!stems.Done()) return Fail("cannot pair the tree names", &stems);
    return true;
}
