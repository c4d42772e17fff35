// A plot written in the wide layout (a tree column per tree) and the same plot written in
// the long one (tree_uptake rows) give the same stored index rows, the same pictures of
// every layer and every tree's layers, first open and reopen, and the same exports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "data/Database.h"
#include "model/CellTrees.h"
#include "model/GridExport.h"
#include "model/TreeStats.h"
#include "prefs/Preferences.h"
#include "render/RenderHelper.h"
#include "tests/common/CaseName.h"
#include "tests/common/LongLayout.h"
#include "tests/common/TempDir.h"
#include "tools/gen/Generator.h"

namespace {

// One plot to generate, and the parameter of every LongLayout test. side counts the cells along
// one edge, so a plot has side * side of them, and cell is the width of one in the plot's
// coordinates.
struct Plot {
    const char* name;
    int side, trees;
    double cell;
    unsigned seed;
    GenOptions::Names names;
};

// Fields not copied here keep GenOptions' defaults. The fixture and the tests both build their
// options here, so the names from GeneratedTreeNames belong to the plot that was written.
GenOptions OptionsOf(const Plot& plot) {
    GenOptions options;
    options.side = plot.side;
    options.trees = plot.trees;
    options.cell = plot.cell;
    options.seed = plot.seed;
    options.names = plot.names;
    return options;
}

const Plot kPlots[] = {
    {"square", 36, 6, 1.0, 1, GenOptions::Names::Numbers},
    {"cells of 0.3, coded names", 23, 9, 0.3, 4, GenOptions::Names::Codes},
    {"cells of 0.05, few trees", 17, 2, 0.05, 7, GenOptions::Names::Numbers},
};

// Binary mode keeps line ends as they are on disk. A file that can't be opened reads as an empty
// string, so two absent files would compare equal; callers need a check on the content as well.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every row of the index table recorded for this source, each value with its storage class
// and every bit of its number.
std::vector<std::string> IndexRows(const std::string& path, const std::string& source) {
    // The result stays empty when the file doesn't open or nothing is recorded for the source. Two
    // empty lists compare equal, so a caller must also check that there was something to find.
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return rows;
    sqlite3_stmt* find = nullptr;
    // The source text has to match exactly. Ordering by index name puts the tables of both files
    // in the same order, whatever order they were recorded in.
    sqlite3_prepare_v2(db,
                       "SELECT i.index_table FROM _db_indexes i JOIN _db_index_sources s ON s.data_table = i.data_table "
                       "AND s.name = i.name WHERE s.source = ?1 ORDER BY i.name",
                       -1, &find, nullptr);
    sqlite3_bind_text(find, 1, source.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> tables;
    while (sqlite3_step(find) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(find, 0)));
    sqlite3_finalize(find);
    for (const std::string& table : tables) {
        // Only the part before the last underscore is compared, so a_b_7 and a_b_9 both count as
        // a_b and the ending may differ between the files. This heading adds one row per table to
        // the result.
        rows.push_back("table of kind " + table.substr(0, table.find_last_of('_')));
        sqlite3_stmt* all = nullptr;
        // A table name can't be a bound parameter, so it is quoted into the text. Reading by rowid
        // makes the order of the stored rows part of the comparison.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &all, nullptr);
        while (sqlite3_step(all) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(all); ++i) {
                char text[64];
                // The type tells an integer 1 (1:0x1p+0) from a real 1.0 (2:0x1p+0), and %a writes
                // the double exactly, where a rounded decimal could hide a difference in the last
                // bits. Text would be compared only by its numeric value.
                std::snprintf(text, sizeof text, "%d:%a ", sqlite3_column_type(all, i), sqlite3_column_double(all, i));
                row += text;
            }
            rows.push_back(row);
        }
        sqlite3_finalize(all);
    }
    // Every statement is finalized by now; sqlite3_close refuses a connection that still has open
    // ones.
    sqlite3_close(db);
    return rows;
}

// Finds the recorded SQL that mentions a tree, or gives an empty string. The caller passes the
// name inside its quotes, so that '1' doesn't also match '10'. The wide layout's whole-plot select
// is left out because it is not the source of a single tree.
std::string TreeSourceOf(const std::string& path, const std::string& tree) {
    std::string source;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "SELECT source FROM _db_index_sources WHERE source LIKE '%' || ?1 || '%' AND source != 'SELECT * FROM grid'",
                       -1, &find, nullptr);
    sqlite3_bind_text(find, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
    // The text belongs to the statement, so it is copied into the string before the finalize.
    if (sqlite3_step(find) == SQLITE_ROW) source = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
    sqlite3_finalize(find);
    sqlite3_close(db);
    return source;
}

// Layer values are bits: the first six entries draw one layer each, and the last draws several in
// one picture, so their stacking is compared too.
const unsigned int kPlotLayers[] = {
    LayerUptakeBlocks, LayerCountBlocks, LayerUptakeClouds, LayerCountClouds, LayerUptakeIsolines, LayerCountIsolines,
    LayerUptakeBlocks | LayerCountIsolines | LayerStemsPlain | LayerStemLabels | LayerScale,
};
const unsigned int kTreeLayers[] = {StemLayerBlocks, StemLayerCloud, StemLayerIsolines};

// Each test gets its own pair of files, generated from the same options and seed. Only the second
// is converted, so any difference a test finds comes from the layout.
class LongLayout : public ::testing::TestWithParam<Plot> {
protected:
    void SetUp() override {
        // Created only when there is none, so the tests of one process share a single object.
        if (!gPrefs) gPrefs = new Preferences;
        // Released in TearDown, while folder still exists.
        logs.reset(new ScopedWorkingDir(folder.Path()));
        const GenOptions options = OptionsOf(GetParam());
        std::string error;
        ASSERT_TRUE(GeneratePlot(options, wide, error)) << error;
        ASSERT_TRUE(GeneratePlot(options, longer, error)) << error;
        ConvertToLong(longer);
    }
    void TearDown() override { logs.reset(); }

    // The check is an EXPECT because a fatal assertion can't be used in a function that returns a
    // value. A helper that failed to load is therefore still returned.
    std::unique_ptr<RenderHelper> Open(const std::string& path) {
        wxString file = wxString::FromUTF8(path.c_str());
        std::unique_ptr<RenderHelper> helper(new RenderHelper(file, ProgressMonitor(0, 0)));
        EXPECT_TRUE(helper->IsLoaded()) << helper->GetLoadError();
        return helper;
    }

    // Every layer and every tree's layers at a few windows and sizes, the same in both.
    void ExpectSamePictures(RenderHelper& a, RenderHelper& b) {
        // Fatal, because the loops below use the names from a for both helpers.
        ASSERT_EQ(a.getTreeNames(), b.getTreeNames());
        const double xmin = a.getPlotXmin(), ymin = a.getPlotYmin();
        const double w = a.getPlotXmax() - xmin, h = a.getPlotYMax() - ymin;
        // Shares of the plot's extent: left, bottom, right, top. On a plot from 0 to 10 the second
        // window runs from 3 to 7 across and from 2 to 6 up.
        const double windows[][4] = {{0, 0, 1, 1}, {0.3, 0.2, 0.7, 0.6}};
        const std::vector<wxString> trees = a.getTreeNames();
        for (const auto& share : windows)
            for (const auto& size : {std::make_pair(240, 180), std::make_pair(97, 61)}) {
                // Both helpers get the same window before either draws; the drawing calls below
                // pass only layers and pixel sizes.
                for (RenderHelper* helper : {&a, &b})
                    helper->resizePlotWindow(xmin + share[0] * w, ymin + share[1] * h, xmin + share[2] * w,
                                             ymin + share[3] * h);
                // The generator is reseeded before each of the two draws. Otherwise anything
                // placed with std::rand would go on from where the first picture stopped, and
                // equal data would give different pixels.
                auto same = [&](const char* what, const wxString& tree, unsigned int layers, auto draw) {
                    std::srand(5);
                    const wxImage first = Pixels(draw(a));
                    std::srand(5);
                    const wxImage second = Pixels(draw(b));
                    EXPECT_TRUE(SamePixels(first, second)) << what << " " << tree << " layers " << layers << " at "
                                                           << size.first << " x " << size.second << ", window "
                                                           << share[0] << ", " << share[1];
                };
                for (unsigned int layers : kPlotLayers)
                    same("plot", "", layers, [&](RenderHelper& helper) {
                        return helper.getbitmap(layers, size.first, size.second);
                    });
                for (const wxString& tree : trees)
                    for (unsigned int layers : kTreeLayers) {
                        // Both get the same colour, so a difference in the pictures can't come
                        // from the stem colours.
                        a.setStemColor(tree, wxColour(10, 200, 30));
                        b.setStemColor(tree, wxColour(10, 200, 30));
                        same("tree", tree, layers, [&](RenderHelper& helper) {
                            return helper.getStemBitmap(layers, tree, size.first, size.second);
                        });
                    }
            }
    }

    // Declaration order matters: the two paths are built from folder, and members are destroyed in
    // reverse, so logs goes before the directory does.
    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::string wide = folder.File("wide.db"), longer = folder.File("long.db");
};

TEST_P(LongLayout, SamePicturesAndIndexRowsFirstOpenAndReopen) {
    {
        // The inner block destroys both helpers before the index tables are read and the files
        // reopened.
        std::unique_ptr<RenderHelper> a = Open(wide), b = Open(longer);
        ExpectSamePictures(*a, *b);
    }
    // The layouts record different SQL as the plot's source, so each file is asked for its own;
    // the rows stored under them must still be equal.
    EXPECT_EQ(IndexRows(wide, "SELECT * FROM grid"), IndexRows(longer, "SELECT gridcell_id, x_coord, y_coord FROM grid"));
    const std::vector<std::string> plotRows = IndexRows(longer, "SELECT gridcell_id, x_coord, y_coord FROM grid");
    // Two tables, each with a heading and one row per cell: a side of 17 gives 2 + 2 * 289 = 580.
    // This also rules out that the comparison above matched two empty lists.
    EXPECT_EQ(plotRows.size(), 2u + 2u * GetParam().side * GetParam().side);
    for (const std::string& tree : GeneratedTreeNames(OptionsOf(GetParam()))) {
        SCOPED_TRACE(tree);
        // A tree is a backquoted column name in the wide layout's SQL and a string value in the
        // long one's, hence the different quotes.
        const std::string wideSource = TreeSourceOf(wide, "`" + tree + "`");
        const std::string longSource = TreeSourceOf(longer, "'" + tree + "'");
        // Without a source both row lists would be empty and the comparison below would pass on
        // nothing.
        ASSERT_FALSE(wideSource.empty());
        ASSERT_FALSE(longSource.empty());
        EXPECT_EQ(IndexRows(wide, wideSource), IndexRows(longer, longSource));
    }
    // Reopened: drawn from the stored tables.
    std::unique_ptr<RenderHelper> a = Open(wide), b = Open(longer);
    ExpectSamePictures(*a, *b);
}

TEST_P(LongLayout, SameTreeStatisticsAndCellTrees) {
    // Each tree's statistics, and the trees listed for a cell, as text.
    auto statistics = [](const std::string& path) {
        Database database(path.c_str());
        std::vector<TreeStatsRow> rows;
        std::string error;
        EXPECT_TRUE(ComputeTreeStats(database, nullptr, ProgressMonitor(0, 0), rows, error)) << error;
        std::vector<std::string> lines;
        // Numbers are compared as TreeStatsNumber writes them, not bit by bit.
        for (const TreeStatsRow& row : rows)
            lines.push_back(row.tree + "," + TreeStatsNumber(row.totalUptake) + "," + std::to_string(row.cells) + "," +
                            TreeStatsNumber(row.areaM2) + "," + TreeStatsNumber(row.sharedShare) + "," +
                            TreeStatsNumber(row.meanDistanceM));
        database.Close();
        return lines;
    };
    const std::vector<std::string> wideRows = statistics(wide);
    EXPECT_FALSE(wideRows.empty());
    EXPECT_EQ(wideRows, statistics(longer));

    auto cellTrees = [&](const std::string& path, double x, double y) {
        Database database(path.c_str());
        CellTrees cell;
        std::string error;
        EXPECT_TRUE(ReadCellTrees(database, x, y, GetParam().cell, cell, error)) << error;
        // The total follows a colon and only a tree's uptake follows an equals sign, so the loop
        // below can tell from '=' that a tree was listed.
        std::string text = cell.found ? cell.gridcellId + ":" + TreeStatsNumber(cell.total) : "none";
        for (const CellTree& tree : cell.trees) text += " " + tree.tree + "=" + TreeStatsNumber(tree.uptake);
        database.Close();
        return text;
    };
    const double cell = GetParam().cell;
    int drawn = 0;  // cells where some tree draws
    for (int i = 0; i < GetParam().side; i += 5)
        for (int j = 0; j < GetParam().side; j += 7) {
            // The offsets keep the point away from whole and half multiples of the cell size,
            // where rounding could pick either neighbour. With cells of 0.3, i = 5 and j = 7 give
            // 1.71 and 2.28.
            const double x = (i + 0.7) * cell, y = (j + 0.6) * cell;
            const std::string listed = cellTrees(wide, x, y);
            EXPECT_EQ(listed, cellTrees(longer, x, y)) << "at " << x << ", " << y;
            if (listed.find('=') != std::string::npos) ++drawn;
        }
    // Guards against a run in which every point listed no tree and the texts matched trivially.
    EXPECT_GT(drawn, 0);
}

TEST_P(LongLayout, SameExports) {
    // Kept in a variable because the case below holds only a pointer into it.
    const std::string tree = GeneratedTreeNames(OptionsOf(GetParam())).back();
    // One export per row; a null oneTree adds no single tree.
    struct Case {
        const char* name;
        bool allTrees, totals, longRows, stems;
        const char* oneTree;
    } cases[] = {
        {"all", true, true, false, true, nullptr},
        {"one", false, false, false, false, tree.c_str()},
        {"totals", false, true, false, false, nullptr},
        {"long", false, false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outputs;
        for (const std::string& dataset : {wide, longer}) {
            // The case name is part of the file name, so no export overwrites an earlier one.
            const std::string out = dataset + "." + c.name + ".csv";
            GridExport exporter(dataset, out);
            exporter.SetAllTrees(c.allTrees);
            exporter.SetTotals(c.totals);
            exporter.SetLongRows(c.longRows);
            if (c.oneTree) exporter.AddTree(c.oneTree);
            if (c.stems) exporter.SetStemOutput(out + ".stems");
            ASSERT_TRUE(exporter.Run()) << exporter.Error();
            // The stems go to a second file, appended here so that one comparison covers both.
            outputs.push_back(ReadBytes(out) + (c.stems ? ReadBytes(out + ".stems") : ""));
        }
        // ReadBytes gives an empty string for a file that wasn't written, so the length is checked
        // before equality means anything.
        EXPECT_GT(outputs[0].size(), 40u);
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// More trees than one select joins: each is looked up cell by cell through the rows' SQL
// index, which the export stores first; the file is the same as from the wide layout.
TEST(LongLayoutExport, MoreTreesThanJoinsGiveTheSameFile) {
    TempDir folder;
    ScopedWorkingDir logs(folder.Path());
    GenOptions options;
    options.side = 9;
    // SQLite joins at most 64 tables in one select, so 70 trees go past the limit.
    options.trees = 70;
    std::string error;
    const std::string wide = folder.File("wide.db"), longer = folder.File("long.db");
    ASSERT_TRUE(GeneratePlot(options, wide, error)) << error;
    ASSERT_TRUE(GeneratePlot(options, longer, error)) << error;
    ConvertToLong(longer);
    std::vector<std::string> outputs;
    for (const std::string& dataset : {wide, longer}) {
        GridExport exporter(dataset, dataset + ".csv");
        exporter.SetAllTrees(true);
        ASSERT_TRUE(exporter.Run()) << exporter.Error();
        outputs.push_back(ReadBytes(dataset + ".csv"));
    }
    // The line end in the search makes 70 the last field of its line.
    EXPECT_NE(outputs[0].find(",70\n"), std::string::npos) << "the header names every tree";
    EXPECT_EQ(outputs[0], outputs[1]);
}

// Tree columns and tree_uptake rows together: the viewer and quillfen-render refuse the
// file with the reason and leave it as it came, byte for byte.
TEST(BothLayouts, TheLoadRefusesTheFileAndWritesNothing) {
    if (!gPrefs) gPrefs = new Preferences;
    TempDir folder;
    ScopedWorkingDir logs(folder.Path());
    const std::string path = folder.File("both.db");
    GenOptions options;
    options.side = 8;
    options.trees = 2;
    std::string error;
    // The generated file is in the wide layout, so it already has its tree columns; one row in the
    // added table is enough to make it hold both.
    ASSERT_TRUE(GeneratePlot(options, path, error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Tree has no declared type, so SQLite keeps '1' as text.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL);"
                               "INSERT INTO tree_uptake VALUES (1, '1', 0.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Taken after the table is added and the connection closed, so the bytes include that change
    // and a later difference can only come from the loads.
    const std::string before = ReadBytes(path);
    // Both ways of writing indexes are tried on the same file in turn. Each helper is destroyed at
    // the end of its round, before the final comparison of the bytes.
    for (auto writing : {RenderHelper::IndexWriting::BeforeReturning, RenderHelper::IndexWriting::InBackground}) {
        wxString file = wxString::FromUTF8(path.c_str());
        RenderHelper helper(file, ProgressMonitor(0, 0), writing);
        EXPECT_FALSE(helper.IsLoaded());
        EXPECT_EQ(helper.GetLoadError(), "The grid table has tree columns and the file also holds a tree_uptake table, "
                                         "so the uptake would be read twice; keep one of the two.");
        EXPECT_TRUE(helper.getTreeNames().empty());
    }
    EXPECT_EQ(ReadBytes(path), before);
}

// The last argument generates the test names. GoogleTest accepts only letters, digits and
// underscores there, which a plot name such as "cells of 0.3, coded names" doesn't satisfy as it
// stands.
INSTANTIATE_TEST_SUITE_P(Plots, LongLayout, ::testing::ValuesIn(kPlots), CaseName());

}  // namespace
