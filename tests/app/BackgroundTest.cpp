// The viewer's canvas, legend and saved image follow the background chosen in the
// preferences: cells without uptake in it, a grey of its own outside the grid; the choice
// and the tree layers' scale are remembered for the next run.
#include <gtest/gtest.h>

#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>

#include "app/LegendPanel.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindow.h"
#include "prefs/RememberedPrefs.h"
#include "render/LegendPicture.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/Colours.h"
#include "tests/common/ModalDriver.h"

namespace {

void Choose(wxChoice* choice, const wxString& label) {
    choice->SetSelection(choice->FindString(label, true));
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(chosen);
}

// Pixels of the picture in exactly that colour.
long CountOf(const wxImage& image, const wxColour& colour) {
    long count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) count += SameRgb(At(image, x, y), colour);
    return count;
}

class BackgroundTest : public LoadingTest {
protected:
    void TearDown() override {
        // Later tests (and their starts) expect the defaults, also in the settings file.
        gPrefs->SetBackground(MapBackground::Black);
        gPrefs->SetTreeScale(TreeScale::Own);
        SaveRememberedPrefs(*gPrefs, RememberedPrefsFile());
        LoadingTest::TearDown();
    }
    wxImage Composite() {
        Viewer* viewer = window->GetViewer();
        EXPECT_TRUE(SpinUntil([viewer] {
            return viewer->GetBitmap().IsOk() && viewer->GetBitmap().GetSize() == viewer->GetSize();
        }));
        return viewer->GetBitmap().ConvertToImage();
    }
};

}  // namespace

TEST_F(BackgroundTest, CanvasLegendAndSavedImageFollowTheChosenBackground) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Toggle(Box(1, 1));
    // Part of the canvas then lies left of the plot.
    window->OnPanByTenths(-3, 0);
    const wxImage onBlack = Composite();
    EXPECT_GT(CountOf(onBlack, wxColour(0, 0, 0)), 0) << "cells without uptake";
    EXPECT_GT(CountOf(onBlack, wxColour(64, 64, 64)), 0) << "outside the grid";
    EXPECT_TRUE(SameRgb(At(onBlack, 2, onBlack.GetHeight() / 2), wxColour(64, 64, 64)));
    EXPECT_EQ(Name(window->GetLegendPanel()->GetLegend().background), Name(wxColour(0, 0, 0)));

    {
        ModalDriver<PrefsWindow> ok([](PrefsWindow& dialog) {
            Choose(dialog.GetColorPrefs()->GetBackgroundChoice(), "White (for print)");
            Choose(dialog.GetColorPrefs()->GetTreeScaleChoice(), "One scale for all trees");
            PressButton(dialog.GetOkButton());
        });
        Menu(wxID_PREFERENCES);
        ASSERT_TRUE(ok.ran);
    }
    const wxImage onWhite = Composite();
    EXPECT_EQ(CountOf(onWhite, wxColour(0, 0, 0)), 0) << "nothing black is left";
    EXPECT_EQ(CountOf(onWhite, wxColour(255, 255, 255)), CountOf(onBlack, wxColour(0, 0, 0)))
        << "the cells without uptake, now white";
    EXPECT_TRUE(SameRgb(At(onWhite, 2, onWhite.GetHeight() / 2), wxColour(214, 214, 214)));
    const Legend& legend = window->GetLegendPanel()->GetLegend();
    EXPECT_EQ(Name(legend.background), Name(wxColour(255, 255, 255)));
    ASSERT_FALSE(legend.sections.empty());
    EXPECT_EQ(legend.sections[0].zeroEntry.label, "0 / no roots");

    // The saved picture: the view, and beside it the legend on white.
    prompts->legendAnswer = true;
    prompts->saveAnswer = wxString::FromUTF8(folder.File("print.png"));
    Menu(ID_SAVE_IMAGE);
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(prompts->saveAnswer, wxBITMAP_TYPE_PNG));
    const int mapWidth = onWhite.GetWidth();
    ASSERT_GT(saved.GetWidth(), mapWidth);
    EXPECT_TRUE(SameRgb(At(saved, mapWidth + 1, 1), wxColour(255, 255, 255)));
    EXPECT_TRUE(SameRgb(At(saved, 2, saved.GetHeight() - 1), saved.GetHeight() > onWhite.GetHeight()
                                                              ? wxColour(255, 255, 255)
                                                              : wxColour(214, 214, 214)));

    // A tree's own blocks say which scale they are on.
    window->SelectStem(window->GetRenderHelper()->getTreeNames().front());
    Toggle(Box(1, 2));
    ASSERT_TRUE(SpinUntil([this] { return !window->GetRenderHelper()->StemBuildsWait(); }));
    const Legend& withTree = window->GetLegendPanel()->GetLegend();
    ASSERT_EQ(withTree.sections.size(), 2u);
    EXPECT_EQ(withTree.sections[1].unit, "uptake per cell, one scale for all trees");

    // The next run starts with both.
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, RememberedPrefsFile());
    EXPECT_EQ(nextRun.GetBackground(), MapBackground::White);
    EXPECT_EQ(nextRun.GetTreeScale(), TreeScale::Common);
}
