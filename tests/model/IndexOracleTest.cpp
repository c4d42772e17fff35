// The fast index build against the plain row-by-row build, row for row, on small fixtures
// that hold the awkward cases: duplicate coordinates (later updates win), negative
// coordinates, different spacing along x and y, rows out of order, values of every storage
// class, coordinates and totals of 1e8 and more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/LiteralIndex.h"
#include "tests/model/ModelTestSupport.h"
#include "tools/gen/Generator.h"

namespace {

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string ThreeCells() {
    return "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"17\" REAL, \"23\" REAL);"
           "INSERT INTO grid VALUES (1, 0, 0, 1, 2), (2, 5, 0, 0, 0), (3, 0, 5, 4, 0);";
}

// A lattice with spacing 0.3 along x and 0.7 along y around the origin, written column by
// column with the rows of each column reversed, plus duplicates and odd values.
std::string AwkwardLattice() {
    std::string script =
        "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL, \"b c\" REAL, t);";
    int id = 1;
    for (int i = -4; i <= 4; ++i) {
        for (int j = 3; j >= -3; --j) {
            const double x = i * 0.3;
            const double y = j * 0.7;
            // A checkerboard of empty cells so that some neighbours have a count of 0.
            const bool empty = ((i + j) % 3) == 0;
            const double a = empty ? 0.0 : 0.1 * (i + 5) + 0.013 * j;
            const double b = empty ? 0.0 : (j % 2 ? -0.25 : 1.0 / 3.0);
            script += "INSERT INTO grid VALUES (" + std::to_string(id++) + ", " + Number(x) + ", " + Number(y) +
                      ", " + Number(a) + ", " + Number(b) + ", " + (j == 0 ? "'2.5'" : "NULL") + ");";
        }
    }
    // A block with equal spacing on both axes in negative y, so that every direction finds
    // neighbours too.
    for (int i = 10; i <= 14; ++i)
        for (int j = -5; j <= 0; ++j)
            script += "INSERT INTO grid VALUES (" + std::to_string(id++) + ", " + Number(i * 0.3) + ", " +
                      Number(j * 0.3) + ", " + Number((i * j) % 4 == 0 ? 0.0 : 0.7 * i - j) + ", 0.5, NULL);";
    // Duplicate coordinates: both rows are stored; the later one's updates win.
    script += "INSERT INTO grid VALUES (900, 0.3, 0.7, 9.5, 0, NULL);";
    script += "INSERT INTO grid VALUES (903, 3.6, -0.6, 12.25, 1, NULL);";
    script += "INSERT INTO grid VALUES (901, -0.0, -1.4, 0, 0, NULL);";
    script += "INSERT INTO grid VALUES (902, 1.2, 2.1, 0.0000004, 0, 'x');";
    return script;
}

// The first value of column a is an integer, so the whole column reads as whole numbers.
std::string IntegerFirst() {
    return "CREATE TABLE grid (gridcell_id INTEGER, x_coord, y_coord, a, b REAL);"
           "INSERT INTO grid VALUES (1, 10, 20, 2, 0.5), (2, 12, 20, 2.7, 0.25), (3, 10, 22, 3.9, -1),"
           "(4, 12, 22, '4.5', NULL), (5, 14, 22, NULL, 1e-7), (6, 14, 20, 1, 0);";
}

// Coordinates and totals beyond the range the fast path matches in memory.
std::string HugeValues() {
    std::string script = "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);";
    int id = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            script += "INSERT INTO grid VALUES (" + std::to_string(id++) + ", " + Number(2.0e9 + i * 1024.0) +
                      ", " + Number(-3.0e9 + j * 1024.0) + ", " + Number(i == j ? 0.0 : 1.5e9 * (i + 1)) + ");";
    return script;
}

// Values whose six-decimal texts SQLite reads as another double than the C library does
// (44.253857 and 1.000444, say): stored counts, neighbour counts and coordinates must still
// be what the SQL texts give.
std::string ParserEdges() {
    return "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
           "INSERT INTO grid VALUES (1, 33.2148933, 1.00044417, 44.2538567), (2, 34.2148933, 1.00044417, 1.00044417),"
           "(3, 33.2148933, 2.00044417, 35.2226067), (4, 34.2148933, 2.00044417, 49.1992683);";
}

// Totals just below 1e8 whose single-precision reading is 1e8: the neighbours store 1e8.
std::string JustBelowTheLimit() {
    return "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL, b REAL);"
           "INSERT INTO grid VALUES (1, 0, 0, 99999992, 7), (2, 1, 0, 99999992, 0.5), (3, 0, 1, 0.25, 0),"
           "(4, 1, 1, 12, 0);";
}

// The same beside totals that print as 1e8 and more.
std::string NearTheLimit() {
    return "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL, b REAL);"
           "INSERT INTO grid VALUES (1, 0, 0, 99999992, 7), (2, 1, 0, 99999992, 0.5), (3, 0, 1, 0.25, 0),"
           "(4, 1, 1, 99999999.9999996, 0), (5, 2, 1, 1e8, 0), (6, 2, 0, 3e10, 0.000001);";
}

std::string Generated() { return ""; }  // written by the plot generator instead

// A generated plot with outliers added afterwards (values of 1e8 and more, an infinite
// one): large enough that a build falling back to row-by-row updates would crawl.
void AddOutliers(const std::string& name, const std::string& path) {
    Database plot(path.c_str(), FileOrigin::CreatedHere);  // the generated plot, still being made
    if (name == "outlier_total")
        plot.RunQueries("UPDATE grid SET P001 = 3.5e8 WHERE gridcell_id = 17;"
                        "UPDATE grid SET P002 = 1.25e12, P003 = 0.5 WHERE gridcell_id = 1300;");
    else  // a cell far away in y, and one with a coordinate beyond every millionths count
        plot.RunQueries("INSERT INTO grid SELECT 9001, x_coord, 1.5e9, P001, P002, P003, P004, P005 FROM grid "
                        "WHERE gridcell_id = 5;"
                        "INSERT INTO grid SELECT 9002, x_coord, -4.5e13, P001, 2.0, P003, P004, P005 FROM grid "
                        "WHERE gridcell_id = 6;"
                        "INSERT INTO grid SELECT 9003, x_coord + 0.7, -4.5e13, 1.0, 2.0, P003, P004, P005 FROM grid "
                        "WHERE gridcell_id = 6;");
    plot.Close();
}

struct Case {
    const char* name;
    std::function<std::string()> script;
    const char* source;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class IndexOracle : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        path = dir.File("plot.db");
        const Case& c = GetParam();
        const std::string name = c.name;
        const bool outliers = name.rfind("outlier_", 0) == 0;
        if (name == "generated" || name == "sparse_generated" || outliers) {
            GenOptions options;
            options.side = 10;
            options.trees = 5;
            options.cell = 0.7;
            options.seed = 11;
            options.names = GenOptions::Names::Codes;
            if (name == "sparse_generated") {
                // Long runs of empty cells with empty neighbours between a few trees.
                options.side = 30;
                options.trees = 2;
                options.cell = 2.0;
            }
            if (outliers) options.side = 50;
            std::string error;
            ASSERT_TRUE(GeneratePlot(options, path, error)) << error;
            if (outliers) AddOutliers(name, path);
        } else {
            ASSERT_TRUE(WriteDatabase(path, c.script()));
        }
    }

    TempDir dir;
    std::string path;
};

TEST_P(IndexOracle, FastBuildStoresExactlyTheRowsOfThePlainBuild) {
    ScopedWorkingDir logs(dir.Path());
    // The oracle's tables are written beside the index tables.
    OpenDataset open(path, FileOrigin::CreatedHere);
    Dataset& dataset = open.dataset();
    const Case& c = GetParam();
    ProgressMonitor monitor(0, 0);

    UptakeGridData uptake(&dataset, Query("%s", c.source), "grid", "x_coord", "y_coord", monitor);
    const std::string uptakeTable = uptake.GetIndexTable();
    NeighborGridData neighbor(&dataset, Query("%s", c.source), "grid", "x_coord", "y_coord", monitor);
    const std::string neighborTable = neighbor.GetIndexTable();
    ASSERT_FALSE(uptakeTable.empty());
    ASSERT_FALSE(neighborTable.empty());

    // The plain build commits every statement; without syncing the results are the same.
    dataset.RunQueries("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
    BuildLiteralIndex(dataset, LiteralMeasure::TotalUptake, "oracle_uptake", c.source, "x_coord", "y_coord");
    BuildLiteralIndex(dataset, LiteralMeasure::TreeCount, "oracle_neighbor", c.source, "x_coord", "y_coord");

    const auto expectedUptake = DumpTable(open.database(), "oracle_uptake");
    const auto expectedNeighbor = DumpTable(open.database(), "oracle_neighbor");
    EXPECT_FALSE(expectedUptake.empty());
    EXPECT_EQ(DumpTable(open.database(), uptakeTable), expectedUptake);
    EXPECT_EQ(DumpTable(open.database(), neighborTable), expectedNeighbor);

    // Extents as the four ordered queries over the source give them.
    const LiteralExtents extents = ReadLiteralExtents(dataset, c.source, "x_coord", "y_coord");
    for (GridData* grid : {static_cast<GridData*>(&uptake), static_cast<GridData*>(&neighbor)}) {
        EXPECT_EQ(grid->getXMin(), extents.value[0]);
        EXPECT_EQ(grid->getXMax(), extents.value[1]);
        EXPECT_EQ(grid->getYMin(), extents.value[2]);
        EXPECT_EQ(grid->getYMax(), extents.value[3]);
    }
    // Grid size: the two largest distinct x of the stored table.
    Result distinct = dataset.RunQuery("SELECT DISTINCT x_coord FROM oracle_uptake ORDER BY x_coord DESC LIMIT 2");
    ASSERT_EQ(distinct.NumRows(), 2);
    const float first = distinct.Next().GetFloat("x_coord");
    const double size = first - static_cast<double>(distinct.Next().GetFloat("x_coord"));
    EXPECT_EQ(uptake.getGridSize(), size);
    EXPECT_EQ(neighbor.getGridSize(), size);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, IndexOracle,
    ::testing::Values(Case{"three_cells", ThreeCells, "SELECT * FROM grid"},
                      Case{"awkward_lattice", AwkwardLattice, "SELECT * FROM grid"},
                      Case{"per_tree_source", AwkwardLattice,
                           "SELECT gridcell_id, x_coord, y_coord, `a` FROM grid WHERE `a` != 0"},
                      Case{"integer_first", IntegerFirst, "SELECT * FROM grid"},
                      // Column names that differ only in case take the plain read.
                      Case{"repeated_column", AwkwardLattice, "SELECT *, a AS A FROM grid"},
                      Case{"huge_values", HugeValues, "SELECT * FROM grid"},
                      Case{"parser_edges", ParserEdges, "SELECT * FROM grid"},
                      Case{"just_below_the_limit", JustBelowTheLimit, "SELECT * FROM grid"},
                      Case{"near_the_limit", NearTheLimit, "SELECT * FROM grid"},
                      Case{"outlier_total", Generated, "SELECT * FROM grid"},
                      Case{"outlier_coordinate", Generated, "SELECT * FROM grid"},
                      Case{"generated", Generated, "SELECT * FROM grid"},
                      Case{"sparse_generated", Generated, "SELECT * FROM grid"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
