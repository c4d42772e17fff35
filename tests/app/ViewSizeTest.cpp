// The view in a real window: a resize renders every layer again at the new size once the size
// settles, a short window scrolls its left column instead of cutting it off, and a dataset
// with nothing to draw in its grid layers says so once when it opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>

#include "data/Database.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"

namespace {

class ViewSizeTest : public LoadingTest {
protected:
    // Every bitmap handed to the canvas has the canvas's current size.
    bool LayersMatchCanvas() {
        const wxSize canvas = window->GetViewer()->GetSize();
        if (Shown().empty()) return false;
        for (const wxBitmap& layer : Shown())
            if (layer.GetWidth() != canvas.GetWidth() || layer.GetHeight() != canvas.GetHeight()) return false;
        return true;
    }
    // A dataset of 4 x 4 cells of 10 m (0..30) with the given uptake in every cell, or no
    // cells at all, and two stems at (5, 5) and (55, 45).
    std::string SmallDataset(const std::string& name, bool withCells, double uptake) {
        const std::string path = folder.File(name);
        Database database(path.c_str());
        database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double);"
                            "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, dbh double);"
                            "INSERT INTO stem VALUES ('a', 5, 5, 0.2);"
                            "INSERT INTO stem VALUES ('b', 55, 45, 0.3)");
        for (int i = 0; withCells && i < 16; ++i)
            database.RunQueries(Query("INSERT INTO grid VALUES (%d, %d, %d, %f)", i + 1, (i % 4) * 10,
                                      (i / 4) * 10, uptake).GetQuery());
        database.Close();
        return path;
    }
};

}  // namespace

TEST_F(ViewSizeTest, AResizeRendersEveryLayerAgainAtTheNewSize) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 1)->SetValue(true);    // uptake blocks
    Box(256, 1)->SetValue(true);  // scale
    window->RefreshView();
    window->SelectStem(window->GetStemList()->GetString(0));  // the highlight on top
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    const wxSize before = viewer->GetSize();
    ASSERT_TRUE(LayersMatchCanvas());

    // A real resize of the frame; the canvas grows with it.
    window->SetSize(wxSize(980, 720));
    ASSERT_TRUE(SpinUntil([viewer, before] { return viewer->GetSize() != before; }, 5000));
    ASSERT_TRUE(SpinUntil([this] { return LayersMatchCanvas(); }, 5000))
        << "layers still at " << Shown().front().GetWidth() << " x " << Shown().front().GetHeight();
    EXPECT_EQ(Shown().size(), 3u);  // blocks, scale, highlight
    ASSERT_TRUE(SpinUntil([viewer] {
        const wxBitmap composite = viewer->GetBitmap();
        return composite.IsOk() && composite.GetSize() == viewer->GetSize();
    }));

    // And back down: the view follows again.
    const wxSize larger = viewer->GetSize();
    window->SetSize(wxSize(700, 500));
    ASSERT_TRUE(SpinUntil([viewer, larger] { return viewer->GetSize() != larger; }, 5000));
    EXPECT_TRUE(SpinUntil([this] { return LayersMatchCanvas(); }, 5000));
}

TEST_F(ViewSizeTest, AShortWindowScrollsTheLeftColumnInsteadOfCuttingItOff) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    window->SetSize(wxSize(520, 240));
    ASSERT_TRUE(SpinUntil([this] { return window->GetSize().GetHeight() <= 260; }, 5000));
    wxScrolledWindow* left = window->GetLeftPane();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(SpinUntil([left] { return left->GetVirtualSize().GetHeight() > left->GetClientSize().GetHeight(); }))
        << "the column is taller than its room and scrolls";
    for (const Layer& layer : window->GetLayers()) {
        wxCheckBox* box = layer.checkBox;
        EXPECT_EQ(box->GetParent(), left);
        EXPECT_GE(box->GetSize().GetWidth(), box->GetBestSize().GetWidth()) << box->GetLabel();
        EXPECT_GE(box->GetSize().GetHeight(), box->GetBestSize().GetHeight()) << box->GetLabel();
        EXPECT_LE(box->GetPosition().x + box->GetSize().GetWidth(), left->GetClientSize().GetWidth())
            << box->GetLabel() << " fits across";
    }
    EXPECT_GT(window->GetStemList()->GetSize().GetHeight(), 0);
    EXPECT_GT(window->GetViewer()->GetSize().GetWidth(), 0) << "the canvas keeps its room";

    // Scrolling reaches the last control.
    left->Scroll(0, left->GetVirtualSize().GetHeight());
    wxWindow* stemList = window->GetStemList();
    ASSERT_TRUE(SpinUntil([stemList, left] {
        return stemList->GetPosition().y < left->GetClientSize().GetHeight();
    }));
}

TEST_F(ViewSizeTest, AnEmptyGridTakesTheStemsExtentsAndSaysSoOnce) {
    ASSERT_TRUE(Load(SmallDataset("empty.db", false, 0)));
    RenderHelper* helper = window->GetRenderHelper();
    ASSERT_NE(helper, nullptr) << "the stems are still shown";
    EXPECT_EQ(helper->getPlotXmin(), 5);
    EXPECT_EQ(helper->getPlotYmin(), 5);
    EXPECT_EQ(helper->getPlotXmax(), 55);
    EXPECT_EQ(helper->getPlotYMax(), 45);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.Find("holds no root data"), wxNOT_FOUND) << prompts->messages[0].text;
    EXPECT_TRUE(prompts->messages[0].style & wxICON_INFORMATION);

    // Layers and refreshes say nothing more.
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    window->OnMoveView(5, 5);
    EXPECT_EQ(prompts->messages.size(), 1u);
}

TEST_F(ViewSizeTest, UptakeZeroEverywhereIsReportedOnceAndOrdinaryPlotsSayNothing) {
    ASSERT_TRUE(Load(SmallDataset("zero.db", true, 0)));
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.Find("no nitrogen uptake"), wxNOT_FOUND) << prompts->messages[0].text;
    RenderHelper* helper = window->GetRenderHelper();
    ASSERT_NE(helper, nullptr);
    // Cells and stems together: the view, one 10 m cell past the window, ends at the stem
    // at x 55, beyond the last cell (30..40).
    EXPECT_EQ(helper->getPlotXmax(), 45);
    EXPECT_EQ(helper->getPlotYMax(), 35);

    ASSERT_TRUE(Load(SmallDataset("some.db", true, 2.5)));
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    EXPECT_EQ(prompts->messages.size(), 1u) << "datasets with uptake open without a word";
}
