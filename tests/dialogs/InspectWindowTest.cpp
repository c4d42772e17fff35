// The inspector: two panes chosen from its toolbar, the selected stem's attribute lines,
// recolouring a stem through the render helper and the main window, hiding on close.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <sqlite3.h>

#include "app/InspectWindow.h"
#include "model/Pointdata.h"
#include "tests/common/TempDir.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tests/common/Colours.h"
#include "tests/common/EventPump.h"
#include "tools/gen/Generator.h"

namespace {

// Stands in for the main window: records what the inspector asks of it.
class HostFrame : public wxFrame, public StemViewHost {
public:
    // The inspector is a child frame of this one, and an unhandled command event climbs from a
    // control through its parents, so a tick made in the inspector arrives here. The handler does
    // not skip the event, so it ends here, and the label is kept to tell which box sent it.
    HostFrame() : wxFrame(nullptr, wxID_ANY, "main") {
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            checkBoxLabels.push_back(static_cast<wxCheckBox*>(event.GetEventObject())->GetLabel());
        });
    }
    // Keeps the names in call order instead of dropping a cache, so a test can check both how
    // often the inspector asked and for which stem.
    void InvalidateStemCache(const wxString& name) override { invalidated.push_back(name); }
    void RefreshView() override { ++refreshes; }

    std::vector<wxString> invalidated;
    int refreshes = 0;
    std::vector<wxString> checkBoxLabels;
};

// Handles the event synchronously, so the panes can be checked as soon as this returns. The id
// goes out without a lookup, which lets a test send one that belongs to no tool.
void SendTool(InspectWindow* window, int id) {
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(window->GetToolBar());
    window->GetToolBar()->GetEventHandler()->ProcessEvent(event);
}

// Setting the colour from code raises no event, so the event a user's choice would cause is sent
// by hand. The control is changed first, so a handler sees the same colour whether it reads the
// picker or the event.
void PickColour(InspectWindow* window, const wxColour& colour) {
    wxColourPickerCtrl* picker = window->GetColorPicker();
    picker->SetColour(colour);
    wxColourPickerEvent event(picker, picker->GetId(), colour);
    picker->GetEventHandler()->ProcessEvent(event);
}

class InspectWindowTest : public ::testing::Test {
protected:
    // Both windows are created with new because wxWidgets deletes top-level windows itself. The
    // inspector gets the host as its parent, which ties its lifetime to the host and gives its
    // events a way up.
    void SetUp() override {
        host = new HostFrame;
        host->Show();
        inspector = new InspectWindow(host, nullptr);
    }
    void TearDown() override {
        EXPECT_TRUE(DestroyAndWait(host));  // takes the inspector with it
    }
    // A small generated plot loaded the way the loading worker loads it.
    std::unique_ptr<RenderHelper> LoadPlot(std::vector<std::string>& treeNames) {
        // Three trees leave room to recolour the second one and not just the first. The same
        // options later produce the names, so these match the stems in the file.
        GenOptions options;
        options.side = 6;
        options.trees = 3;
        std::string error;
        std::string path = folder.File("plot.db");
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. After a failure the load below is still attempted.
        EXPECT_TRUE(GeneratePlot(options, path, error)) << error;
        treeNames = GeneratedTreeNames(options);
        wxString widePath = wxString::FromUTF8(path.c_str());
        ProgressMonitor monitor(0, 0);
        return std::unique_ptr<RenderHelper>(new RenderHelper(widePath, monitor));
    }

    // The plot file lies in this folder. A helper held by a test body is destroyed when the body
    // ends, before the fixture's members, so the folder outlasts it.
    TempDir folder;
    // Neither pointer owns its window. A test must not delete the inspector, since destroying the
    // host in TearDown does that.
    HostFrame* host = nullptr;
    InspectWindow* inspector = nullptr;
};

TEST_F(InspectWindowTest, StartsShowingInfoPaneWithoutStem) {
    EXPECT_TRUE(inspector->IsShown());
    EXPECT_EQ("Inspector", inspector->GetTitle());
    EXPECT_EQ(host, inspector->GetParent());
    EXPECT_EQ(wxSize(200, 500), inspector->GetSize());
    EXPECT_TRUE(inspector->GetInfoPane()->IsShown());
    EXPECT_FALSE(inspector->GetColorsPane()->IsShown());
    EXPECT_TRUE(inspector->GetNoInfoLabel()->IsShown());
    EXPECT_EQ("No info Available.", inspector->GetNoInfoLabel()->GetLabel());
    EXPECT_FALSE(inspector->GetNamesColumn()->IsShown());
    EXPECT_FALSE(inspector->GetValuesColumn()->IsShown());

    // The colour controls exist from the start and are merely hidden without a stem, so their
    // labels and the black starting colour can be read before any selection.
    EXPECT_EQ("No stem selected.", inspector->GetStemLabel()->GetLabel());
    EXPECT_FALSE(inspector->GetGreyOutBox()->IsShown());
    EXPECT_FALSE(inspector->GetColorPicker()->IsShown());
    EXPECT_FALSE(inspector->GetColorLabel()->IsShown());
    EXPECT_EQ("Grey out other stems", inspector->GetGreyOutBox()->GetLabel());
    EXPECT_EQ("Stem color", inspector->GetColorLabel()->GetLabel());
    EXPECT_TRUE(SameRgb(*wxBLACK, inspector->GetColorPicker()->GetColour()));

    // Both tools exist with a usable image, whether or not the image files were found.
    wxToolBar* toolbar = inspector->GetToolBar();
    ASSERT_EQ(2u, toolbar->GetToolsCount());
    const wxToolBarToolBase* colors = toolbar->FindById(InspectWindow::PaneColors);
    const wxToolBarToolBase* info = toolbar->FindById(InspectWindow::PaneInfo);
    // Stops the test here if a tool is absent, because both pointers are dereferenced below.
    ASSERT_TRUE(colors && info);
    EXPECT_EQ("Colors", colors->GetLabel());
    EXPECT_EQ("Colors", colors->GetShortHelp());
    EXPECT_EQ("Info", info->GetLabel());
    EXPECT_EQ("Information", info->GetShortHelp());
    EXPECT_TRUE(colors->GetNormalBitmap().IsOk());
    EXPECT_TRUE(info->GetNormalBitmap().IsOk());
}

// The rows run in order on one inspector, so each starts from the panes the previous one left.
// Tool 1001 shows the colours and 1002 the info; 4242 matches neither and hides both, and the last
// row shows that a known tool brings its pane back.
TEST_F(InspectWindowTest, ToolbarChoosesPane) {
    struct Case {
        int id;
        bool colorsShown;
        bool infoShown;
    };
    const Case cases[] = {{1001, true, false}, {1002, false, true}, {4242, false, false},
                          {1001, true, false}};
    for (const Case& c : cases) {
        SendTool(inspector, c.id);
        EXPECT_EQ(c.colorsShown, inspector->GetColorsPane()->IsShown()) << "tool " << c.id;
        EXPECT_EQ(c.infoShown, inspector->GetInfoPane()->IsShown()) << "tool " << c.id;
    }
    // A direct call must have the same effect as the toolbar event, here leading from the colours
    // back to the info pane.
    inspector->SelectPane(1002);
    EXPECT_TRUE(inspector->GetInfoPane()->IsShown());
    EXPECT_FALSE(inspector->GetColorsPane()->IsShown());
}

TEST_F(InspectWindowTest, InfoLinesInAppendOrder) {
    inspector->ClearInfo();
    inspector->AppendInfo(wxString("Stem ID"), wxString("P007"));
    inspector->AppendInfo("Crown_d_m", "3.500000");
    // An ampersand marks a keyboard shortcut in a wxWidgets label, and GetLabelText strips such
    // marks. The name reads back as R&D only if the inspector escapes the character when it fills
    // the column.
    inspector->AppendInfo(wxString("R&D"), wxString("1.000000"));
    EXPECT_FALSE(inspector->GetNoInfoLabel()->IsShown());
    EXPECT_TRUE(inspector->GetNamesColumn()->IsShown());
    EXPECT_TRUE(inspector->GetValuesColumn()->IsShown());
    EXPECT_EQ("Stem ID\nCrown_d_m\nR&D\n", inspector->GetNamesColumn()->GetLabelText());
    EXPECT_EQ("P007\n3.500000\n1.000000\n", inspector->GetValuesColumn()->GetLabelText());

    // A repeated name shows once per occurrence, each time with its newest value.
    inspector->AppendInfo("dbh", "0.250000");
    inspector->AppendInfo("dbh", "0.300000");
    // The second dbh also rewrites the line of the first: 0.250000 is gone and 0.300000 stands
    // twice, while the names column keeps both occurrences. The two columns therefore still have
    // five lines each and stay aligned.
    EXPECT_EQ("Stem ID\nCrown_d_m\nR&D\ndbh\ndbh\n", inspector->GetNamesColumn()->GetLabelText());
    EXPECT_EQ("P007\n3.500000\n1.000000\n0.300000\n0.300000\n",
              inspector->GetValuesColumn()->GetLabelText());

    inspector->ClearInfo();
    EXPECT_TRUE(inspector->GetNoInfoLabel()->IsShown());
    EXPECT_FALSE(inspector->GetNamesColumn()->IsShown());
    EXPECT_FALSE(inspector->GetValuesColumn()->IsShown());
    EXPECT_EQ("", inspector->GetNamesColumn()->GetLabelText());
    // A refresh with nothing appended must keep the placeholder and not bring up two empty
    // columns.
    inspector->RefreshInfoStatic();
    EXPECT_TRUE(inspector->GetNoInfoLabel()->IsShown());
}

// An attribute reads as the file stores it, never through a float.
TEST(InspectorValues, AttributesShowAsStored) {
    // Sets the type alone. The helpers below add the one field that belongs to it, so a case shows
    // which field is read for which type.
    auto value = [](int type) {
        StoredValue stored;
        stored.type = type;
        return stored;
    };
    auto number = [&](double v) {
        StoredValue stored = value(SQLITE_FLOAT);
        stored.number = v;
        return stored;
    };
    auto whole = [&](int64_t v) {
        StoredValue stored = value(SQLITE_INTEGER);
        stored.whole = v;
        return stored;
    };
    auto text = [&](const char* v) {
        StoredValue stored = value(SQLITE_TEXT);
        stored.text = wxString::FromUTF8(v);
        return stored;
    };
    StoredValue blob = value(SQLITE_BLOB);
    blob.blobBytes = 12;
    // Numbers use exponent form only when very small or large: 0.00012 stays plain, 1e-7 becomes
    // 1e-07. 123456789.125 needs twelve significant digits, more than the six a default %g prints.
    // A numeric -1 means missing whether stored as float or integer, NULL gives an empty string,
    // and a blob shows just its size.
    const struct Case {
        StoredValue stored;
        const char* shown;
    } cases[] = {
        {number(59.7), "59.7"},  // not 59.700001
        {number(0.1), "0.1"},
        {number(12), "12"},
        {number(1e-7), "1e-07"},
        {number(0.00012), "0.00012"},
        {number(100000), "100000"},  // not 1e+05
        {number(-2.5e20), "-2.5e+20"},
        {number(123456789.125), "123456789.125"},
        {number(-1), "missing"},
        {whole(-1), "missing"},
        {whole(9007199254740993), "9007199254740993"},  // beyond a double's exact range
        {whole(0), "0"},
        {text("Quercus robur"), "Quercus robur"},
        {text("-1"), "-1"},  // a text, not the missing mark
        {text("\xC3\x84pfel"), "\xC3\x84pfel"},
        {value(SQLITE_NULL), ""},
        {blob, "(12 bytes of binary data)"},
    };
    // The expected bytes are decoded as UTF-8, as the text helper does, so the row with the umlaut
    // compares characters and does not depend on the locale.
    for (const Case& c : cases)
        EXPECT_EQ(InspectWindow::AttributeText(c.stored), wxString::FromUTF8(c.shown)) << c.shown;
    // A position joins two values that may differ in type, here a float and an integer. A NULL x
    // is enough for "not placed", even though y holds 3 in the last check.
    EXPECT_EQ(InspectWindow::PositionText(number(12.5), whole(40)), "12.5, 40");
    EXPECT_EQ(InspectWindow::PositionText(number(-1), number(2.25)), "-1, 2.25") << "a coordinate, not a mark";
    EXPECT_EQ(InspectWindow::PositionText(value(SQLITE_NULL), number(3)), "not placed");
}

TEST_F(InspectWindowTest, RecolouringRefreshesOnlyThatStem) {
    std::vector<std::string> trees;
    std::unique_ptr<RenderHelper> helper = LoadPlot(trees);
    // The second name is read below, so fewer than two must end the test here.
    ASSERT_GE(trees.size(), 2u);
    inspector->SetRenderHelper(helper.get());
    wxString stem = wxString::FromUTF8(trees[1].c_str());

    // Ticked before the selection on purpose: choosing a stem has to clear the box, so the
    // grey-out of one stem does not carry over to the next.
    inspector->GetGreyOutBox()->SetValue(true);
    inspector->SetStem(stem);
    EXPECT_EQ("Stem: " + stem, inspector->GetStemLabel()->GetLabel());
    EXPECT_TRUE(inspector->GetGreyOutBox()->IsShown());
    EXPECT_FALSE(inspector->GetGreyOutBox()->GetValue());
    EXPECT_TRUE(inspector->GetColorPicker()->IsShown());
    EXPECT_TRUE(inspector->GetColorLabel()->IsShown());
    EXPECT_TRUE(SameRgb(helper->getStemColor(stem), inspector->GetColorPicker()->GetColour()));

    wxColour chosen(12, 34, 56);
    PickColour(inspector, chosen);
    // One pick has three effects: the helper holds the new colour, the host is told to drop the
    // cache of this stem alone, and the view is refreshed once.
    EXPECT_TRUE(SameRgb(chosen, helper->getStemColor(stem)));
    ASSERT_EQ(1u, host->invalidated.size());
    EXPECT_EQ(stem, host->invalidated[0]);
    EXPECT_EQ(1, host->refreshes);

    // Deselected: the pane resets and a colour change goes nowhere.
    inspector->SetStem(wxString());
    EXPECT_EQ("No stem selected.", inspector->GetStemLabel()->GetLabel());
    EXPECT_FALSE(inspector->GetGreyOutBox()->IsShown());
    EXPECT_FALSE(inspector->GetColorPicker()->IsShown());
    EXPECT_FALSE(inspector->GetColorLabel()->IsShown());
    // The hidden picker still receives the event, so the handler itself must notice that no stem
    // is selected. The counts stay at one and the stem keeps its earlier colour.
    PickColour(inspector, wxColour(200, 1, 1));
    EXPECT_EQ(1u, host->invalidated.size());
    EXPECT_EQ(1, host->refreshes);
    EXPECT_TRUE(SameRgb(chosen, helper->getStemColor(stem)));
    // The helper dies with this test body while the inspector lives until TearDown, so it is
    // detached first to leave no dangling pointer behind.
    inspector->SetRenderHelper(nullptr);
}

// A stem can be selected without a helper and its name still shows. A colour pick then has nowhere
// to go, and the host must not be asked to redraw either.
TEST_F(InspectWindowTest, WithoutRenderHelperNothingBreaks) {
    inspector->SetStem("7");
    EXPECT_EQ("Stem: 7", inspector->GetStemLabel()->GetLabel());
    PickColour(inspector, wxColour(1, 2, 3));
    EXPECT_TRUE(host->invalidated.empty());
    EXPECT_EQ(0, host->refreshes);
}

TEST_F(InspectWindowTest, CloseBoxOnlyHides) {
    inspector->AppendInfo("Stem ID", "3");
    // Turns null if the frame is destroyed, which the raw pointer cannot tell.
    wxWeakRef<wxFrame> alive(inspector);
    // Let the toolkit finish mapping the window first.
    ASSERT_TRUE(PumpUntil([&] { return inspector->IsShownOnScreen(); }, kPumpTimeoutMs));
    inspector->Close();
    // Waits for either outcome, hidden or destroyed. The weak reference is tested first so that a
    // destroyed inspector is not dereferenced.
    ASSERT_TRUE(PumpUntil([&] { return !alive || !inspector->IsShownOnScreen(); }, kPumpTimeoutMs));
    ASSERT_TRUE(alive);
    // Destroying a frame only queues it for deletion, so a live reference alone does not prove
    // that closing merely hid it. The pending list has to be checked too.
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(inspector));
    EXPECT_FALSE(inspector->IsShown());
    inspector->Show();
    EXPECT_TRUE(inspector->IsShown());
    EXPECT_EQ("Stem ID\n", inspector->GetNamesColumn()->GetLabelText());
    EXPECT_EQ("3\n", inspector->GetValuesColumn()->GetLabelText());
}

// No handler is bound on the inspector from here. The click counts as delivered only when the
// host's own handler has recorded the label.
TEST_F(InspectWindowTest, GreyOutClickTravelsToMainWindow) {
    inspector->SetStem("7");
    ClickCheckBox(inspector->GetGreyOutBox(), true);
    ASSERT_EQ(1u, host->checkBoxLabels.size());
    EXPECT_EQ("Grey out other stems", host->checkBoxLabels[0]);
}

TEST_F(InspectWindowTest, AsciiTitle) {
    inspector->SetTitle("Stem 12");
    EXPECT_EQ("Stem 12", inspector->GetTitle());
}

}  // namespace
