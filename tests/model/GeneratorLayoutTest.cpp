// The generator's two layouts of one plot: the same stems, cells and uptake values, the
// long rows in the order readers sum them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/model/ModelTestSupport.h"
#include "tools/gen/Generator.h"

namespace {

// Generates one plot in the wide and the long layout and checks that they hold the same data. Both
// databases are read back into the same kind of map, keyed by cell and tree, so that a plain
// comparison shows any difference in values. A map forgets the order of the rows, so
// RowsOutOfOrder checks that separately in SQL. The second test covers the tree count at which the
// generator changes to the long layout by itself.
typedef std::map<std::pair<long long, std::string>, double> Uptakes;  // (cell, tree) -> value

// The wide grid's values other than 0, by cell and tree.
Uptakes WideUptakes(Database& plot) {
    // Columns 0 to 2 are the cell id and its coordinates; from column 3 on each column is a tree
    // and its name becomes the key. Zeros are left out because the long layout has no row for
    // them.
    Uptakes values;
    Statement grid(plot, "SELECT * FROM grid");
    while (grid.Step())
        for (int column = 3; column < grid.ColumnCount(); ++column)
            if (grid.ColumnDouble(column) != 0.0)
                values[{grid.ColumnInt(0), grid.ColumnName(column)}] = grid.ColumnDouble(column);
    return values;
}

// Unlike the wide reader this one keeps zeros, so a zero row written by mistake would make the two
// maps differ.
Uptakes LongUptakes(Database& plot) {
    Uptakes values;
    Statement rows(plot, "SELECT gridcell_id, Tree, uptake FROM tree_uptake");
    while (rows.Step()) {
        // emplace does not overwrite: for a pair already present it returns false, which exposes a
        // duplicate row that plain assignment would hide.
        const bool added = values.emplace(std::make_pair(rows.ColumnInt(0), std::string(rows.ColumnText(1))),
                                          rows.ColumnDouble(2)).second;
        EXPECT_TRUE(added) << "a (cell, tree) pair twice: " << rows.ColumnInt(0) << " " << rows.ColumnText(1);
    }
    return values;
}

// Rows of tree_uptake that do not follow the row before: cells ascending, and within a
// cell the trees in stem order.
long long RowsOutOfOrder(Database& plot) {
    // Joins each row to the one with the next rowid and counts the pairs in the wrong order, with
    // a tree's rank being its rowid in stem. Cell 1 tree 2 followed by cell 1 tree 1 counts;
    // followed by cell 2 tree 1 it does not. The <= also counts a repeated tree. The pairing
    // relies on rowids without gaps, since a row with no direct successor is not compared.
    return SingleInteger(plot,
                         "WITH ranked AS (SELECT u.rowid AS r, u.gridcell_id AS cell, s.rowid AS tree "
                         "FROM tree_uptake u JOIN stem s ON s.Tree = u.Tree) "
                         "SELECT count(*) FROM ranked a JOIN ranked b ON b.r = a.r + 1 "
                         "WHERE b.cell < a.cell OR (b.cell = a.cell AND b.tree <= a.tree)");
}

}  // namespace

TEST(GeneratorLayout, BothLayoutsHoldTheSamePlot) {
    const struct Case {
        const char* name;
        // rows 0 means as many rows as side: 30 and 0 give 900 cells, 5 and 60 give 300.
        int side, rows, trees;
        double cell;
        unsigned seed;
        GenOptions::Names names;
    } cases[] = {
        {"square", 30, 0, 12, 1.0, 1, GenOptions::Names::Numbers},
        {"wider than high, small cells", 40, 15, 25, 0.5, 7, GenOptions::Names::Codes},
        {"higher than wide, large cells", 5, 60, 9, 2.5, 3, GenOptions::Names::Numbers},
        {"one cell", 1, 0, 4, 1.0, 2, GenOptions::Names::Numbers},
        {"no trees", 6, 4, 0, 1.0, 1, GenOptions::Names::Numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the file names are the same every time.
        TempDir dir;
        GenOptions options;
        options.side = c.side;
        options.rows = c.rows;
        options.trees = c.trees;
        options.cell = c.cell;
        options.seed = c.seed;
        options.names = c.names;
        std::string error;
        options.layout = GenOptions::Layout::Wide;
        ASSERT_TRUE(GeneratePlot(options, dir.File("wide.db"), error)) << error;
        // Only the layout changes between the two calls, so any other difference between the files
        // comes from the generator.
        options.layout = GenOptions::Layout::Long;
        ASSERT_TRUE(GeneratePlot(options, dir.File("long.db"), error)) << error;

        Database wide(dir.File("wide.db").c_str()), longPlot(dir.File("long.db").c_str());
        EXPECT_EQ(DumpTable(wide, "stem"), DumpTable(longPlot, "stem"));
        std::vector<std::vector<std::string>> cells = DumpTable(wide, "grid");
        // Cuts the wide rows to id and coordinates, the three columns that the long layout's grid
        // has.
        for (std::vector<std::string>& row : cells) row.resize(3);
        EXPECT_EQ(cells, DumpTable(longPlot, "grid"));
        EXPECT_EQ(static_cast<long long>(cells.size()),
                  static_cast<long long>(c.side) * (c.rows ? c.rows : c.side));
        EXPECT_EQ(WideUptakes(wide), LongUptakes(longPlot));
        EXPECT_EQ(RowsOutOfOrder(longPlot), 0);
        // SQLite keeps a type per value and not per column, so the types are checked row by row,
        // together with the absence of zeros.
        EXPECT_EQ(SingleInteger(longPlot, "SELECT count(*) FROM tree_uptake WHERE uptake = 0 OR typeof(uptake) != 'real' "
                                          "OR typeof(gridcell_id) != 'integer' OR typeof(Tree) != 'text'"),
                  0);
        {
            Statement columns(longPlot, "SELECT * FROM grid");
            EXPECT_EQ(columns.ColumnCount(), 3);
        }
        wide.Close();
        longPlot.Close();
    }
}

// Above the wide layout's 1997 trees the plot is written long without being asked; its
// first trees are those of a smaller plot of the same seed, stem for stem and value for value.
TEST(GeneratorLayout, MoreTreesThanAGridTableTakesGoLong) {
    TempDir dir;
    GenOptions options;
    options.side = 8;
    // Exactly the limit, which must still be written wide; the layout is left at its default
    // throughout this test.
    options.trees = kMaxWideTrees;
    options.names = GenOptions::Names::Codes;
    std::string error;
    EXPECT_FALSE(GeneratesLongLayout(options));
    ASSERT_TRUE(GeneratePlot(options, dir.File("wide.db"), error)) << error;
    options.trees = 2100;
    EXPECT_TRUE(GeneratesLongLayout(options));
    ASSERT_TRUE(GeneratePlot(options, dir.File("long.db"), error)) << error;

    Database wide(dir.File("wide.db").c_str()), longPlot(dir.File("long.db").c_str());
    EXPECT_EQ(SingleInteger(longPlot, "SELECT count(*) FROM stem"), 2100);
    // Each of the 2100 trees must have at least one uptake row, so none was dropped on the way to
    // the long table.
    EXPECT_EQ(SingleInteger(longPlot, "SELECT count(DISTINCT Tree) FROM tree_uptake"), 2100);
    std::vector<std::vector<std::string>> stems = DumpTable(longPlot, "stem");
    // Drops the last 103 stems, leaving the 1997 that the smaller plot has.
    stems.resize(kMaxWideTrees);
    EXPECT_EQ(stems, DumpTable(wide, "stem"));
    Uptakes first = LongUptakes(longPlot);
    // Keeps the trees that the wide plot also has. A code is one character followed by the tree's
    // number, so substr(1) leaves the digits: 1997 stays, 1998 is erased. erase returns the next
    // iterator, which is why the loop header does not advance it.
    for (auto it = first.begin(); it != first.end();)
        it = std::stoi(it->first.second.substr(1)) > kMaxWideTrees ? first.erase(it) : std::next(it);
    EXPECT_EQ(WideUptakes(wide), first);
    // Run on the whole long table, including the trees above the wide limit.
    EXPECT_EQ(RowsOutOfOrder(longPlot), 0);
    wide.Close();
    longPlot.Close();
}
