// Point renderers over a hand-made stem table: window test of the dots, attribute radii
// scaled by the horizontal scale only, and labels on white boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "RenderTestSupport.h"
#include "model/Pointdata.h"
#include "render/DoublePointDataRenderer.h"
#include "render/DotPointDataRenderer.h"
#include "render/LabelPointDataRenderer.h"
#include "tests/common/TempDir.h"

namespace {

// A stem table in a scratch dataset and its points, for the point renderers to draw.
class StemTableTest : public ::testing::Test {
protected:
    // The INSERT statements that fill the stem table.
    virtual const char* StemRows() const = 0;

    // The table is written through its own Database, closed before the Dataset opens the same
    // file. The working directory is switched first, so that files written under relative names
    // land in the scratch folder.
    void SetUp() override {
        logs.reset(new ScopedWorkingDir(folder.Path()));
        const std::string path = folder.File("stems.db");
        {
            Database database(path.c_str());
            const std::string sql =
                std::string("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double);") +
                StemRows();
            database.RunQueries(sql.c_str());
            database.Close();
        }
        dataset.reset(new Dataset(path.c_str()));
        query = Query("SELECT * FROM stem");
        points.reset(new PointData(dataset.get(), query, "Tree", "Xrot0", "Yrot0", ProgressMonitor(0, 0)));
    }

    template <typename Renderer>
    wxImage Draw(Renderer& renderer, const wxColour& colour) {
        renderer.addColor(colour);
        return Painted(renderer, points.get(), 100, 100);
    }

    // Members are destroyed in reverse order: the points go before the dataset they were built
    // from, and the folder goes last, after the dataset on the file inside it.
    TempDir folder;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<Dataset> dataset;
    Query query;
    std::unique_ptr<PointData> points;
};

class PointRendererTest : public StemTableTest {
protected:
    // Values are in column order: name, x, y, crown, dbh. 'a' has a crown but dbh 0 and 'd' a dbh
    // but crown 0, so reading the wrong attribute shows up as a missing or an extra circle.
    const char* StemRows() const override {
        return "INSERT INTO stem VALUES ('a', 0, 0, 2.9, 0);"
               "INSERT INTO stem VALUES ('b', 10, 10, 1, 1);"
               "INSERT INTO stem VALUES ('c', 10.5, 2, 1, 0);"
               "INSERT INTO stem VALUES ('d', 10, 5, 0, 1);";
    }
};

}  // namespace

TEST_F(PointRendererTest, DotsMarkPointsInsideTheInclusiveWindowOnly) {
    // The window is 10 units over 100 pixels, and y is not flipped. 'b' at (10, 10) maps to pixel
    // (100, 100), one past the last, so its dot is looked for at (96, 96), on the part that
    // reaches back into the picture.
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
    // Despite the setter's name the value serves as a radius: taken as a diameter, 2.9 would reach
    // 14.5 pixels and (0, 27) would stay black.
    crown.setdiameter("Crown_d_m");
    wxImage crowns = Draw(crown, wxColour(0, 150, 0));
    // 2.9 units at 10 pixels per unit: radius 29 around (0, 0).
    EXPECT_TRUE(IsColour(crowns, 0, 27, 0, 150, 0));
    EXPECT_TRUE(IsColour(crowns, 27, 0, 0, 150, 0));
    EXPECT_TRUE(IsBlack(crowns, 0, 31));

    // Without a call to setdiameter the renderer uses dbh. 'b' has dbh 1, and (95, 95) is about 7
    // pixels from its centre.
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
    // (50, 58) is 8 pixels below the centre: outside a radius of 5, but inside the 10 that the
    // vertical scale would give.
    EXPECT_TRUE(IsBlack(image, 50, 58)) << "the radius is not scaled by the vertical scale";
}

TEST_F(PointRendererTest, LabelsSitOnWhiteBoxesAtThePoint) {
    LabelPointDataRenderer labels(0, 0, 20, 20, 100, 100);
    // (1, 1, 1) can be told from the untouched (0, 0, 0) background, so the glyph pixels can be
    // counted by exact colour.
    wxImage image = Draw(labels, wxColour(1, 1, 1));
    // 'b' at (10, 10): box from (50, 50).
    EXPECT_TRUE(IsColour(image, 50, 50, 255, 255, 255));
    int nearBlack = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 50; x < 62; ++x) nearBlack += IsColour(image, x, y, 1, 1, 1);
    EXPECT_GT(nearBlack, 0);
    // The box extends right and down from the point and is not centred on it, so the pixel up and
    // left of (50, 50) is untouched.
    EXPECT_TRUE(IsBlack(image, 45, 45));
}

namespace {

// Two stems on one spot, the small one first, so that drawing in table order would let the
// large one cover it; one stem whose sizes are marked missing; one whose crown is NULL.
class StemEmphasisTest : public StemTableTest {
protected:
    // At 10 pixels per unit the crowns of 'small' and 'large' get radius 10 and 30 around (50,
    // 50), so a pixel 25 below the centre belongs to 'large' alone.
    const char* StemRows() const override {
        return "INSERT INTO stem VALUES ('small', 5, 5, 1, 1);"
               "INSERT INTO stem VALUES ('large', 5, 5, 3, 3);"
               "INSERT INTO stem VALUES ('gone', 2, 8, -1, -1);"
               "INSERT INTO stem VALUES ('unknown', 8, 2, NULL, 0.5);";
    }
};

const wxColour kGrey = DotPointDataRenderer::GreyedOutColour();

}  // namespace

TEST_F(StemEmphasisTest, MissingSizesAreSkippedAndCountedOnlyWhenAsked) {
    // A minimum radius makes the missing stem visible when it is not skipped.
    struct Case {
        bool skip;
        bool goneDrawn;
        int skipped;
    } cases[] = {{false, true, 0}, {true, false, 1}};
    for (const Case& c : cases) {
        DoublePointDataRenderer crown(0, 0, 10, 10, 100, 100);
        crown.setdiameter("Crown_d_m");
        crown.setMinimumRadius(3);
        crown.setSkipMissing(c.skip);
        wxImage image = Draw(crown, wxColour(0, 150, 0));
        EXPECT_EQ(IsColour(image, 20, 80, 0, 150, 0), c.goneDrawn) << "skip " << c.skip;
        EXPECT_EQ(crown.skippedCount(), c.skipped) << "skip " << c.skip;
        // 'unknown' is drawn at the minimum radius with either setting and is not part of the
        // skipped count.
        EXPECT_TRUE(IsColour(image, 80, 20, 0, 150, 0)) << "a NULL size is no missing mark";
        EXPECT_TRUE(IsColour(image, 50, 75, 0, 150, 0)) << "the other stems are drawn";
    }
}

TEST_F(StemEmphasisTest, GreyingOutDrawsTheOthersGreyAndTheKeptOnTop) {
    DoublePointDataRenderer crown(0, 0, 10, 10, 100, 100);
    crown.setdiameter("Crown_d_m");
    crown.greyOutAllBut({"small"});
    wxImage crowns = Draw(crown, wxColour(0, 150, 0));
    // Table order would paint 'large' over 'small'; green at the centre shows that the kept stem
    // was painted after the grey one.
    EXPECT_TRUE(IsColour(crowns, 50, 50, 0, 150, 0)) << "the kept stem over the larger grey one";
    EXPECT_TRUE(IsColour(crowns, 50, 75, kGrey.Red(), kGrey.Green(), kGrey.Blue()));

    DotPointDataRenderer dots(0, 0, 10, 10, 100, 100);
    dots.greyOutAllBut({"gone"});
    wxImage plain = Draw(dots, wxColour(200, 100, 0));
    EXPECT_TRUE(IsColour(plain, 20, 80, 200, 100, 0));
    EXPECT_TRUE(IsColour(plain, 50, 50, kGrey.Red(), kGrey.Green(), kGrey.Blue()));
    EXPECT_TRUE(IsColour(plain, 80, 20, kGrey.Red(), kGrey.Green(), kGrey.Blue()));

    LabelPointDataRenderer labels(0, 0, 10, 10, 100, 100);
    labels.greyOutAllBut({"unknown"});
    wxImage text = Draw(labels, wxColour(1, 1, 1));
    int kept = 0, grey = 0;
    // The whole picture is searched because glyph positions depend on the font; one pixel of the
    // exact colour is enough for each count.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            kept += IsColour(text, x, y, 1, 1, 1);
            grey += IsColour(text, x, y, kGrey.Red(), kGrey.Green(), kGrey.Blue());
        }
    EXPECT_GT(kept, 0) << "the kept stem's label keeps its colour";
    EXPECT_GT(grey, 0) << "the others' labels are grey";
}

namespace {

// One stem named by 400,000 times 'W' and one named exactly as its label should read: the
// first 79 characters and an ellipsis.
class HugeNameTest : public StemTableTest {
protected:
    const char* StemRows() const override {
        return "INSERT INTO stem VALUES ('T' || replace(hex(zeroblob(400000)), '00', 'W'), 0, 2, 1, 1);"
               "INSERT INTO stem VALUES ('T' || replace(hex(zeroblob(78)), '00', 'W') || '\xE2\x80\xA6', 0, 12, 1, 1);";
    }
};

}  // namespace

TEST_F(HugeNameTest, AHugeNameIsLabelledWithItsShortenedText) {
    // 100 pixels a unit across, 10 down: the labels start at (0, 20) and (0, 120).
    const int width = 2000, height = 200, apart = 100;
    LabelPointDataRenderer labels(0, 0, 20, 20, width, height);
    labels.addColor(wxColour(1, 1, 1));
    const wxImage image = Painted(labels, points.get(), width, height);
    ASSERT_TRUE(image.IsOk());
    int rightmost = -1;
    bool same = true;
    for (int y = 0; y < apart; ++y)
        for (int x = 0; x < width; ++x) {
            if (!IsBlack(image, x, y)) rightmost = std::max(rightmost, x);
            same = same && image.GetRed(x, y) == image.GetRed(x, y + apart) &&
                   image.GetGreen(x, y) == image.GetGreen(x, y + apart) &&
                   image.GetBlue(x, y) == image.GetBlue(x, y + apart);
        }
    EXPECT_TRUE(same) << "the huge name's label differs from its shortened text's";
    EXPECT_GT(rightmost, 100) << "a label is drawn";
    // 80 characters of 14 points end well inside; the whole name would run off the edge.
    EXPECT_LT(rightmost, width - 200);
}
