/*
 * Writes grid cells and their uptake rows to the tables grid and tree_uptake, each cell's rows
 * together and in the order of the stem table, and finds the names that appear on one side only.
 * Begin comes first, StemsWritten before the first nonzero Uptake, then Cell ahead of the uptakes
 * that belong to it, and Finish last. Rows normally gather in memory and are written when the next
 * new cell starts. If a cell returns later or grows too large, all rows move to a temporary table
 * instead and Finish orders them there. Both ways pass every written row through NoteRow, which
 * feeds the pairing report.
 */
#include "data/UptakeStaging.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "data/Database.h"

namespace {

// Rows between progress reports and cancel checks while tree_uptake is written.
const long long kReportRows = 65536;
// Names whose stem position is kept for the rows that follow.
const size_t kRecentStems = 16384;
// The stem position of a tree no stem has: after every stem.
const int64_t kNoStem = std::numeric_limits<int64_t>::max();

// SQLite calls this during a long statement; a nonzero result makes that statement fail as
// interrupted.
int AskCancel(void* check) {
    const UptakeStaging::CancelCheck* cancelled = static_cast<const UptakeStaging::CancelCheck*>(check);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// Stops a long statement when the user cancels; the connection's own stop watch is back
// however the work ends.
class CancelDuringSteps {
public:
    // A connection has one progress handler, so this one displaces the stop watch until the
    // destructor restores it. SQLite keeps the address of the check, which must therefore outlive
    // this object.
    CancelDuringSteps(Database& database, const UptakeStaging::CancelCheck& cancelled) : database(database) {
        if (cancelled)
            sqlite3_progress_handler(database.GetHandle(), 1 << 16, AskCancel,
                                     const_cast<UptakeStaging::CancelCheck*>(&cancelled));
    }
    ~CancelDuringSteps() { database.RestoreStopWatch(); }

private:
    Database& database;
};

}  // namespace

UptakeStaging::UptakeStaging(Database& database, CancelCheck cancelled, size_t maxCellRows)
    : database(database), cancelled(std::move(cancelled)), maxCellRows(maxCellRows) {}

UptakeStaging::~UptakeStaging() = default;

// Keeps only the first failure, since later ones tend to follow from it. A cancelled statement
// fails like any other, so the cancel check is asked first and its wording replaces SQLite's. The
// result is false in every case, so callers can return it directly.
bool UptakeStaging::Fail(const std::string& message, const Statement* statement) {
    if (error.empty()) {
        if (cancelled && cancelled()) error = "the import was cancelled";
        else error = statement ? message + ": " + statement->ErrorMessage() : message;
    }
    return false;
}

// For SQL that gives no rows: one Step must finish it, so a statement that returns a row counts as
// failed too.
bool UptakeStaging::Run(const char* sql) {
    Statement statement(database, sql);
    if (statement.Ok()) statement.Step();
    if (!statement.Ok() || !statement.Done()) return Fail("cannot write the uptake rows", &statement);
    return true;
}

bool UptakeStaging::Begin() {
    // The temporary tables live in a file of their own, deleted when the connection closes;
    // the page cache bounds what they hold in memory.
    if (!Run("PRAGMA temp.cache_size = -65536") ||
        !Run("CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL)") ||
        !Run("CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree TEXT, uptake REAL)") ||
        !Run("CREATE TEMP TABLE qf_cells (gridcell_id INTEGER PRIMARY KEY, seq INTEGER, x REAL, y REAL, line INTEGER)") ||
        !Run("CREATE TEMP TABLE qf_rows (cell INTEGER, id INTEGER, tree TEXT, uptake REAL)") ||
        !Run("CREATE TEMP TABLE qf_names (name TEXT PRIMARY KEY) WITHOUT ROWID"))
        return false;
    // Prepared only now because SQLite resolves table names when it compiles, so the tables above
    // must already exist.
    findCell.reset(new Statement(database, "SELECT seq, x, y, line FROM temp.qf_cells WHERE gridcell_id = ?"));
    addCell.reset(new Statement(database, "INSERT INTO temp.qf_cells VALUES (?, ?, ?, ?, ?)"));
    addGrid.reset(new Statement(database, "INSERT INTO main.grid VALUES (?, ?, ?)"));
    addRow.reset(new Statement(database, "INSERT INTO temp.qf_rows VALUES (?, ?, ?, ?)"));
    addName.reset(new Statement(database, "INSERT OR IGNORE INTO temp.qf_names VALUES (?)"));
    addUptake.reset(new Statement(database, "INSERT INTO main.tree_uptake VALUES (?, ?, ?)"));
    for (const Statement* statement :
         {findCell.get(), addCell.get(), addGrid.get(), addRow.get(), addName.get(), addUptake.get()})
        if (!statement->Ok()) return Fail("cannot prepare the uptake rows", statement);
    return true;
}

// Needs the finished stem table: the positions are read from it once, and stems added later would
// count as unknown. With a name on stem rows 4 and 9, the ordered INSERT OR IGNORE keeps 4.
bool UptakeStaging::StemsWritten() {
    // Each stem name with the first stem row that has it: the position its uptake takes.
    if (!Run("CREATE TEMP TABLE qf_stems (name TEXT PRIMARY KEY, pos INTEGER) WITHOUT ROWID") ||
        !Run("INSERT OR IGNORE INTO temp.qf_stems SELECT Tree, rowid FROM main.stem WHERE Tree IS NOT NULL "
             "ORDER BY rowid"))
        return false;
    findStem.reset(new Statement(database, "SELECT pos FROM temp.qf_stems WHERE name = ?"));
    if (!findStem->Ok()) return Fail("cannot prepare the uptake rows", findStem.get());
    pairing = Pairing();
    pairing.stems = SingleInteger(database, "SELECT count(*) FROM main.stem");
    const int64_t lastStem = SingleInteger(database, "SELECT coalesce(max(rowid), 0) FROM main.stem");
    // Indexed directly by rowid, hence one slot more than the largest: a last rowid of 3 gives
    // slots 0 to 3.
    stemSeen.assign(static_cast<size_t>(lastStem > 0 ? lastStem : 0) + 1, false);
    return true;
}

bool UptakeStaging::StemPosition(const std::string& tree, int64_t& position) {
    auto known = recentStems.find(tree);
    if (known != recentStems.end()) {
        position = known->second;
        return true;
    }
    // Names without a stem are remembered as well, as kNoStem, so they cost one lookup too while
    // they stay in the cache.
    findStem->BindText(1, tree.c_str(), static_cast<int>(tree.size()));
    const bool found = findStem->Step();
    if (!found && !findStem->Done()) return Fail("cannot look up a stem", findStem.get());
    position = found ? findStem->ColumnInt(0) : kNoStem;
    findStem->Reset();
    // Emptying the whole cache when it is full bounds its memory; a dropped name is simply looked
    // up again.
    if (recentStems.size() >= kRecentStems) recentStems.clear();
    recentStems.emplace(tree, position);
    return true;
}

// Makes the cell current for the Uptake calls that follow. Moved means the id came before with
// other coordinates, compared exactly; earlier then holds the first coordinates and line for the
// caller's message. Only New and an accepted Again change the current cell: Moved, or a return
// that cellsMayReturn forbids, leaves it as it was.
UptakeStaging::CellSeen UptakeStaging::Cell(int64_t id, double x, double y, long long line, Earlier& earlier,
                                            bool cellsMayReturn) {
    if (!haveCurrent || id != currentId) {
        findCell->BindInt(1, id);
        const bool found = findCell->Step();
        if (!found && !findCell->Done()) {
            Fail("cannot look up a cell", findCell.get());
            return CellSeen::Failed;
        }
        // The columns must be read before Reset, which gives up the row.
        const int64_t seq = found ? findCell->ColumnInt(0) : 0;
        earlier.x = found ? findCell->ColumnDouble(1) : 0;
        earlier.y = found ? findCell->ColumnDouble(2) : 0;
        earlier.line = found ? findCell->ColumnInt(3) : 0;
        findCell->Reset();
        if (found) {
            const CellSeen seen = x == earlier.x && y == earlier.y ? CellSeen::Again : CellSeen::Moved;
            if (seen == CellSeen::Moved || !cellsMayReturn) return seen;
            // The rows of this cell are no longer together: order them all at the end.
            if (!staged && !StartStaging()) return CellSeen::Failed;
            // Only after StartStaging, which still writes the pending rows under the previous
            // currentId.
            currentId = id;
            haveCurrent = true;
            currentSeq = seq;
            currentX = earlier.x;
            currentY = earlier.y;
            currentLine = earlier.line;
            return seen;
        }
        // The pending rows belong to the cell before, so they go out before currentId changes.
        if (!staged && !FlushCell()) return CellSeen::Failed;
        currentId = id;
        // Numbers start at 1 and follow first appearance, so cells arriving as 7, 3, 7 are written
        // as 7, 3 whatever their ids.
        currentSeq = ++cells;
        currentX = x;
        currentY = y;
        currentLine = line;
        haveCurrent = true;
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
            // Otherwise the next row with this id would take the short way below, as if the cell
            // had been stored.
            haveCurrent = false;
            return CellSeen::Failed;
        }
        addGrid->Reset();
        return CellSeen::New;
    }
    earlier.x = currentX;
    earlier.y = currentY;
    earlier.line = currentLine;
    return x == currentX && y == currentY ? CellSeen::Again : CellSeen::Moved;
}

bool UptakeStaging::NoteName(const std::string& tree) {
    // Saves an insert for runs of one name; the table itself ignores duplicates.
    if (haveLastName && tree == lastName) return true;
    addName->BindText(1, tree.c_str(), static_cast<int>(tree.size()));
    addName->Step();
    if (!addName->Done()) return Fail("cannot store a tree name", addName.get());
    addName->Reset();
    lastName = tree;
    haveLastName = true;
    return true;
}

bool UptakeStaging::Uptake(const std::string& tree, double uptake) {
    // A row of 0 only names a tree the grid file gives, for pairing the names with the stems.
    if (uptake == 0.0) return NoteName(tree);
    ++rows;
    if (staged) return StageRow(currentSeq, currentId, tree, uptake);
    // A cell of very many rows is ordered on disk like scattered cells, not in memory.
    if (pending.size() >= maxCellRows) {
        // The current cell stays the same. With a limit of 3, the fourth row flushes the first
        // three, moves them to the temporary table and then joins them there.
        if (!StartStaging()) return false;
        return StageRow(currentSeq, currentId, tree, uptake);
    }
    int64_t position = kNoStem;
    if (!StemPosition(tree, position)) return false;
    pending.push_back(Pending{position, tree, uptake, pending.size()});
    return true;
}

bool UptakeStaging::StageRow(int64_t cellSeq, int64_t id, const std::string& tree, double uptake) {
    addRow->BindInt(1, cellSeq);
    addRow->BindInt(2, id);
    addRow->BindText(3, tree.c_str(), static_cast<int>(tree.size()));
    addRow->BindDouble(4, uptake);
    addRow->Step();
    if (!addRow->Done()) return Fail("cannot store an uptake row", addRow.get());
    addRow->Reset();
    return true;
}

// Must see the rows in their final order, because it finds repeats by comparing neighbours. A tree
// on three rows of one cell counts as one repeated pair: the second row counts it, and
// previousRepeated holds back the third. The first such pair is kept as the example.
bool UptakeStaging::NoteRow(int64_t cellSeq, int64_t id, const std::string& tree, int64_t stemPosition) {
    if (stemPosition != kNoStem) {
        if (stemPosition >= 0 && static_cast<size_t>(stemPosition) < stemSeen.size())
            stemSeen[static_cast<size_t>(stemPosition)] = true;
    } else if (!NoteName(tree)) {  // a name no stem has: paired with the rest at the end
        return false;
    }
    const bool repeated = cellSeq == previousCell && tree == previousTree;
    if (repeated && !previousRepeated && pairing.repeatedPairs++ == 0) {
        pairing.repeatedCell = id;
        pairing.repeatedTree = tree;
    }
    previousRepeated = repeated;
    previousCell = cellSeq;
    previousTree = tree;
    return true;
}

bool UptakeStaging::FlushCell() {
    if (pending.empty()) return true;
    // The same order as the query in Finish: stems by position, then names without a stem
    // alphabetically, equal names by arrival. Stem positions 5, none, 2, 2 become 2, 2, 5, none,
    // with the two 2s as they came.
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        if (a.stem != b.stem) return a.stem < b.stem;
        if (a.stem == kNoStem && a.tree != b.tree) return a.tree < b.tree;
        return a.arrival < b.arrival;
    });
    for (const Pending& row : pending) {
        addUptake->BindInt(1, currentId);
        addUptake->BindText(2, row.tree.c_str(), static_cast<int>(row.tree.size()));
        addUptake->BindDouble(3, row.uptake);
        addUptake->Step();
        if (!addUptake->Done()) return Fail("cannot write the uptake rows", addUptake.get());
        addUptake->Reset();
        if (!NoteRow(currentSeq, currentId, row.tree, row.stem)) return false;
    }
    pending.clear();
    return true;
}

// Switches to ordering on disk, for good. Rows already written go back to the temporary table with
// their cell's sequence number, in rowid order so that repeated trees keep their arrival order.
bool UptakeStaging::StartStaging() {
    if (!FlushCell()) return false;
    CancelDuringSteps cancelGuard(database, cancelled);
    if (!Run("INSERT INTO temp.qf_rows SELECT c.seq, u.gridcell_id, u.Tree, u.uptake FROM main.tree_uptake u "
             "JOIN temp.qf_cells c ON c.gridcell_id = u.gridcell_id ORDER BY u.rowid") ||
        !Run("DELETE FROM main.tree_uptake"))
        return false;
    // What the rows written so far told is told again by the final ordering.
    staged = true;
    std::fill(stemSeen.begin(), stemSeen.end(), false);
    pairing.repeatedPairs = 0;
    // No cell has the number -1, so the first row of the final ordering cannot pass for a repeat.
    previousCell = -1;
    previousRepeated = false;
    return true;
}

bool UptakeStaging::Finish(const ProgressCallback& progress) {
    if (!staged) {
        if (!FlushCell() || !PairNames()) return false;
        return true;
    }
    if (progress) progress(0.0);
    CancelDuringSteps cancelGuard(database, cancelled);
    // Sorting on "s.pos IS NULL" first puts trees without a stem last; SQLite would otherwise sort
    // NULL ahead of every position.
    Statement ordered(database,
                      "SELECT r.cell, r.id, r.tree, r.uptake, s.pos FROM temp.qf_rows r "
                      "LEFT JOIN temp.qf_stems s ON s.name = r.tree "
                      "ORDER BY r.cell, s.pos IS NULL, s.pos, r.tree, r.rowid");
    if (!ordered.Ok()) return Fail("cannot prepare the uptake rows", &ordered);
    long long done = 0;
    while (ordered.Step()) {
        const int64_t id = ordered.ColumnInt(1);
        const std::string tree = ordered.ColumnText(2);
        addUptake->BindInt(1, id);
        addUptake->BindText(2, tree.c_str(), static_cast<int>(tree.size()));
        addUptake->BindDouble(3, ordered.ColumnDouble(3));
        addUptake->Step();
        if (!addUptake->Done()) return Fail("cannot write the uptake rows", addUptake.get());
        addUptake->Reset();
        const int64_t position = ordered.ColumnType(4) == SQLITE_NULL ? kNoStem : ordered.ColumnInt(4);
        if (!NoteRow(ordered.ColumnInt(0), id, tree, position)) return false;
        if (++done % kReportRows == 0) {
            if (cancelled && cancelled()) return Fail("the import was cancelled");
            if (progress && rows > 0) progress(static_cast<double>(done) / static_cast<double>(rows));
        }
    }
    if (!ordered.Done()) return Fail("cannot order the uptake rows", &ordered);
    if (!PairNames()) return false;
    if (progress) progress(1.0);
    return true;
}

// Runs after all rows are written. qf_names holds the names NoteRow could not match and those
// given only with an uptake of 0, which may still have a stem and mark it here.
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
        if (pairing.treesAlone++ == 0) pairing.treeExample = names.ColumnText(0);
    }
    if (!names.Done()) return Fail("cannot pair the tree names", &names);
    long long paired = 0;
    for (bool seen : stemSeen) paired += seen ? 1 : 0;
    // Each name with a stem marks one slot, that of its first stem row, so the marks count
    // distinct names.
    pairing.treesNamed = paired + pairing.treesAlone;

    Statement stems(database,
                    "SELECT s.Tree, o.pos FROM main.stem s LEFT JOIN temp.qf_stems o ON o.name = s.Tree "
                    "ORDER BY s.rowid");
    if (!stems.Ok()) return Fail("cannot pair the tree names", &stems);
    while (stems.Step()) {
        // Stem rows sharing a name share the position of the first, so they are all paired or all
        // counted as alone.
        const int64_t position = stems.ColumnType(1) == SQLITE_NULL ? -1 : stems.ColumnInt(1);
        if (position >= 0 && static_cast<size_t>(position) < stemSeen.size() && stemSeen[static_cast<size_t>(position)])
            continue;
        if (pairing.stemsAlone++ == 0) pairing.stemExample = stems.ColumnText(0);
    }
    if (!stems.Done()) return Fail("cannot pair the tree names", &stems);
    return true;
}
