/*
 * Runs the plot generator into temporary folders and reads the databases it writes back through
 * SQL. One test compares whole tables between runs that share or change the seed, the next checks
 * column names and requests that are turned down, and the last tries cell sizes that can and
 * cannot be stored. Each test alters a single GenOptions object between calls, so a setting made
 * early still holds for the calls after it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/model/ModelTestSupport.h"
#include "tools/gen/Generator.h"

namespace {

TEST(Generator, SameSeedSamePlot) {
    TempDir dir;
    GenOptions options;
    options.side = 12;
    options.trees = 9;
    options.cell = 2.5;
    options.seed = 3;
    long long lastDone = 0, lastTotal = 0;
    options.progress = [&](long long done, long long total) {
        lastDone = done;
        lastTotal = total;
    };
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, dir.File("a.db"), error)) << error;
    // The last report must be the complete one: a side of 12 gives 12 * 12 = 144 cells.
    EXPECT_EQ(lastDone, 144);
    EXPECT_EQ(lastTotal, 144);
    // The options are unchanged here, so b.db must repeat a.db; c.db then differs from both in the
    // seed alone.
    ASSERT_TRUE(GeneratePlot(options, dir.File("b.db"), error)) << error;
    options.seed = 4;
    ASSERT_TRUE(GeneratePlot(options, dir.File("c.db"), error)) << error;

    Database a(dir.File("a.db").c_str()), b(dir.File("b.db").c_str()), c(dir.File("c.db").c_str());
    EXPECT_EQ(DumpTable(a, "grid"), DumpTable(b, "grid"));
    EXPECT_EQ(DumpTable(a, "stem"), DumpTable(b, "stem"));
    EXPECT_NE(DumpTable(a, "stem"), DumpTable(c, "stem"));

    EXPECT_EQ(CountRows(a, "SELECT * FROM grid"), 144);
    EXPECT_EQ(CountRows(a, "SELECT * FROM stem"), 9);
    // Every tree column is REAL from the first row on, so nothing reads as whole numbers.
    EXPECT_EQ(CountRows(a, "SELECT * FROM grid WHERE typeof(\"1\") != 'real' OR typeof(x_coord) != 'real'"), 0);
    EXPECT_EQ(CountRows(a, "SELECT * FROM stem WHERE dbh <= 0 OR Crown_d_m = 0"), 0);
    // Each tree draws from some cells and not from others.
    EXPECT_GT(CountRows(a, "SELECT * FROM grid WHERE \"1\" > 0"), 0);
    EXPECT_GT(CountRows(a, "SELECT * FROM grid WHERE \"1\" = 0"), 0);
    a.Close();
    b.Close();
    c.Close();
}

TEST(Generator, NamesAndRefusals) {
    TempDir dir;
    GenOptions options;
    options.side = 4;
    options.trees = 3;
    options.names = GenOptions::Names::Codes;
    EXPECT_EQ(GeneratedTreeNames(options), (std::vector<std::string>{"P001", "P002", "P003"}));
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, dir.File("plot.db"), error)) << error;
    Database plot(dir.File("plot.db").c_str());
    {
        Statement columns(plot, "SELECT * FROM grid");
        // Three fixed columns (gridcell_id, x_coord, y_coord) and three trees make six, and the
        // first tree sits at zero-based index 3.
        EXPECT_EQ(columns.ColumnCount(), 6);
        EXPECT_STREQ(columns.ColumnName(3), "P001");
    }
    EXPECT_EQ(CountRows(plot, "SELECT * FROM stem WHERE Tree = 'P003'"), 1);
    plot.Close();

    // An existing file is never overwritten.
    const std::string before = ReadFile(dir.File("plot.db"));
    // Another seed would give other contents, so identical bytes afterwards show that the refused
    // call left the file alone.
    options.seed = 99;
    EXPECT_FALSE(GeneratePlot(options, dir.File("plot.db"), error));
    EXPECT_NE(error.find("overwrite"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("plot.db")), before);

    // A table holds 2,000 columns by SQLite's default limit; the three fixed ones leave 1,997 for
    // trees, the number the message must name.
    options.trees = 2000;
    options.layout = GenOptions::Layout::Wide;
    EXPECT_FALSE(GeneratePlot(options, dir.File("wide.db"), error));
    EXPECT_NE(error.find("1997"), std::string::npos) << error;
    options.layout = GenOptions::Layout::Automatic;
    options.trees = kMaxGeneratedTrees + 1;
    EXPECT_FALSE(GeneratePlot(options, dir.File("many.db"), error));
    // The tree count is valid again, which leaves the side of 0 as the reason to refuse.
    options.trees = 3;
    options.side = 0;
    EXPECT_FALSE(GeneratePlot(options, dir.File("none.db"), error));
}

// Coordinates are stored with four decimals: a cell size whose centres would not survive
// that is refused instead of being written as something else (1e-7 m cells all at 0.0).
TEST(Generator, RefusesCellSizesItCannotWrite) {
    TempDir dir;
    GenOptions options;
    options.side = 3;
    options.trees = 1;
    // Centres lie at (k + 0.5) * cell. With 0.0001 the first is 0.00005, which needs five
    // decimals, while 0.0002 gives 0.0001, 0.0003 and 0.0005, which fit in four.
    struct Case {
        double cell;
        bool written;
    } cases[] = {{1e-7, false}, {0.0001, false}, {0.0003, false}, {1.0 / 3.0, false},
                 {0.0002, true}, {0.7, true},      {2.5, true}};
    int file = 0;
    for (const Case& c : cases) {
        options.cell = c.cell;
        const std::string path = dir.File("plot" + std::to_string(file++) + ".db");
        std::string error;
        EXPECT_EQ(GeneratePlot(options, path, error), c.written) << c.cell;
        if (!c.written) {
            EXPECT_NE(error.find("cell size"), std::string::npos) << error;
            // The refusal must leave no empty database behind.
            EXPECT_EQ(access(path.c_str(), F_OK), -1) << c.cell;
            continue;
        }
        // The centres come out evenly spaced, one cell apart.
        Database plot(path.c_str());
        Statement xs(plot, "SELECT DISTINCT x_coord FROM grid ORDER BY x_coord");
        std::vector<double> centres;
        while (xs.Step()) centres.push_back(xs.ColumnDouble(0));
        ASSERT_EQ(centres.size(), 3u) << c.cell;
        for (size_t k = 1; k < centres.size(); ++k) EXPECT_NEAR(centres[k] - centres[k - 1], c.cell, 1e-9) << c.cell;
        // Even spacing alone would also hold for a shifted grid, so the first centre is fixed at
        // half a cell.
        EXPECT_NEAR(centres[0], c.cell / 2, 1e-9) << c.cell;
        plot.Close();
    }
}

}  // namespace
