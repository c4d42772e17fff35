// The status bar and the title after real loads, read through real pointer motion; stems
// whose sizes the dataset marks missing; "Grey out other stems" on the stem layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/InspectWindow.h"
#include "data/Database.h"
#include "render/DotPointDataRenderer.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

const std::string kDot = "\xC2\xB7";

class StatusBarTest : public LoadingTest {
protected:
    wxString Field(int field) { return window->GetStatusBar()->GetStatusText(field); }
    std::string Readout() { return std::string(Field(MainWindow::StatusReadout).utf8_str()); }
    std::string Notes() { return std::string(Field(MainWindow::StatusLayerNotes).utf8_str()); }
    ViewTransform Transform() {
        const wxSize canvas = window->GetViewer()->GetSize();
        return window->GetRenderHelper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    }
    // Brings a box to the state as a user does (remembered layers may have ticked it
    // already), and waits for the refresh it causes.
    void ClickBox(wxCheckBox* box, bool checked) {
        if (box->GetValue() == checked) return;
        ASSERT_TRUE(SpinUntil([box] { return box->IsShownOnScreen(); }));
        SyncWithServer();
        mouse.Click(box, 8, box->GetSize().y / 2);
        ASSERT_TRUE(SpinUntil([box, checked] { return box->GetValue() == checked; })) << box->GetLabel();
    }
    void Select(const wxString& name) {
        const int index = window->GetStemList()->FindString(name, true);
        ASSERT_NE(index, wxNOT_FOUND) << name;
        SendListEvent(window->GetStemList(), index, true);
    }

    Mouse mouse;
};

// What the file holds for the cell whose corner is (x, y), summed here with SQL over the
// tree columns, independently of the index tables the readout reads.
struct CellTruth {
    double uptake = 0;
    int trees = 0;
};

CellTruth ReadCell(const std::string& path, double x, double y, const std::vector<std::string>& trees) {
    Database database(path.c_str());
    CellTruth truth;
    for (const std::string& tree : trees) {
        std::string sql = "SELECT \"" + tree + "\" FROM grid WHERE abs(x_coord - ?) < 1e-4 AND abs(y_coord - ?) < 1e-4";
        Statement cell(database, sql.c_str());
        cell.BindDouble(1, x);
        cell.BindDouble(2, y);
        if (!cell.Step()) continue;
        const double value = static_cast<float>(cell.ColumnDouble(0));
        truth.uptake += value;
        truth.trees += value != 0;
    }
    database.Close();
    return truth;
}

bool Same(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    return std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

}  // namespace

TEST_F(StatusBarTest, ReadsTheCellAndTheNearestStemUnderThePointer) {
    const std::string path = NewPlot("readout.db");
    ASSERT_TRUE(Load(path));
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    ASSERT_TRUE(Settle(window));

    // The cell of the grid's middle: corner found from the grid table, pixel through the
    // transform every layer is drawn with.
    double cornerX = 0, cornerY = 0, stemX = 0, stemY = 0;
    std::string nearest;
    {
        Database database(path.c_str());
        Statement middle(database,
                         "SELECT x_coord, y_coord FROM grid ORDER BY abs(x_coord - (SELECT avg(x_coord) FROM grid)) + "
                         "abs(y_coord - (SELECT avg(y_coord) FROM grid)), x_coord, y_coord LIMIT 1");
        ASSERT_TRUE(middle.Step());
        cornerX = static_cast<float>(middle.ColumnDouble(0));
        cornerY = static_cast<float>(middle.ColumnDouble(1));
    }
    const ViewTransform view = Transform();
    const int px = static_cast<int>(view.PixelX(cornerX + 0.5)), py = static_cast<int>(view.PixelY(cornerY + 0.5));
    const double worldX = view.WorldX(px), worldY = view.WorldY(py);
    {
        Database database(path.c_str());
        Statement stem(database, "SELECT Tree, Xrot0, Yrot0 FROM stem ORDER BY (Xrot0 - ?) * (Xrot0 - ?) + "
                                 "(Yrot0 - ?) * (Yrot0 - ?), rowid LIMIT 1");
        stem.BindDouble(1, worldX);
        stem.BindDouble(2, worldX);
        stem.BindDouble(3, worldY);
        stem.BindDouble(4, worldY);
        ASSERT_TRUE(stem.Step());
        nearest = stem.ColumnText(0);
        stemX = static_cast<float>(stem.ColumnDouble(1));
        stemY = static_cast<float>(stem.ColumnDouble(2));
    }
    GenOptions options;
    options.side = 20;
    options.trees = 10;
    options.seed = 3;
    const CellTruth truth = ReadCell(path, cornerX, cornerY, GeneratedTreeNames(options));
    ASSERT_GT(truth.trees, 1) << "the middle of a generated plot draws from several trees";

    const std::string expected =
        std::string(wxString::Format("x %.2f  y %.2f", worldX, worldY).utf8_str()) + " " + kDot + " " +
        std::string(wxString::Format("uptake %.4g", truth.uptake).utf8_str()) + " " + kDot + " " +
        std::to_string(truth.trees) + " trees " + kDot + " nearest " + nearest + " (" +
        std::string(wxString::Format("%.2f", std::hypot(worldX - stemX, worldY - stemY)).utf8_str()) + " m)";
    mouse.MoveTo(viewer, px, py);
    EXPECT_TRUE(SpinUntil([&] { return Readout() == expected; })) << Readout() << "\nexpected\n" << expected;

    // Dragged 100 pixels to the right, the left edge shows ground before the grid's first
    // cell: the readout says so, and still names the nearest stem.
    mouse.Drag(viewer, px, py, px + 100, py);
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    mouse.MoveTo(viewer, 5, py);
    EXPECT_TRUE(SpinUntil([&] {
        const std::string text = Readout();
        return text.find(kDot + " no cell " + kDot + " nearest ") != std::string::npos;
    })) << Readout();

    // Elsewhere the bar sums the dataset up again.
    mouse.MoveTo(window->GetZoomLabel(), 2, 2);
    EXPECT_TRUE(SpinUntil([&] { return Readout() == "readout.db " + kDot + " 400 cells " + kDot + " 10 trees"; }))
        << Readout();
}

TEST_F(StatusBarTest, TitleAndSummaryNameTheLoadedFile) {
    EXPECT_EQ(window->GetTitle(), "Quillfen");
    EXPECT_EQ(window->GetStatusBar()->GetFieldsCount(), 3);
    EXPECT_TRUE(Field(MainWindow::StatusReadout).empty());

    const std::string path = folder.File("Gärten 東京.db");
    WriteNamedPlot(path, {"a", "b", "c"});
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(std::string(window->GetTitle().utf8_str()), "Quillfen \xE2\x80\x94 Gärten 東京.db");
    EXPECT_EQ(Readout(), "Gärten 東京.db " + kDot + " 25 cells " + kDot + " 3 trees");

    // A file that cannot be loaded leaves the title and the summary of the one shown.
    const std::string broken = folder.File("broken.db");
    { Database database(broken.c_str()); database.RunQueries("CREATE TABLE other (a int)"); database.Close(); }
    ASSERT_TRUE(Load(broken));
    EXPECT_EQ(std::string(window->GetTitle().utf8_str()), "Quillfen \xE2\x80\x94 Gärten 東京.db");
    EXPECT_EQ(Readout(), "Gärten 東京.db " + kDot + " 25 cells " + kDot + " 3 trees");
}

TEST_F(StatusBarTest, StemsWithMissingSizesAreSkippedAndCounted) {
    const std::string path = folder.File("missing.db");
    WriteNamedPlot(path, {"a", "b", "c", "d", "e"});
    {
        Database database(path.c_str(), FileOrigin::CreatedHere);  // the user's own edit
        database.RunQueries("UPDATE stem SET Crown_d_m = -1 WHERE Tree IN ('b', 'c');"
                            "UPDATE stem SET dbh = -1 WHERE Tree = 'd';"
                            "UPDATE stem SET Crown_d_m = NULL WHERE Tree = 'e'");
        database.Close();
    }
    ASSERT_TRUE(Load(path));
    EXPECT_TRUE(Notes().empty());

    ClickBox(Box(LayerStemsCrown, 1), true);
    EXPECT_EQ(Notes(), "2 stems without crown size skipped");
    ClickBox(Box(LayerStemsDbh, 1), true);
    EXPECT_EQ(Notes(), "2 stems without crown size skipped " + kDot + " 1 stem without DBH skipped");
    // The count follows the layers shown, also when they come from the cache.
    ClickBox(Box(LayerStemsCrown, 1), false);
    EXPECT_EQ(Notes(), "1 stem without DBH skipped");
    ClickBox(Box(LayerStemsDbh, 1), false);
    EXPECT_TRUE(Notes().empty());

    // The inspector shows the mark as missing, and a NULL as nothing (it used to read 0).
    Select("c");
    EXPECT_EQ(window->GetInspectWindow()->GetValuesColumn()->GetLabel(), "c\n22, 22\nmissing\n1\n");
    Select("e");
    EXPECT_EQ(window->GetInspectWindow()->GetValuesColumn()->GetLabel(), "e\n42, 42\n\n1\n");
}

TEST_F(StatusBarTest, GreyOutDrawsTheOtherStemsGrey) {
    const std::string path = folder.File("grey.db");
    WriteNamedPlot(path, {"a", "b", "c", "d", "e"});
    ASSERT_TRUE(Load(path));
    ClickBox(Box(LayerStemsPlain, 1), true);
    const wxImage plain = window->GetPlotCache(LayerStemsPlain).ConvertToImage();
    ASSERT_TRUE(plain.IsOk());

    // Stem k stands at (10 k + 2, 10 k + 2).
    const ViewTransform view = Transform();
    auto pixelOf = [&](const wxImage& image, int k) {
        const int x = static_cast<int>(view.PixelX(10.0 * k + 2)), y = static_cast<int>(view.PixelY(10.0 * k + 2));
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    const wxColour orange(200, 100, 0), grey = DotPointDataRenderer::GreyedOutColour();
    for (int k = 0; k < 5; ++k) ASSERT_EQ(pixelOf(plain, k), orange) << k;

    // Checked with nothing selected cannot happen (the box shows only with a stem); with
    // "b" selected and the box checked, every other stem turns grey.
    Select("b");
    EXPECT_TRUE(Same(window->GetPlotCache(LayerStemsPlain).ConvertToImage(), plain)) << "until checked";
    InspectWindow* inspector = window->GetInspectWindow();
    inspector->SelectPane(InspectWindow::PaneColors);
    // The first window leaves no room beside it, so the inspector floats over its edge;
    // without a window manager to keep it there, the test puts it on top.
    inspector->Raise();
    ClickBox(inspector->GetGreyOutBox(), true);
    wxImage greyed = window->GetPlotCache(LayerStemsPlain).ConvertToImage();
    EXPECT_EQ(pixelOf(greyed, 1), orange);
    for (int k : {0, 2, 3, 4}) EXPECT_EQ(pixelOf(greyed, k), grey) << k;
    // So does the picture on screen, away from the selected stem's highlight.
    ASSERT_TRUE(SpinUntil([this] { return window->GetViewer()->GetBitmap().IsOk(); }));
    EXPECT_EQ(pixelOf(window->GetViewer()->GetBitmap().ConvertToImage(), 3), grey);

    // Selecting a second stem clears the box, as every new selection does: the picture is
    // the plain one again.
    Select("d");
    EXPECT_FALSE(inspector->GetGreyOutBox()->GetValue());
    EXPECT_TRUE(Same(window->GetPlotCache(LayerStemsPlain).ConvertToImage(), plain));

    // Checked once more: both selected stems keep their colour.
    ClickBox(inspector->GetGreyOutBox(), true);
    greyed = window->GetPlotCache(LayerStemsPlain).ConvertToImage();
    for (int k : {1, 3}) EXPECT_EQ(pixelOf(greyed, k), orange) << k;
    for (int k : {0, 2, 4}) EXPECT_EQ(pixelOf(greyed, k), grey) << k;

    // Unchecked: exactly today's picture.
    ClickBox(inspector->GetGreyOutBox(), false);
    EXPECT_TRUE(Same(window->GetPlotCache(LayerStemsPlain).ConvertToImage(), plain));
}
