// Point renderers over a hand-made stem table: window test of the dots, attribute radii
// scaled by the horizontal scale only, and labels on white boxes.
#include <gtest/gtest.h>

#include <memory>

#include "RenderTestSupport.h"
#include "model/Pointdata.h"
#include "render/DoublePointDataRenderer.h"
#include "render/DotPointDataRenderer.h"
#include "render/LabelPointDataRenderer.h"
#include "tests/common/TempDir.h"

namespace {

class PointRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        logs.reset(new ScopedWorkingDir(folder.Path()));
        const std::string path = folder.File("stems.db");
        {
            Database database(path.c_str());
            database.RunQueries(
                "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double);"
                "INSERT INTO stem VALUES ('a', 0, 0, 2.9, 0);"
                "INSERT INTO stem VALUES ('b', 10, 10, 1, 1);"
                "INSERT INTO stem VALUES ('c', 10.5, 2, 1, 0);"
                "INSERT INTO stem VALUES ('d', 10, 5, 0, 1);");
            database.Close();
        }
        dataset.reset(new Dataset(path.c_str()));
        query = Query("SELECT * FROM stem");
        points.reset(new PointData(dataset.get(), query, "Tree", "Xrot0", "Yrot0", ProgressMonitor(0, 0)));
    }

    template <typename Renderer>
    wxImage Draw(Renderer& renderer, const wxColour& colour) {
        renderer.addColor(colour);
        renderer.setBitmap(BlackBitmap(100, 100));
        return Pixels(renderer.render(points.get()));
    }

    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<Dataset> dataset;
    Query query;
    std::unique_ptr<PointData> points;
};

}  // namespace

TEST_F(PointRendererTest, DotsMarkPointsInsideTheInclusiveWindowOnly) {
    DotPointDataRenderer renderer(0, 0, 10, 10, 100, 100);
    wxImage image = Draw(renderer, wxColour(200, 100, 0));
    EXPECT_TRUE(IsColour(image, 3, 3, 200, 100, 0)) << "a point on the minimum corner";
    EXPECT_TRUE(IsColour(image, 96, 96, 200, 100, 0)) << "a point on the maximum corner";
    EXPECT_TRUE(IsBlack(image, 99, 20)) << "a point just outside gets no dot";
    EXPECT_TRUE(IsColour(image, 99, 52, 200, 100, 0)) << "a point on the right edge";
    EXPECT_TRUE(IsBlack(image, 50, 50));
}

TEST_F(PointRendererTest, AttributeCirclesUseTheAttributeAsRadius) {
    DoublePointDataRenderer crown(0, 0, 10, 10, 100, 100);
    crown.setdiameter("Crown_d_m");
    wxImage crowns = Draw(crown, wxColour(0, 150, 0));
    // 2.9 units at 10 pixels per unit: radius 29 around (0, 0).
    EXPECT_TRUE(IsColour(crowns, 0, 27, 0, 150, 0));
    EXPECT_TRUE(IsColour(crowns, 27, 0, 0, 150, 0));
    EXPECT_TRUE(IsBlack(crowns, 0, 31));

    DoublePointDataRenderer dbh(0, 0, 10, 10, 100, 100);
    wxImage trunks = Draw(dbh, wxColour(150, 60, 0));
    EXPECT_TRUE(IsBlack(trunks, 0, 0)) << "dbh 0 draws nothing";
    EXPECT_TRUE(IsBlack(trunks, 1, 1));
    EXPECT_TRUE(IsColour(trunks, 95, 95, 150, 60, 0)) << "radius 10 around (100, 100)";
}

TEST_F(PointRendererTest, CirclesStayRoundInANonSquareWindow) {
    // 5 pixels per unit across, 10 down: 'd' at (10, 5) lands on (50, 50) with radius 5.
    DoublePointDataRenderer dbh(0, 0, 20, 10, 100, 100);
    wxImage image = Draw(dbh, wxColour(150, 60, 0));
    EXPECT_TRUE(IsColour(image, 50, 52, 150, 60, 0));
    EXPECT_TRUE(IsColour(image, 52, 50, 150, 60, 0));
    EXPECT_TRUE(IsBlack(image, 50, 58)) << "the radius is not scaled by the vertical scale";
}

TEST_F(PointRendererTest, LabelsSitOnWhiteBoxesAtThePoint) {
    LabelPointDataRenderer labels(0, 0, 20, 20, 100, 100);
    wxImage image = Draw(labels, wxColour(1, 1, 1));
    // 'b' at (10, 10): box from (50, 50).
    EXPECT_TRUE(IsColour(image, 50, 50, 255, 255, 255));
    int nearBlack = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 50; x < 62; ++x) nearBlack += IsColour(image, x, y, 1, 1, 1);
    EXPECT_GT(nearBlack, 0);
    EXPECT_TRUE(IsBlack(image, 45, 45));
}
