/*
 * Answers which trees draw from the cell under a world point. ReadCellTrees picks one grid row,
 * gathers the values its tree columns hold and, in the long layout, adds those of tree_uptake;
 * names and values go into two lists tied by position, which RankCellTrees sorts and turns into
 * shares. The grid statement has to stay on its row until the end, since the cell's id is read
 * from it after the long rows.
 */
#include "model/CellTrees.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "data/Database.h"
#include "model/UptakeSource.h"

std::vector<CellTree> RankCellTrees(const std::vector<std::string>& trees, const std::vector<TreeValue>& values,
                                    double& total) {
    // Summed in the order given and rounded to double once. Values 6 and 2 make a total of 8 and
    // shares of 0.75 and 0.25.
    long double sum = 0;
    for (const TreeValue& entry : values) sum += entry.value;
    total = static_cast<double>(sum);
    std::vector<TreeValue> sorted(values);
    std::sort(sorted.begin(), sorted.end(), [](const TreeValue& a, const TreeValue& b) {
        return a.value != b.value ? a.value > b.value : a.tree < b.tree;
    });
    std::vector<CellTree> ranked;
    for (const TreeValue& entry : sorted) {
        // An entry whose position names no tree is left out here, though its value is already in
        // the total.
        if (entry.tree < 0 || static_cast<size_t>(entry.tree) >= trees.size()) continue;
        const double share = total != 0 ? entry.value / total : std::nan("");
        ranked.push_back({trees[entry.tree], entry.value, share});
    }
    return ranked;
}

bool ReadCellTrees(Database& database, double worldX, double worldY, double cellSize, CellTrees& cell,
                   std::string& error) {
    cell = CellTrees();
    // Written as a negation so that a NaN cell size is turned away too. An unusable point means no
    // cell, not an error.
    if (!(cellSize > 0) || !std::isfinite(worldX) || !std::isfinite(worldY)) return true;
    // The corner lies within one cell below the point; half a cell of slack more on each
    // side keeps a corner stored a rounding off its lattice point, and the nearest corner
    // below the point is the cell's.
    Statement select(database,
                     "SELECT * FROM grid WHERE x_coord > ?1 AND x_coord <= ?2 AND y_coord > ?3 AND y_coord <= ?4 "
                     "AND typeof(x_coord) IN ('integer', 'real') AND typeof(y_coord) IN ('integer', 'real') "
                     "ORDER BY x_coord DESC, y_coord DESC LIMIT 1");
    if (!select.Ok()) {
        error = std::string("cannot read the grid: ") + select.ErrorMessage();
        return false;
    }
    // With cells of 2 and a point at 5, corners above 3 and up to 5.000002 qualify, so 4 is found.
    // With the point at 4, corner 2 is out because the lower bound is strict.
    const double slack = cellSize * 1e-6;
    select.BindDouble(1, worldX - cellSize);
    select.BindDouble(2, worldX + slack);
    select.BindDouble(3, worldY - cellSize);
    select.BindDouble(4, worldY + slack);
    if (!select.Step()) {
        if (select.Done()) return true;
        error = std::string("cannot read the grid: ") + select.ErrorMessage();
        return false;
    }
    WideGridRow layout(select);
    bool placed = false;
    std::vector<TreeValue> values;
    layout.Read(select, placed, cell.x, cell.y, values);
    std::vector<std::string> trees;
    for (int i = WideGridRow::kFirstTree; i < select.ColumnCount(); ++i) trees.push_back(select.ColumnOriginName(i));
    if (FindUptakeLayout(database) == UptakeLayout::Long) {
        // The cell's long rows, a repeated pair added up, trees in the order of their first row.
        Statement rows(database,
                       "SELECT Tree, total(uptake), min(rowid) AS qf_first FROM tree_uptake WHERE gridcell_id = ?1 "
                       "GROUP BY Tree HAVING total(uptake) != 0 ORDER BY qf_first");
        if (!rows.Ok()) {
            error = std::string("cannot read the uptake rows: ") + rows.ErrorMessage();
            return false;
        }
        // The id as the grid stores it, compared as SQL compares it with the rows' ids.
        switch (select.ColumnType(0)) {
        case SQLITE_INTEGER: rows.BindInt(1, select.ColumnInt(0)); break;
        case SQLITE_FLOAT: rows.BindDouble(1, select.ColumnDouble(0)); break;
        case SQLITE_TEXT: rows.BindText(1, select.ColumnText(0)); break;
        // Comparing with NULL is true for no row, so a NULL or blob id finds no long rows.
        default: rows.BindNull(1); break;
        }
        while (rows.Step()) {
            // The value goes in before the name: trees.size() is then the position the name is
            // about to take.
            values.push_back({static_cast<int>(trees.size()), rows.ColumnDouble(1)});
            trees.push_back(rows.ColumnText(0) ? rows.ColumnText(0) : "");
        }
        if (!rows.Done()) {
            error = std::string("cannot read the uptake rows: ") + rows.ErrorMessage();
            return false;
        }
    }
    cell.found = true;
    cell.gridcellId = select.ColumnType(0) == 5 ? "" : (select.ColumnText(0) ? select.ColumnText(0) : "");
    cell.trees = RankCellTrees(trees, values, cell.total);
    return true;
}
