// Crowded stems stay readable: the plain dots shrink to the stems' spacing on the screen
// (and keep their fixed size while stems are sparse), and labels that would overlap are
// left out (and none while there is room).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "model/Pointdata.h"
#include "render/DotPointDataRenderer.h"
#include "render/LabelPointDataRenderer.h"
#include "render/StemDensity.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"
#include "tools/gen/Generator.h"

namespace {

// Places come row by row from (10, 10): Lattice(4, 4, 1) gives 16 of them, from 10 to 13 on both
// axes.
std::vector<PixelPlace> Lattice(int across, int down, double spacing) {
    std::vector<PixelPlace> places;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i) places.push_back({10 + i * spacing, 10 + j * spacing});
    return places;
}

// The comparisons are strict, so touching edges are no overlap: with a at left 0 and b at left 30,
// both 30 wide, 30 < 0 + 30 fails.
bool Overlap(const LabelBox& a, const LabelBox& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

}  // namespace

TEST(StemDensityTest, DotsShrinkToTheSpacingOnlyWhereStemsCrowd) {
    struct Case {
        const char* layout;
        std::vector<PixelPlace> places;
        int radius;
    } cases[] = {
        {"no stem", {}, 10},
        {"one stem", {{5, 5}}, 10},
        {"stems on one spot", std::vector<PixelPlace>(50, PixelPlace{7, 7}), 10},
        {"a dot's width apart", Lattice(10, 10, 20), 10},
        {"far apart", Lattice(5, 4, 300), 10},
        {"a hair closer", Lattice(10, 10, 19.9), 9},
        {"8 pixels apart", Lattice(30, 30, 8), 4},
        {"3 pixels apart", Lattice(100, 100, 3), 1},
        {"closer than a pixel: the minimum", Lattice(300, 300, 0.4), 1},
        // One crowded corner in a sparse plot does not make the typical spacing.
        {"sparse with a crowded corner", [] {
             std::vector<PixelPlace> places = Lattice(10, 10, 40);
             // Adds 16 places 1 pixel apart to 100 that are 40 apart; a radius led by the closest
             // pair would be 1 here, not 10.
             for (const PixelPlace& place : Lattice(4, 4, 1)) places.push_back(place);
             return places;
         }(), 10},
    };
    for (const Case& c : cases) EXPECT_EQ(DotRadius(c.places), c.radius) << c.layout;
}

// Checks both directions, because keeping too few labels would pass the overlap check alone, and
// keeping too many would pass the other.
TEST(StemDensityTest, KeptLabelsNeverOverlapAndEachLeftOutOneMeetsAnEarlierKeptOne) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> place(-20, 400), length(1, 60);
    std::vector<LabelBox> boxes;
    // Places start at -20, so some boxes begin left of or above zero. The braces fix the order of
    // the draws: left, top, width.
    for (int i = 0; i < 3000; ++i) boxes.push_back({place(random), place(random), length(random), 16});
    size_t measured = 0;
    const std::vector<bool> kept = KeepLabels(
        boxes.size(), [&](size_t i) { return PixelPlace{double(boxes[i].left), double(boxes[i].top)}; },
        [&](size_t i) {
            ++measured;
            return boxes[i];
        });
    ASSERT_EQ(kept.size(), boxes.size());
    size_t keptCount = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (kept[i]) ++keptCount;
        bool metEarlier = false;
        for (size_t j = 0; j < i; ++j) {
            // A label that was left out takes up no room, so meeting it neither forbids nor
            // excuses anything.
            if (!kept[j] || !Overlap(boxes[i], boxes[j])) continue;
            EXPECT_FALSE(kept[i]) << i << " overlaps " << j;
            metEarlier = true;
        }
        EXPECT_TRUE(kept[i] || metEarlier) << i << " was left out with room";
    }
    // The boxes add up to about 3000 x 30 x 16 = 1.4 million pixels on a field of some 177000,
    // about eight times too many.
    EXPECT_LT(keptCount, boxes.size() / 2);
    EXPECT_LT(measured, boxes.size()) << "labels starting on a kept one are not measured";
}

TEST(StemDensityTest, LabelsWithRoomAreAllKept) {
    // Side by side and stacked, edges touching but no pixel shared.
    std::vector<LabelBox> boxes;
    // The steps equal the box size, 30 across and 16 down, so each box starts on the pixel where
    // its neighbour ends.
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) boxes.push_back({i * 30, j * 16, 30, 16});
    const std::vector<bool> kept = KeepLabels(
        boxes.size(), [&](size_t i) { return PixelPlace{double(boxes[i].left), double(boxes[i].top)}; },
        [&](size_t i) { return boxes[i]; });
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i]) << i;
}

namespace {

// The point renderers over a stem table of rows x rows stems spacing units apart.
class DenseStemsTest : public ::testing::Test {
protected:
    void SetUp() override { logs.reset(new ScopedWorkingDir(folder.Path())); }
    // Can be called again within a test, but with another value of rows: the file is named by rows
    // alone, and CREATE TABLE would meet the table already there.
    void Fill(int rows, double spacing) {
        // The points were built on a plain pointer to the dataset, so they go first.
        points.reset();
        dataset.reset();
        const std::string path = folder.File("stems" + std::to_string(rows) + ".db");
        {
            Database database(path.c_str());
            database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double);");
            // One transaction around all inserts spares a commit for each of up to 1600 rows.
            std::string sql = "BEGIN;";
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < rows; ++i)
                    sql += "INSERT INTO stem VALUES ('T" + std::to_string(j * rows + i) + "', " +
                           std::to_string(i * spacing) + ", " + std::to_string(j * spacing) + ");";
            sql += "COMMIT;";
            database.RunQueries(sql.c_str());
            database.Close();
        }
        dataset.reset(new Dataset(path.c_str()));
        query = Query("SELECT * FROM stem");
        points.reset(new PointData(dataset.get(), query, "Tree", "Xrot0", "Yrot0", ProgressMonitor(0, 0)));
    }
    // Counts every pixel that is not black, so it measures drawn area only on a black background
    // and with colours other than black.
    static size_t Coloured(const wxImage& image) {
        size_t count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                count += !IsBlack(image, x, y);
        return count;
    }

    // Members are destroyed in reverse order: the points go before the dataset they point to, and
    // the working directory guard before its folder.
    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<Dataset> dataset;
    Query query;
    std::unique_ptr<PointData> points;
};

}  // namespace

TEST_F(DenseStemsTest, SparseDotsKeepTheirSizeAndDenseOnesLeaveTheMapShowing) {
    // One stem alone: a dot of the fixed size, the measure of the others.
    Fill(1, 1);
    DotPointDataRenderer alone(-10, -10, 10, 10, 200, 200);
    alone.addColor(wxColour(200, 100, 0));
    const size_t one = Coloured(Painted(alone, points.get(), 200, 200));
    ASSERT_GT(one, 200u);

    // 4 x 4 stems 30 pixels apart: the same dot at each.
    Fill(4, 3);
    // 20 units on 200 pixels are 10 pixels per unit. The dots lie between about 20 and 130, clear
    // of the edges and of each other, which is why the count can be exactly 16 times one dot.
    DotPointDataRenderer sparse(-3, -3, 17, 17, 200, 200);
    sparse.addColor(wxColour(200, 100, 0));
    EXPECT_EQ(Coloured(Painted(sparse, points.get(), 200, 200)), 16 * one);
    EXPECT_EQ(sparse.dotRadius(), 10);

    // 40 x 40 stems 4 pixels apart: dots of radius 2, most of the map still shows.
    Fill(40, 1);
    DotPointDataRenderer dense(-5, -5, 45, 45, 200, 200);
    dense.addColor(wxColour(200, 100, 0));
    const size_t covered = Coloured(Painted(dense, points.get(), 200, 200));
    EXPECT_EQ(dense.dotRadius(), 2);
    // The limit is 30000 pixels. Dots of the fixed radius 10 would merge into a block of about 176
    // x 176, some 30900, and fail.
    EXPECT_LT(covered, 200u * 200u * 3 / 4);
}

TEST_F(DenseStemsTest, CrowdedLabelsAreCountedAndSparseOnesAllWritten) {
    Fill(4, 10);
    LabelPointDataRenderer sparse(0, 0, 40, 40, 400, 400);
    sparse.addColor(wxColour(1, 1, 1));
    // The picture itself is not needed; painting is what settles the count read next.
    Painted(sparse, points.get(), 400, 400);
    EXPECT_EQ(sparse.leftOutCount(), 0);

    Fill(30, 1);
    LabelPointDataRenderer dense(0, 0, 30, 30, 300, 300);
    dense.addColor(wxColour(1, 1, 1));
    Painted(dense, points.get(), 300, 300);
    // Of 900 labels only 10 pixels apart, more than half must go, yet at least one must still be
    // written.
    EXPECT_GT(dense.leftOutCount(), 450);
    EXPECT_LT(dense.leftOutCount(), 900);
}

TEST(StemDensityToolTest, RenderSaysHowManyLabelsItLeftOut) {
    TempDir folder;
    GenOptions options;
    options.side = 10;
    options.trees = 3;
    const std::string path = folder.File("plot.db");
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, path, error)) << error;
    // Both runs use the same arguments, so only the stems added in between can change what the
    // tool says.
    const std::vector<std::string> args = {"plot.db", "out.png", "--layers", "stems,labels", "--size", "300x200"};
    const RunWatch watch{std::chrono::milliseconds(0), std::chrono::seconds(300), ""};
    ToolResult sparse = RunProgramWatched(BuiltToolPath("quillfen-render"), folder.Path(), args, watch);
    ASSERT_EQ(sparse.status, 0) << sparse.err;
    // These words are part of the message looked for after the second run, so here they show that
    // nothing was reported.
    EXPECT_EQ(sparse.err.find("left out"), std::string::npos) << sparse.err;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    // A 20 x 20 lattice from 1 to 8.6 in steps of 0.4: i = 25 gives column 5 and row 1, so (3.0,
    // 1.4).
    for (int i = 0; i < 400; ++i)
        sql += "INSERT INTO stem (Tree, Xrot0, Yrot0) VALUES ('crowded " + std::to_string(i) + "', " +
               std::to_string(1 + (i % 20) * 0.4) + ", " + std::to_string(1 + (i / 20) * 0.4) + ");";
    sql += "COMMIT;";
    // A failure here does not end the test, so the connection is still closed before the tool
    // opens the file.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ToolResult dense = RunProgramWatched(BuiltToolPath("quillfen-render"), folder.Path(), args, watch);
    ASSERT_EQ(dense.status, 0) << dense.err;
    const std::string said = "labels left out where they would overlap; a smaller --window shows them";
    EXPECT_NE(dense.err.find(said), std::string::npos) << dense.err;
}
