// The legend beside the canvas: shown for checked grid layers only, following the
// preferences and the selected trees, and put beside the map by Save Image when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/settings.h>

#include "app/LegendPanel.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindow.h"
#include "render/ColorRamps.h"
#include "render/LegendPicture.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/Colours.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/NamedPlot.h"

namespace {

class LegendTest : public LoadingTest {
protected:
    void TearDown() override {
        // Other tests expect the default colours.
        gPrefs->SetUseCustomColors(false);
        gPrefs->SetSmoothGradient(false);
        gPrefs->SetLowColor(Rgba{0, 0, 255});
        gPrefs->SetHighColor(Rgba{255, 0, 0});
        gPrefs->SetColorSteps(5);
        LoadingTest::TearDown();
    }
    LegendPanel* Panel() { return window->GetLegendPanel(); }
    // Clicks a layer's check box with the mouse and waits for its new state.
    void Click(wxCheckBox* box) {
        const bool was = box->GetValue();
        const wxSize size = box->GetSize();
        mouse.Click(box, size.x / 2, size.y / 2);
        ASSERT_TRUE(SpinUntil([box, was] { return box->GetValue() != was; }));
    }
    // Saves through File > Save Image and reads the picture back.
    wxImage Save(const std::string& name) {
        prompts->saveAnswer = wxString::FromUTF8(folder.File(name));
        Menu(ID_SAVE_IMAGE);
        wxImage saved;
        EXPECT_TRUE(saved.LoadFile(prompts->saveAnswer, wxBITMAP_TYPE_PNG));
        return saved;
    }
    Mouse mouse;
};

TEST_F(LegendTest, ShownBesideTheCanvasForCheckedGridLayersOnly) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Viewer* viewer = window->GetViewer();
    // Both sizes are kept, since showing the legend must widen the frame without touching the
    // canvas, and hiding it must bring both back.
    const wxSize plain = viewer->GetSize(), frame = window->GetSize();
    EXPECT_FALSE(Panel()->IsShown());

    Click(Box(16, 1));  // stems: no legend
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_EQ(viewer->GetSize(), plain);

    Click(Box(1, 1));
    ASSERT_TRUE(Panel()->IsShown());
    // Screen coordinates put the canvas, the panel and the frame on one scale, whatever their
    // parents are.
    const wxRect canvas = viewer->GetScreenRect(), beside = Panel()->GetScreenRect();
    EXPECT_EQ(viewer->GetSize(), plain) << "the canvas keeps its size";
    EXPECT_GT(window->GetSize().GetWidth(), frame.GetWidth()) << "the frame widens for the legend";
    // GetRight is the last column inside a rectangle: a canvas from 100 with a width of 400 ends
    // at 499, so a panel starting at 500 passes.
    EXPECT_GT(beside.GetLeft(), canvas.GetRight()) << "right of the canvas, not over it";
    EXPECT_LE(beside.GetRight(), window->GetScreenRect().GetRight()) << "inside the frame";
    const Legend& legend = Panel()->GetLegend();
    ASSERT_EQ(legend.sections.size(), 1u);
    EXPECT_EQ(legend.sections[0].title, "Total Nitrogen Uptake (blocks)");
    ASSERT_EQ(legend.sections[0].entries.size(), 5u);

    // On screen, each swatch shows its ramp colour.
    const LegendLayout layout = LayoutLegend(legend);
    // Painting may lag behind the layout, so the screen is read anew at each try. The capture
    // starts at the panel's top left corner, which lets the swatch positions of the layout be used
    // in it unchanged. The sample lies 7 pixels into the swatch, away from its edge.
    auto swatchesOnScreen = [&] {
        const wxImage screen = ReadScreen(beside);
        if (!screen.IsOk()) return false;
        for (size_t k = 0; k < 5; ++k) {
            const wxPoint middle = layout.swatches[0][k].GetPosition() + wxSize(7, 7);
            if (At(screen, middle.x, middle.y) != kFixedRamp[k]) return false;
        }
        return true;
    };
    EXPECT_TRUE(SpinUntil(swatchesOnScreen)) << "the swatches never showed their colours";

    // A selected tree's cloud: one entry in the tree's colour.
    const wxString tree = window->GetStemNames().at(2);
    window->SelectStem(tree);
    // The blocks are still ticked, so the cloud's section comes second, after theirs.
    Click(Box(4, 2));
    const Legend& withTree = Panel()->GetLegend();
    ASSERT_EQ(withTree.sections.size(), 2u);
    EXPECT_EQ(withTree.sections[1].title, "Nitrogen Uptake (Cloud)");
    ASSERT_EQ(withTree.sections[1].entries.size(), 1u);
    EXPECT_EQ(Name(withTree.sections[1].entries[0].colour),
              Name(window->GetRenderHelper()->getStemColor(tree)));

    // The tree stays selected, yet the panel goes once both grid layers are unticked: the legend
    // depends on the boxes and not on the selection alone.
    Click(Box(4, 2));
    Click(Box(1, 1));
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_EQ(viewer->GetSize(), plain);
    EXPECT_EQ(window->GetSize(), frame) << "the frame as before";
}

TEST_F(LegendTest, SaveImageOffersTheLegendBesideTheMap) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Viewer* viewer = window->GetViewer();
    Toggle(Box(16, 1));
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    wxImage saved = Save("stems.png");
    // The stem dots are on view, but they have no legend, so Save Image must not ask about one.
    EXPECT_EQ(prompts->legendAsked, 0) << "nothing to offer without a grid layer";
    EXPECT_EQ(saved.GetSize(), viewer->GetSize());

    Toggle(Box(1, 1));
    // The frame was laid out again when the legend appeared. Waiting until the bitmap has the
    // canvas size keeps the comparison below from using a picture of another size.
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk() && viewer->GetBitmap().GetSize() == viewer->GetSize(); }));
    saved = Save("no-legend.png");
    EXPECT_EQ(prompts->legendAsked, 1);
    EXPECT_EQ(saved.GetSize(), viewer->GetSize()) << "No: the view alone";

    prompts->legendAnswer = true;
    saved = Save("legend.png");
    EXPECT_EQ(prompts->legendAsked, 2);
    const wxImage map = viewer->GetBitmap().ConvertToImage();
    const LegendLayout layout = LayoutLegend(Panel()->GetLegend());
    // The widths add up and the taller of the two sets the height: a map 600 x 400 beside a legend
    // 200 x 450 would give 800 x 450.
    ASSERT_EQ(saved.GetWidth(), map.GetWidth() + layout.size.GetWidth());
    ASSERT_EQ(saved.GetHeight(), std::max(map.GetHeight(), layout.size.GetHeight()));
    long differing = 0;
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x) differing += At(saved, x, y) != At(map, x, y);
    EXPECT_EQ(differing, 0) << "the map is the view, the legend beside it";
    ASSERT_EQ(layout.swatches.size(), 1u);
    for (size_t k = 0; k < 5; ++k) {
        const wxRect swatch = layout.swatches[0][k];
        // The layout counts from the legend's own corner, so the map's width is added to x.
        // wxRect's bottom right point is its last pixel inside, so both corners must already have
        // the step's colour.
        for (const wxPoint& corner : {swatch.GetTopLeft(), swatch.GetBottomRight()})
            EXPECT_EQ(Name(At(saved, map.GetWidth() + corner.x, corner.y)), Name(kFixedRamp[k])) << "step " << k;
    }
}

// Clouds of 40 selected trees: on screen the legend stays inside the frame and scrolls,
// its last entry brought into view by the wheel; saved beside the map it runs in columns,
// so the picture keeps the map's height.
TEST_F(LegendTest, AManyTreesLegendScrollsOnScreenAndStandsInColumnsWhenSaved) {
    GenOptions options;
    options.side = 20;
    options.trees = 40;
    options.seed = 3;
    const std::string path = folder.File("forty.db");
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, path, error)) << error;
    ASSERT_TRUE(Load(path));
    Toggle(Box(1, 1));
    Toggle(Box(4, 2));
    for (const wxString& tree : window->GetStemNames()) window->SelectStem(tree);
    const Legend& legend = Panel()->GetLegend();
    ASSERT_EQ(legend.sections.size(), 2u);
    ASSERT_EQ(legend.sections[1].entries.size(), 40u);

    const LegendLayout layout = LayoutLegend(legend);
    const wxRect panel = Panel()->GetScreenRect(), frame = window->GetScreenRect();
    ASSERT_GT(layout.size.GetHeight(), frame.GetHeight()) << "the legend is taller than the window";
    EXPECT_LE(panel.GetBottom(), frame.GetBottom()) << "the panel stays inside the frame";
    EXPECT_EQ(Panel()->GetVirtualSize().GetHeight(), layout.size.GetHeight());
    int startX = 0, startY = 0;
    Panel()->GetViewStart(&startX, &startY);
    EXPECT_EQ(startY, 0);

    // Rolled towards the user, the wheel scrolls down to the end; the last swatch shows.
    const wxRect last = layout.swatches[1].back();
    const wxColour lastColour = legend.sections[1].entries.back().colour;
    for (int turns = 0; turns < 20; ++turns) mouse.Wheel(Panel(), 40, 40, -5);
    auto lastSwatchShown = [&] {
        int unitX = 0, unitY = 0, x = 0, y = 0;
        Panel()->GetScrollPixelsPerUnit(&unitX, &unitY);
        Panel()->GetViewStart(&x, &y);
        const int top = last.GetTop() + 7 - y * unitY;
        if (y == 0 || top < 0 || top >= Panel()->GetClientSize().GetHeight()) return false;
        const wxImage screen = ReadScreen(Panel()->GetScreenRect());
        return screen.IsOk() && At(screen, last.GetLeft() + 7, top) == lastColour;
    };
    EXPECT_TRUE(SpinUntil(lastSwatchShown)) << "the wheel never brought the last entry into view";

    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk() && viewer->GetBitmap().GetSize() == viewer->GetSize(); }));
    prompts->legendAnswer = true;
    const wxImage saved = Save("forty.png");
    const int mapWidth = viewer->GetSize().GetWidth(), mapHeight = viewer->GetSize().GetHeight();
    const LegendLayout columns = LayoutLegend(legend, mapHeight);
    EXPECT_EQ(saved.GetHeight(), mapHeight);
    ASSERT_EQ(saved.GetWidth(), mapWidth + columns.size.GetWidth());
    const wxRect savedLast = columns.swatches[1].back();
    EXPECT_EQ(Name(At(saved, mapWidth + savedLast.GetLeft() + 7, savedLast.GetTop() + 7)), Name(lastColour));
}

// The legend keeps its width while it is shown: a tree whose long name widens the legend's
// picture scrolls sideways instead of moving the map, also in a frame that cannot grow (as a
// maximised one, or one at the screen's edge).
TEST_F(LegendTest, ALegendWidenedByATreeLeavesTheMapWhereItIs) {
    const std::string path = folder.File("named.db");
    const std::string longName = "Quercus robur, the old oak by the eastern gate";
    WriteNamedPlot(path, {"A", "B", longName});
    ASSERT_TRUE(Load(path));
    Toggle(Box(1, 1));
    ASSERT_TRUE(Panel()->IsShown());
    Viewer* viewer = window->GetViewer();
    const wxRect canvas = viewer->GetScreenRect();
    const int width = Panel()->GetSize().GetWidth();
    window->SetMaxSize(window->GetSize());

    window->SelectStem(wxString::FromUTF8(longName.c_str()));
    Toggle(Box(1, 2));
    ASSERT_TRUE(SpinUntil([this] { return Panel()->GetLegend().sections.size() == 2; })) << "no section for the tree";
    const Legend& legend = Panel()->GetLegend();
    ASSERT_GT(LayoutLegend(legend).size.GetWidth(), width) << "the tree's section is wider than the panel";
    EXPECT_EQ(Panel()->GetSize().GetWidth(), width);
    EXPECT_GT(Panel()->GetVirtualSize().GetWidth(), Panel()->GetClientSize().GetWidth()) << "it scrolls sideways";
    RunLoopUntil([] { return false; }, 300);  // a late resize would show here
    EXPECT_EQ(viewer->GetScreenRect(), canvas) << "the map moved";

    // Shown afresh, the panel fits the picture again.
    Toggle(Box(1, 2));
    Toggle(Box(1, 1));
    ASSERT_FALSE(Panel()->IsShown());
    window->SetMaxSize(wxDefaultSize);
    Toggle(Box(1, 2));
    ASSERT_TRUE(Panel()->IsShown());
    EXPECT_GT(Panel()->GetSize().GetWidth(), width);
}

// The panel is as wide as the legend's text (the picture), scroll bar included, within its
// bounds: a short legend leaves the room to the map, a long tree name is cut at the widest.
TEST_F(LegendTest, ThePanelIsAsWideAsTheLegendsText) {
    const std::string path = folder.File("named.db");
    const std::string mid = "Fagus sylvatica 12", longName = "Quercus robur, the old oak by the eastern gate";
    WriteNamedPlot(path, {"A", mid, longName});
    ASSERT_TRUE(Load(path));
    const int scrollBar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, Panel()), 0);
    const int narrowest = Panel()->FromDIP(LegendPanel::kNarrowest), widest = Panel()->FromDIP(LegendPanel::kWidest);
    struct Case {
        const char* what;
        std::string tree;  // with its own blocks section; empty: the plot's uptake only
    };
    const Case cases[] = {{"the plot's uptake", ""}, {"a tree's", mid}, {"a tree's long name", longName}};
    std::vector<int> widths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (Box(1, 1)->GetValue()) Toggle(Box(1, 1));
        if (Box(1, 2)->GetValue()) Toggle(Box(1, 2));
        window->DeselectStem(wxString::FromUTF8(mid.c_str()));
        window->DeselectStem(wxString::FromUTF8(longName.c_str()));
        ASSERT_TRUE(SpinUntil([&] { return !Panel()->IsShown(); }));
        if (!c.tree.empty()) window->SelectStem(wxString::FromUTF8(c.tree.c_str()));
        Toggle(Box(1, c.tree.empty() ? 1 : 2));
        ASSERT_TRUE(SpinUntil([&] { return Panel()->IsShown() && Panel()->GetPicture().IsOk(); }));
        const int text = Panel()->GetPicture().GetWidth();
        const int width = Panel()->GetSize().GetWidth();
        EXPECT_EQ(width, std::max(std::min(text + scrollBar, widest), narrowest)) << "picture " << text;
        if (text + scrollBar < widest) {
            EXPECT_GE(width, text) << "a label cut off";
        }
        widths.push_back(width);
    }
    EXPECT_LT(widths.front(), widest) << "the plot's legend leaves its room to the map";
    EXPECT_EQ(widths.back(), widest);
}

// "Smooth Color Gradient" set in the dialog: the blocks blend from the low to the high
// colour, the legend shows the continuous bar, and the saved picture holds both ends.
TEST_F(LegendTest, SmoothGradientFromThePreferencesDialog) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Toggle(Box(1, 1));
    // From blue to yellow, red and green rise together while blue falls by the same amount. A
    // fifth of the way gives 51, 51, 204, so any blend can be checked without knowing the cell's
    // value.
    const wxColour low(0, 0, 255), high(255, 255, 0);
    {
        // Must exist before the menu command, which does not return until the modal dialog closes;
        // the function runs while the dialog is open and ends by pressing OK.
        ModalDriver<PrefsWindow> ok([&](PrefsWindow& dialog) {
            ColorPrefs* page = dialog.GetColorPrefs();
            // The smooth box is expected to be enabled once custom colours are on, so this one has
            // to be toggled first.
            Toggle(page->GetUseCustomBox());
            EXPECT_TRUE(page->GetSmoothBox()->IsEnabled());
            Toggle(page->GetSmoothBox());
            page->GetLowPicker()->SetColour(low);
            page->GetHighPicker()->SetColour(high);
            PressButton(dialog.GetOkButton());
        });
        Menu(wxID_PREFERENCES);
        // If the dialog never opened, the function was never called, and the checks below would be
        // judging unchanged preferences.
        ASSERT_TRUE(ok.ran);
    }
    ASSERT_TRUE(gPrefs->GetSmoothGradient());

    const Legend& legend = Panel()->GetLegend();
    ASSERT_EQ(legend.sections.size(), 1u);
    ASSERT_TRUE(legend.sections[0].bar && legend.sections[0].continuous);

    // Every block colour lies on the line from low to high; far more shades than steps.
    const wxImage blocks = window->GetPlotCache(1).ConvertToImage();
    std::set<std::string> shades;
    // Every second pixel in both directions is enough, as a quarter of the picture still meets the
    // blocks.
    for (int y = 0; y < blocks.GetHeight(); y += 2)
        for (int x = 0; x < blocks.GetWidth(); x += 2) {
            if (blocks.IsTransparent(x, y)) continue;
            const wxColour c = At(blocks, x, y);
            ASSERT_EQ(c.Red(), c.Green()) << "off the line from blue to yellow at " << x << ", " << y;
            ASSERT_EQ(c.Blue(), 255 - c.Red()) << "off the line from blue to yellow at " << x << ", " << y;
            shades.insert(Name(c));
        }
    // Stepped colouring with the default of five steps could give no more than five shades.
    EXPECT_GT(shades.size(), 10u);
    EXPECT_EQ(shades.count(Name(high)), 1u) << "the maximum cell reaches the high colour";

    prompts->legendAnswer = true;
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk() && viewer->GetBitmap().GetSize() == viewer->GetSize(); }));
    const wxImage saved = Save("smooth.png");
    const int mapWidth = window->GetViewer()->GetSize().GetWidth();
    const wxRect bar = LayoutLegend(legend).bars[0];
    // The bar runs from the low colour at its top row to the high colour at its bottom row. The
    // sample is taken 3 pixels in from the left edge, shifted by the map's width as the legend
    // stands to its right.
    EXPECT_EQ(Name(At(saved, mapWidth + bar.GetLeft() + 3, bar.GetTop())), Name(low));
    EXPECT_EQ(Name(At(saved, mapWidth + bar.GetLeft() + 3, bar.GetBottom())), Name(high));
}

}  // namespace
