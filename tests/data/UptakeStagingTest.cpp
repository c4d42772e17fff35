// The long layout's writer: whatever order the rows come in, and however many a cell has,
// tree_uptake ends up with the cells in grid order and a cell's trees in stem order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "data/UptakeStaging.h"
#include "tests/common/TempDir.h"

namespace {

// Feeds the same five uptake rows to the staging writer in two arrival orders and under several
// in-memory row limits, and expects one identical table each time. Every case gets its own folder
// and database, and runs Begin, the stem table, StemsWritten, a Cell and Uptake call per row, then
// Finish and Commit. Only after the commit is the table read back as text and compared.
struct GivenRow {
    int64_t cell;
    const char* tree;
    double uptake;
};

std::vector<std::string> Stored(Database& database) {
    std::vector<std::string> rows;
    // Ordering by rowid shows the order in which the rows were stored; sorting by cell or tree
    // would hide a wrong one.
    Statement select(database, "SELECT gridcell_id, Tree, uptake FROM tree_uptake ORDER BY rowid");
    while (select.Step())
        rows.push_back(std::to_string(select.ColumnInt(0)) + "|" + select.ColumnText(1) + "|" +
                       std::to_string(static_cast<int>(select.ColumnDouble(2))));
    return rows;
}

}  // namespace

TEST(UptakeStaging, CellsInGridOrderTreesInStemOrderWhateverTheirArrival) {
    // Stems C, A, B; the cells 5 and 8, given in every way the writer takes a different path.
    const std::vector<GivenRow> together = {{5, "A", 1}, {5, "C", 2}, {5, "B", 3}, {8, "B", 4}, {8, "C", 5}};
    const std::vector<GivenRow> scattered = {{5, "A", 1}, {8, "B", 4}, {5, "C", 2}, {8, "C", 5}, {5, "B", 3}};
    // Stem order is C, A, B, so cell 5 reads 2, 1, 3 although its rows arrive as 1, 2, 3.
    const std::vector<std::string> expected = {"5|C|2", "5|A|1", "5|B|3", "8|C|5", "8|B|4"};
    const struct Case {
        const char* name;
        const std::vector<GivenRow>& rows;
        size_t maxCellRows;
    } cases[] = {
        {"a cell's rows together, ordered in memory", together, 100},
        {"cells coming back, ordered on disk", scattered, 100},
        {"cells of more rows than are kept in memory", together, 2},
        {"one row a cell in memory", together, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Database database(dir.File("plot.db").c_str(), FileOrigin::CreatedHere);
        {
            Transaction transaction(database);
            {
                UptakeStaging staging(database, nullptr, c.maxCellRows);
                ASSERT_TRUE(staging.Begin()) << staging.Error();
                database.RunQueries("CREATE TABLE stem (Tree TEXT);INSERT INTO stem VALUES ('C'), ('A'), ('B');");
                ASSERT_TRUE(staging.StemsWritten()) << staging.Error();
                long long line = 1;
                for (const GivenRow& row : c.rows) {
                    UptakeStaging::Earlier earlier;
                    // Uptake takes no cell number, so Cell has to name it first. A returning cell
                    // repeats its coordinates: 5 is at (0.5, 5.5) each time.
                    ASSERT_NE(staging.Cell(row.cell, 0.5, row.cell + 0.5, ++line, earlier, true),
                              UptakeStaging::CellSeen::Failed)
                        << staging.Error();
                    ASSERT_TRUE(staging.Uptake(row.tree, row.uptake)) << staging.Error();
                }
                ASSERT_TRUE(staging.Finish(nullptr)) << staging.Error();
                EXPECT_EQ(staging.GetPairing().repeatedPairs, 0);
                EXPECT_EQ(staging.GetPairing().stemsAlone, 0);
                // Five rows, but only three distinct trees.
                EXPECT_EQ(staging.GetPairing().treesNamed, 3);
            }
            ASSERT_TRUE(transaction.Commit());
        }
        EXPECT_EQ(Stored(database), expected);
        // A cell gets one grid row however often it comes back.
        EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM grid"), 2);
        database.Close();
    }
}
