#include "model/UptakeSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <future>
#include <optional>
#include <set>

#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "model/SourceRead.h"
#include "support/Log.h"
#include "support/Utf8.h"

const char* const kLongPlotSource = "SELECT gridcell_id, x_coord, y_coord FROM grid";
const char* const kUptakeRowsTable = "tree_uptake";
const char* const kUptakeRowsIndexName = "by_tree";

namespace {

// The most grid rows a tree's faster read names one by one.
const size_t kListedRows = 100000;

// A name in UTF-8 with every character kept (a NUL, which SQL text cannot hold, becomes
// '_'), quoted with its quote characters doubled.
std::string QuotedName(const wxString& name, char quote) {
    std::string text = Utf8(name);
    for (char& c : text)
        if (c == '\0') c = '_';
    return quote + QuoteDoubled(text.c_str(), quote) + quote;
}

std::string QuotedText(const std::string& text, char quote) {
    std::string kept = text;
    for (char& c : kept)
        if (c == '\0') c = '_';
    return quote + QuoteDoubled(kept.c_str(), quote) + quote;
}

// The grid's rowids by the key of each row's gridcell_id, sorted by key.
struct CellRowids {
    std::string rowidName;  // "" when they could not be read
    std::vector<std::pair<int64_t, int64_t>> rowOfKey;
};

// The names of the rows above '' (from, with from included when not ""; below to, when
// not "") that no stem has, in the SQL index's order: one statement steps from name to name inside SQLite,
// each step a seek for the least name above the last (a name keeps its storage class from
// step to step). Nothing when the walk failed.
std::optional<std::vector<std::string>> WalkRowTrees(sqlite3* handle, const std::set<std::string>& stems,
                                                     const std::string& from = "", const std::string& to = "") {
    const std::string below = to.empty() ? "" : " AND qf_walk.name < ?2";
    Statement walk(handle, ("WITH RECURSIVE qf_walk(name) AS (SELECT (SELECT Tree FROM tree_uptake WHERE Tree " +
                            std::string(from.empty() ? ">" : ">=") +
                            " ?1 ORDER BY Tree LIMIT 1) UNION ALL SELECT (SELECT Tree FROM tree_uptake WHERE Tree > "
                            "qf_walk.name ORDER BY Tree LIMIT 1) FROM qf_walk WHERE qf_walk.name IS NOT NULL" +
                            below + ") SELECT name FROM qf_walk WHERE name IS NOT NULL" + below)
                               .c_str());
    if (!walk.Ok()) return std::nullopt;
    walk.BindText(1, from.c_str(), static_cast<int>(from.size()));
    if (!to.empty()) walk.BindText(2, to.c_str(), static_cast<int>(to.size()));
    std::vector<std::string> names;
    while (walk.Step())
        if (const char* name = walk.ColumnText(0))
            if (!stems.count(name)) names.push_back(name);
    if (!walk.Done()) return std::nullopt;
    return names;
}

using WalkPart = std::future<std::optional<std::vector<std::string>>>;

// Starts the same walk in parts, each on a read-only connection and a thread of its own: a
// seek per tree is most of a reopen at census size. The parts are split at stem names, which
// mark where the index's names lie when it orders texts by their bytes (BINARY, as
// std::string compares); under any other collation the walk is one part. No parts when a
// connection could not be opened.
std::vector<WalkPart> StartRowTreesWalk(Database& database, const std::shared_ptr<const std::set<std::string>>& stems) {
    const size_t kParts = 4;
    Statement collation(database, ("SELECT coll FROM pragma_index_xinfo(" +
                                   QuotedText(Dataset::IndexTableName(kUptakeRowsTable, kUptakeRowsIndexName), '\'') +
                                   ") WHERE seqno = 0").c_str());
    const bool bytes = collation.Ok() && collation.Step() && collation.ColumnText(0) &&
                       std::string(collation.ColumnText(0)) == "BINARY";
    std::vector<std::string> bounds{""};
    if (bytes && stems->size() >= 1000) {
        size_t k = 0;
        for (const std::string& stem : *stems) {
            if (k > 0 && k % (stems->size() / kParts) == 0 && bounds.size() < kParts && !stem.empty())
                bounds.push_back(stem);
            ++k;
        }
    }
    bounds.push_back("");
    std::vector<std::shared_ptr<ReadOnlyConnection>> connections;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        connections.push_back(std::make_shared<ReadOnlyConnection>(database, true));
        if (!connections.back()->Ok()) return {};
        // A failure there is the caller's to handle.
        ForgetFaults(connections.back()->GetHandle());
    }
    std::vector<WalkPart> parts;
    for (size_t i = 0; i < connections.size(); ++i)
        parts.push_back(std::async(std::launch::async, [connection = connections[i], stems, from = bounds[i],
                                                        to = bounds[i + 1]] {
            return WalkRowTrees(connection->GetHandle(), *stems, from, to);
        }));
    return parts;
}

CellRowids ReadCellRowids(sqlite3* handle) {
    CellRowids read;
    const std::string rowid = FreeRowidName(handle, "grid");
    if (rowid.empty()) return read;
    Statement rows(handle, ("SELECT " + rowid + ", gridcell_id FROM grid").c_str());
    while (rows.Ok() && rows.Step()) {
        int64_t key;
        const char* spelled = rows.ColumnType(1) == SQLITE_TEXT ? rows.ColumnText(1) : nullptr;
        if (CellKeyOf(rows.ColumnType(1), rows.ColumnInt(1), rows.ColumnDouble(1), spelled, key))
            read.rowOfKey.emplace_back(key, rows.ColumnInt(0));
    }
    if (!rows.Ok() || !rows.Done()) return CellRowids();
    std::sort(read.rowOfKey.begin(), read.rowOfKey.end());
    read.rowidName = rowid;
    return read;
}

class WideUptake : public UptakeSource {
public:
    explicit WideUptake(std::vector<wxString> names) : names(std::move(names)) {}

    const char* PlotSource() const override { return PlotSourceOf(UptakeLayout::Wide); }
    const std::vector<wxString>& TreeNames() const override { return names; }
    std::string TreeSource(const wxString& name) const override {
        const std::string column = QuotedName(name, '`');
        return "SELECT gridcell_id, x_coord, y_coord, " + column + " FROM grid WHERE " + column + " != 0";
    }
    // The stems' rows reader (TreeRowsReadAhead) finds a tree's rows of the wide grid.
    std::string TreeRows(Dataset&, const wxString&) override { return ""; }
    bool HasOwnTreeRowsRead() const override { return false; }
    void PrepareTreeRows(Database&) override {}
    void AddTreesMet(const std::vector<std::string>&) override {}
    std::string TreeValuesSelect() const override {
        if (names.empty()) return "";
        std::string sql = "SELECT ";
        for (size_t k = 0; k < names.size(); ++k) sql += (k ? ", " : "") + QuotedName(names[k], '`');
        return sql + " FROM grid";
    }
    std::string TreeValueExpression(const std::string& tree, const char* alias) const override {
        return std::string(alias) + "." + QuotedIdentifier(tree.c_str());
    }
    std::string TreeValueJoin(const std::string& tree, const char* alias, int, std::string& expression) const override {
        expression = TreeValueExpression(tree, alias);
        return "";
    }
    bool StoreTreeReads(Dataset&) override { return true; }
    bool TreeReadsStored(Dataset&) override { return true; }
    bool VisitLongRows(Database& database, const LongRowVisitor& visit) const override {
        std::string sql = "SELECT gridcell_id, x_coord, y_coord";
        for (const wxString& name : names) sql += ", " + QuotedName(name, '`');
        Statement rows(database, (sql + " FROM grid").c_str());
        std::vector<std::string> trees;
        for (const wxString& name : names) trees.push_back(Utf8(name));
        while (rows.Ok() && rows.Step())
            for (int k = 3; k < rows.ColumnCount(); ++k) {
                const int type = rows.ColumnType(k);
                // As the tree's own source selects its cells: "!= 0" holds for a text too.
                if (type == SQLITE_NULL || ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && rows.ColumnDouble(k) == 0))
                    continue;
                if (!visit(rows, trees[static_cast<size_t>(k - 3)], k)) return true;
            }
        return rows.Ok() && rows.Done();
    }

private:
    std::vector<wxString> names;
};

class LongUptake : public UptakeSource {
public:
    explicit LongUptake(Dataset& dataset) {
        // The trees are the stem table's, each once, in its order.
        Statement stems(*dataset.GetDatabase(), "SELECT Tree FROM stem");
        std::set<std::string> seen;
        while (stems.Ok() && stems.Step()) {
            if (stems.ColumnType(0) == SQLITE_NULL) continue;
            const std::string name = stems.ColumnText(0);
            if (seen.insert(name).second) names.push_back(wxString::FromUTF8(name.c_str()));
        }
        // Trees without a stem row: walked through the rows' SQL index one name at a time
        // (a seek per tree, not a pass over the rows); without the index they are met by the
        // read of the plot's cells (AddTreesMet). At census size the walk takes a good part
        // of a reopen: it runs on a connection of its own while the load reads the rest.
        if (!dataset.HasOwnSqlIndex(kUptakeRowsTable, kUptakeRowsIndexName)) return;
        database = dataset.GetDatabase();
        stemNames = std::make_shared<const std::set<std::string>>(std::move(seen));
        // A failure there sends the walk back to this connection.
        walking = StartRowTreesWalk(*database, stemNames);
    }

    const std::vector<wxString>& TreeNames() const override {
        const_cast<LongUptake*>(this)->EndWalk();
        return names;
    }

    void AddTreesMet(const std::vector<std::string>& trees) override {
        // Nothing met (a reopen reads no rows): the walk goes on until the names are wanted.
        if (trees.empty()) return;
        EndWalk();
        std::set<std::string> known;
        for (const wxString& name : names) known.insert(Utf8(name));
        std::vector<std::string> others;
        for (const std::string& tree : trees)
            if (!tree.empty() && !known.count(tree)) others.push_back(tree);
        AddOthers(others);
    }

    const char* PlotSource() const override { return kLongPlotSource; }

    // The tree's rows summed per cell through the SQL index on (Tree, gridcell_id), joined
    // to the grid with the grid as the outer loop (CROSS JOIN keeps that order), so the rows
    // come in the grid's order as the wide source's do.
    std::string TreeSource(const wxString& name) const override {
        return "SELECT g.gridcell_id, g.x_coord, g.y_coord, u.uptake FROM grid g CROSS JOIN (SELECT gridcell_id, "
               "total(uptake) AS uptake FROM tree_uptake WHERE Tree = " +
               QuotedName(name, '\'') + " GROUP BY gridcell_id) u ON u.gridcell_id = g.gridcell_id WHERE u.uptake != 0";
    }

    std::string TreeRows(Dataset& dataset, const wxString& name) override {
        Database& database = *dataset.GetDatabase();
        // Without the SQL index the tree's cells are one more pass over every row.
        if (!dataset.HasOwnSqlIndex(kUptakeRowsTable, kUptakeRowsIndexName)) return "";
        if (!MapCells(database)) return "";
        Statement rows(database, "SELECT gridcell_id FROM tree_uptake WHERE Tree = ?1");
        if (!rows.Ok()) return "";
        const std::string text = Utf8(name);
        rows.BindText(1, text.c_str(), static_cast<int>(text.size()));
        std::vector<int64_t> rowids;
        while (rows.Step()) {
            int64_t key;
            const char* spelled = rows.ColumnType(0) == SQLITE_TEXT ? rows.ColumnText(0) : nullptr;
            if (!CellKeyOf(rows.ColumnType(0), rows.ColumnInt(0), rows.ColumnDouble(0), spelled, key)) continue;
            auto range = std::equal_range(cells.rowOfKey.begin(), cells.rowOfKey.end(), std::make_pair(key, INT64_MIN),
                                          [](const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b) {
                                              return a.first < b.first;
                                          });
            for (auto it = range.first; it != range.second; ++it) rowids.push_back(it->second);
        }
        if (!rows.Done()) return "";
        std::sort(rowids.begin(), rowids.end());
        rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
        // A tree over most of a large grid is read with the grid: its list would be longer
        // than a statement may be on a guarded connection (a megabyte).
        if (rowids.size() > kListedRows) return "";
        std::string list;
        for (int64_t rowid : rowids) list += (list.empty() ? "" : ",") + std::to_string(rowid);
        return TreeSource(name) + " AND g." + cells.rowidName + " IN (" + list + ")";
    }

    bool HasOwnTreeRowsRead() const override { return true; }

    void PrepareTreeRows(Database& database) override {
        if (mapped || pending.valid()) return;
        auto connection = std::make_shared<ReadOnlyConnection>(database);
        if (!connection->Ok()) return;
        // A failure there sends TreeRows back to its own read, which reports it.
        ForgetFaults(connection->GetHandle());
        pending = std::async(std::launch::async, [connection] { return ReadCellRowids(connection->GetHandle()); });
    }

    std::string TreeValuesSelect() const override {
        return "SELECT u.uptake FROM (SELECT gridcell_id, total(uptake) AS uptake FROM tree_uptake GROUP BY Tree, "
               "gridcell_id) u WHERE u.gridcell_id IN (SELECT gridcell_id FROM grid)";
    }

    std::string TreeValueExpression(const std::string& tree, const char* alias) const override {
        // 0.0 where the tree has no row for the cell, as a wide column stores it.
        return "(SELECT total(uptake) FROM tree_uptake WHERE Tree = " + QuotedText(tree, '\'') +
               " AND gridcell_id = " + alias + ".gridcell_id)";
    }

    std::string TreeValueJoin(const std::string& tree, const char* alias, int slot,
                              std::string& expression) const override {
        const std::string name = "qf_tree_" + std::to_string(slot);
        expression = "coalesce(" + name + ".qf_uptake, 0.0)";
        return " LEFT JOIN (SELECT gridcell_id AS qf_cell, total(uptake) AS qf_uptake FROM tree_uptake WHERE Tree = " +
               QuotedText(tree, '\'') + " GROUP BY gridcell_id) " + name + " ON " + name + ".qf_cell = " + alias +
               ".gridcell_id";
    }

    bool StoreTreeReads(Dataset& dataset) override {
        if (dataset.HasOwnSqlIndex(kUptakeRowsTable, kUptakeRowsIndexName)) return true;
        // The sort behind the index runs on more than one core.
        Statement threads(*dataset.GetDatabase(), "PRAGMA threads = 4");
        if (threads.Ok()) threads.Step();
        return dataset.CreateOwnSqlIndex(kUptakeRowsTable, kUptakeRowsIndexName, "\"Tree\", \"gridcell_id\"");
    }
    bool TreeReadsStored(Dataset& dataset) override {
        return dataset.HasOwnSqlIndex(kUptakeRowsTable, kUptakeRowsIndexName);
    }

    bool VisitLongRows(Database& database, const LongRowVisitor& visit) const override {
        // The rows drive the join and find their grid row through an index SQLite makes for
        // the statement: grid rows driving it would each scan every pair (hours at census size).
        Statement rows(database,
                       "SELECT g.gridcell_id, g.x_coord, g.y_coord, t.Tree, total(t.uptake) AS qf_uptake FROM "
                       "tree_uptake t JOIN grid g ON g.gridcell_id = t.gridcell_id GROUP BY g.rowid, t.Tree HAVING "
                       "qf_uptake != 0 ORDER BY g.rowid, min(t.rowid)");
        while (rows.Ok() && rows.Step()) {
            const char* tree = rows.ColumnText(3);
            if (!visit(rows, tree ? tree : "", 4)) return true;
        }
        return rows.Ok() && rows.Done();
    }

private:
    // Names without a stem row go after the stems' names, in byte order (as the index walks
    // them), so that every open lists them alike.
    void AddOthers(std::vector<std::string>& others) {
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        for (const std::string& other : others) names.push_back(wxString::FromUTF8(other.c_str()));
    }

    // The grid's rowids by cell key, read once (or taken from the read begun beforehand).
    bool MapCells(Database& database) {
        if (mapped) return !cells.rowidName.empty();
        mapped = true;
        cells = pending.valid() ? pending.get() : CellRowids();
        if (cells.rowidName.empty()) cells = ReadCellRowids(database.GetHandle());
        return !cells.rowidName.empty();
    }

    // Takes the walk's names (walking here when it could not run apart).
    void EndWalk() {
        if (!database) return;
        std::optional<std::vector<std::string>> walked;
        if (!walking.empty()) walked.emplace();
        for (WalkPart& part : walking) {
            std::optional<std::vector<std::string>> names = part.get();
            if (!names) walked.reset();
            else if (walked) walked->insert(walked->end(), names->begin(), names->end());
        }
        walking.clear();
        if (!walked) walked = WalkRowTrees(database->GetHandle(), *stemNames);
        database = nullptr;
        stemNames.reset();
        if (walked) AddOthers(*walked);
    }

    std::vector<wxString> names;
    // Until the walk's names are taken: the connection it falls back to, and the stems' names.
    Database* database = nullptr;
    std::shared_ptr<const std::set<std::string>> stemNames;
    std::vector<WalkPart> walking;  // each waited for by its destructor
    bool mapped = false;
    CellRowids cells;
    std::future<CellRowids> pending;  // waited for by its destructor
};

}  // namespace

bool CellKeyOf(int storageClass, int64_t integer, double real, const char* text, int64_t& key) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        key = integer;
        return true;
    case SQLITE_FLOAT:
        if (!(std::fabs(real) < 9.2e18) || std::floor(real) != real) return false;
        key = static_cast<int64_t>(real);
        return true;
    case SQLITE_TEXT: {
        if (!text || !*text) return false;
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (errno != 0 || !end || *end != '\0') return false;
        key = value;
        return true;
    }
    default:
        return false;
    }
}

const char* PlotSourceOf(UptakeLayout layout) {
    return layout == UptakeLayout::Long ? kLongPlotSource : "SELECT * FROM grid";
}

UptakeLayout FindUptakeLayout(Database& database) {
    if (!database.HasSchemaTable(kUptakeRowsTable)) return UptakeLayout::Wide;
    Statement columns(database, "SELECT count(*) FROM pragma_table_info('grid')");
    const int64_t count = columns.Ok() && columns.Step() ? columns.ColumnInt(0) : 0;
    if (count > 3) return UptakeLayout::Both;
    Statement needed(database,
                     "SELECT count(DISTINCT lower(name)) FROM pragma_table_info('tree_uptake') WHERE lower(name) IN "
                     "('gridcell_id', 'tree', 'uptake')");
    if (!needed.Ok() || !needed.Step() || needed.ColumnInt(0) != 3) return UptakeLayout::Unreadable;
    return UptakeLayout::Long;
}

std::unique_ptr<UptakeSource> MakeUptakeSource(Dataset& dataset, UptakeLayout layout,
                                               std::vector<wxString> wideTreeNames) {
    if (layout == UptakeLayout::Long) return std::unique_ptr<UptakeSource>(new LongUptake(dataset));
    return std::unique_ptr<UptakeSource>(new WideUptake(std::move(wideTreeNames)));
}
