// The preferences dialog shows gPrefs, enables the custom-colour controls only with
// "Use Custom Colors", and changes gPrefs only through Ok.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/filefn.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "prefs/Preferences.h"
#include "prefs/PrefsWindow.h"
#include "prefs/RememberedPrefs.h"
#include "render/RgbaColour.h"
#include "tests/common/Colours.h"
#include "tests/common/EventPump.h"
#include "tests/common/OwnerFrameTest.h"
#include "tests/common/ModalDriver.h"

namespace {

// Creates the global object once and afterwards reuses it, so pointers to it stay valid between
// tests. The values are the ones the tests expect as a starting state, such as five steps and the
// blue-red preset, so changing one here means changing those expectations.
void ResetPreferences() {
    if (!gPrefs) gPrefs = new Preferences;
    gPrefs->SetUseCustomColors(false);
    gPrefs->SetLowColor(Rgba{0, 0, 255});
    gPrefs->SetHighColor(Rgba{255, 0, 0});
    gPrefs->SetSmoothGradient(false);
    gPrefs->SetColorSteps(5);
    gPrefs->SetRampPreset("blue-red");
    gPrefs->SetBackground(MapBackground::Black);
    gPrefs->SetTreeScale(TreeScale::Own);
    gPrefs->SetClassRule(ClassRule::Equal);
    gPrefs->SetReverseRamp(false);
}

// Picks an entry of a choice control as the user does: the selection, then its event.
void ChooseEntry(wxChoice* choice, const wxString& label) {
    // The search is case-sensitive, so a label must match the entry exactly. A failed ASSERT
    // leaves only this helper; the calling test goes on with the selection unchanged.
    const int index = choice->FindString(label, true);
    ASSERT_NE(index, wxNOT_FOUND) << label;
    choice->SetSelection(index);
    // Setting a selection from code raises no event, so it is sent by hand, with the index and
    // text a real choice would carry.
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    chosen.SetInt(index);
    chosen.SetString(label);
    choice->GetEventHandler()->ProcessEvent(chosen);
}

class PrefsWindowTest : public OwnerFrameTest {
protected:
    void SetUp() override {
        // The preferences are reset before a dialog or page can read them, and again after the
        // test, so that neither an earlier test nor this one leaks settings through the global.
        ResetPreferences();
        OwnerFrameTest::SetUp();
    }
    void TearDown() override {
        OwnerFrameTest::TearDown();
        ResetPreferences();
    }
    // Opens the dialog as the menu command does; returns once it has closed.
    void RunDialog(std::function<void(PrefsWindow&)> action) {
        // The driver must exist before the dialog, because the dialog's constructor runs the modal
        // session: by the next statement the action has run and the dialog has closed. An action
        // therefore works on a live, modal dialog, and code after RunDialog sees the final result.
        ModalDriver<PrefsWindow> driver(std::move(action));
        PrefsWindow dialog(owner);
        // Without this check an action that was never called would let the test pass, since its
        // own expectations would not have run.
        EXPECT_TRUE(driver.ran);
        EXPECT_FALSE(dialog.IsModal());
    }
};

TEST_F(PrefsWindowTest, PageShowsDefaultsWithCustomControlsDisabled) {
    // The page is placed straight on the owner frame, without the dialog, so no modal loop is
    // involved and the controls can be driven directly.
    ColorPrefs* page = new ColorPrefs(owner);
    EXPECT_FALSE(page->GetUseCustomBox()->GetValue());
    EXPECT_TRUE(SameRgb(wxColour(0, 0, 255), page->GetLowPicker()->GetColour()));
    EXPECT_TRUE(SameRgb(wxColour(255, 0, 0), page->GetHighPicker()->GetColour()));
    EXPECT_FALSE(page->GetSmoothBox()->GetValue());
    EXPECT_EQ("5", page->GetStepsField()->GetValue());

    wxWindow* customControls[] = {page->GetLowPicker(), page->GetHighPicker(), page->GetSmoothBox(),
                                  page->GetStepsField()};
    // Counts instead of testing single controls, so a partly updated group fails: only 0 and 4 are
    // valid results.
    auto enabledCount = [&] {
        int count = 0;
        for (wxWindow* control : customControls) count += control->IsEnabled() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(0, enabledCount());

    ClickCheckBox(page->GetUseCustomBox(), true);
    EXPECT_EQ(4, enabledCount());
    ClickCheckBox(page->GetSmoothBox(), true);
    EXPECT_EQ(4, enabledCount()) << "the smooth box does not decide";
    ClickCheckBox(page->GetSmoothBox(), false);
    EXPECT_EQ(4, enabledCount());
    // The smooth box was clicked both ways while the group was enabled; now the group goes off and
    // the box is clicked again. The count follows the custom-colours box in both states.
    ClickCheckBox(page->GetUseCustomBox(), false);
    EXPECT_EQ(0, enabledCount());
    ClickCheckBox(page->GetSmoothBox(), true);
    EXPECT_EQ(0, enabledCount());
    page->Destroy();
}

TEST_F(PrefsWindowTest, PageShowsStoredCustomSettings) {
    gPrefs->SetUseCustomColors(true);
    gPrefs->SetLowColor(Rgba{1, 2, 3});
    gPrefs->SetHighColor(Rgba{200, 100, 50});
    gPrefs->SetSmoothGradient(true);
    // The stored object takes a count that the page would refuse as input, and the page has to
    // show it as it is, not replace it with a default.
    gPrefs->SetColorSteps(-3);
    ColorPrefs* page = new ColorPrefs(owner);
    EXPECT_TRUE(page->GetUseCustomBox()->GetValue());
    EXPECT_TRUE(SameRgb(wxColour(1, 2, 3), page->GetLowPicker()->GetColour()));
    EXPECT_TRUE(SameRgb(wxColour(200, 100, 50), page->GetHighPicker()->GetColour()));
    EXPECT_TRUE(page->GetSmoothBox()->GetValue());
    EXPECT_EQ("-3", page->GetStepsField()->GetValue());
    EXPECT_TRUE(page->GetStepsField()->IsEnabled());
    page->Destroy();
}

TEST_F(PrefsWindowTest, StepsAreReadLikeAtoi) {
    // A count below 1 is refused and the stored one stays.
    struct Case {
        const char* text;
        // The count stored after the row, not the number parsed from its text.
        int expected;
    };
    // The rows share one stored count, so their order matters. "12abc" stores 12; "abc" reads as 0
    // and "-4" is negative, so 12 stays. "  7" stores 7, which survives the empty text and "0x10",
    // where reading stops at the x and gives 0. "+8 steps" finally stores 8.
    const Case cases[] = {{"12abc", 12}, {"abc", 12}, {"-4", 12}, {"  7", 7}, {"", 7}, {"0x10", 7},
                          {"+8 steps", 8}};
    ColorPrefs* page = new ColorPrefs(owner);
    for (const Case& c : cases) {
        page->GetStepsField()->ChangeValue(c.text);
        page->RecordChanges();
        EXPECT_EQ(c.expected, gPrefs->GetColorSteps()) << "text \"" << c.text << "\"";
    }
    page->Destroy();
}

TEST_F(PrefsWindowTest, OkStoresEveryValue) {
    RunDialog([](PrefsWindow& dialog) {
        EXPECT_EQ("Preferences", dialog.GetTitle());
        // Lower bounds and not exact sizes, because fonts and themes may make the dialog larger.
        EXPECT_GE(dialog.GetSize().x, 400);
        EXPECT_GE(dialog.GetSize().y, 250);
        ColorPrefs* page = dialog.GetColorPrefs();
        ClickCheckBox(page->GetUseCustomBox(), true);
        page->GetLowPicker()->SetColour(wxColour(10, 20, 30));
        page->GetHighPicker()->SetColour(wxColour(240, 230, 220));
        ClickCheckBox(page->GetSmoothBox(), true);
        // Trailing letters are accepted by Ok as well: the leading 12 is what the check after the
        // dialog finds.
        page->GetStepsField()->ChangeValue("12abc");
        PressButton(dialog.GetOkButton());
    });
    // Read after the dialog has closed, so these values can come only from what Ok wrote to the
    // global object.
    EXPECT_TRUE(gPrefs->GetUseCustomColors());
    EXPECT_TRUE(SameRgb(wxColour(10, 20, 30), ToColour(gPrefs->GetLowColor())));
    EXPECT_TRUE(SameRgb(wxColour(240, 230, 220), ToColour(gPrefs->GetHighColor())));
    EXPECT_TRUE(gPrefs->GetSmoothGradient());
    EXPECT_EQ(12, gPrefs->GetColorSteps());

    // Reopening shows what was stored.
    RunDialog([](PrefsWindow& dialog) {
        ColorPrefs* page = dialog.GetColorPrefs();
        EXPECT_TRUE(page->GetUseCustomBox()->GetValue());
        EXPECT_EQ("12", page->GetStepsField()->GetValue());
        EXPECT_TRUE(page->GetStepsField()->IsEnabled());
        PressButton(dialog.GetCancelButton());
    });
}

TEST_F(PrefsWindowTest, RampPresetIsChosenWithoutCustomColoursAndRememberedOnOk) {
    const wxString file = RememberedPrefsFile();
    EXPECT_TRUE(file.StartsWith(wxGetHomeDir())) << "the settings live under HOME";
    // A file left by an earlier run would make the later check that Cancel writes nothing fail.
    wxRemoveFile(file);
    RunDialog([](PrefsWindow& dialog) {
        ColorPrefs* page = dialog.GetColorPrefs();
        wxChoice* ramps = page->GetRampChoice();
        EXPECT_EQ("Blue to Red", ramps->GetStringSelection());
        EXPECT_TRUE(ramps->IsEnabled());
        // The ramp list works opposite to the custom controls: ticking custom colours disables it
        // and unticking enables it again. The box is off again before an entry is chosen.
        ClickCheckBox(page->GetUseCustomBox(), true);
        EXPECT_FALSE(ramps->IsEnabled()) << "custom colours replace the presets";
        ClickCheckBox(page->GetUseCustomBox(), false);
        EXPECT_TRUE(ramps->IsEnabled());
        ChooseEntry(ramps, "Cividis");
        PressButton(dialog.GetCancelButton());
    });
    EXPECT_EQ("blue-red", gPrefs->GetRampPreset()) << "Cancel keeps the preset";
    EXPECT_FALSE(wxFileExists(file));

    RunDialog([](PrefsWindow& dialog) {
        ChooseEntry(dialog.GetColorPrefs()->GetRampChoice(), "Viridis");
        PressButton(dialog.GetOkButton());
    });
    // The list shows "Viridis" while the preference holds the key "viridis", so this also checks
    // the mapping from label to key.
    EXPECT_EQ("viridis", gPrefs->GetRampPreset());
    EXPECT_FALSE(gPrefs->GetUseCustomColors());

    // The next run starts with it.
    Preferences nextRun;
    // A fresh object stands for the next start of the program. It is filled from the file alone,
    // so the preset found in it must have been written by Ok.
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ("viridis", nextRun.GetRampPreset());
    EXPECT_FALSE(nextRun.GetUseCustomColors()) << "only the preset is remembered";
    RunDialog([](PrefsWindow& dialog) {
        EXPECT_EQ("Viridis", dialog.GetColorPrefs()->GetRampChoice()->GetStringSelection());
        PressButton(dialog.GetCancelButton());
    });
    wxRemoveFile(file);
}

// The background and the tree layers' scale are chosen in the dialog whatever the custom
// colours, stored on Ok only, and remembered for the next run as the ramp preset is.
TEST_F(PrefsWindowTest, BackgroundAndTreeScaleAreChosenAndRememberedOnOk) {
    const wxString file = RememberedPrefsFile();
    wxRemoveFile(file);
    // The button is passed as a pointer to its getter, so exactly the same edits are made once
    // with Cancel and once with Ok. The starting entries are checked on both runs; on the second
    // they also show that the cancelled choices did not reach the dialog.
    auto choose = [](PrefsWindow& dialog, wxButton* (PrefsWindow::*button)() const) {
        ColorPrefs* page = dialog.GetColorPrefs();
        EXPECT_EQ("Black", page->GetBackgroundChoice()->GetStringSelection());
        EXPECT_EQ("Own range of each tree", page->GetTreeScaleChoice()->GetStringSelection());
        ClickCheckBox(page->GetUseCustomBox(), true);
        EXPECT_TRUE(page->GetBackgroundChoice()->IsEnabled()) << "not a custom colour";
        EXPECT_TRUE(page->GetTreeScaleChoice()->IsEnabled());
        ClickCheckBox(page->GetUseCustomBox(), false);
        ChooseEntry(page->GetBackgroundChoice(), "White (for print)");
        ChooseEntry(page->GetTreeScaleChoice(), "One scale for all trees");
        PressButton((dialog.*button)());
    };
    RunDialog([&](PrefsWindow& dialog) { choose(dialog, &PrefsWindow::GetCancelButton); });
    // Both the memory and the file must be untouched: Cancel that wrote only the file would show
    // up at the next start.
    EXPECT_EQ(gPrefs->GetBackground(), MapBackground::Black) << "Cancel keeps them";
    EXPECT_EQ(gPrefs->GetTreeScale(), TreeScale::Own);
    EXPECT_FALSE(wxFileExists(file));

    RunDialog([&](PrefsWindow& dialog) { choose(dialog, &PrefsWindow::GetOkButton); });
    EXPECT_EQ(gPrefs->GetBackground(), MapBackground::White);
    EXPECT_EQ(gPrefs->GetTreeScale(), TreeScale::Common);

    // Read from the file into a separate object, because the global one already holds the new
    // values and would prove nothing about saving.
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ(nextRun.GetBackground(), MapBackground::White);
    EXPECT_EQ(nextRun.GetTreeScale(), TreeScale::Common);
    RunDialog([](PrefsWindow& dialog) {
        EXPECT_EQ("White (for print)", dialog.GetColorPrefs()->GetBackgroundChoice()->GetStringSelection());
        EXPECT_EQ("One scale for all trees", dialog.GetColorPrefs()->GetTreeScaleChoice()->GetStringSelection());
        PressButton(dialog.GetCancelButton());
    });
    wxRemoveFile(file);
}

// The class rule and the ramp's direction: chosen whatever the colours, the rule disabled
// only under the smooth gradient (which has no steps), stored on Ok and remembered.
TEST_F(PrefsWindowTest, ClassRuleAndReversedRampAreChosenAndRememberedOnOk) {
    const wxString file = RememberedPrefsFile();
    wxRemoveFile(file);
    RunDialog([](PrefsWindow& dialog) {
        ColorPrefs* page = dialog.GetColorPrefs();
        EXPECT_EQ("Equal intervals", page->GetClassChoice()->GetStringSelection());
        EXPECT_FALSE(page->GetReverseBox()->GetValue());
        EXPECT_TRUE(page->GetClassChoice()->IsEnabled());
        ClickCheckBox(page->GetUseCustomBox(), true);
        EXPECT_TRUE(page->GetClassChoice()->IsEnabled()) << "custom steps are split too";
        ClickCheckBox(page->GetSmoothBox(), true);
        EXPECT_FALSE(page->GetClassChoice()->IsEnabled()) << "the smooth gradient has no steps";
        EXPECT_TRUE(page->GetReverseBox()->IsEnabled()) << "it reverses too";
        // The smooth box is enabled only with custom colours, so it is cleared first, as a user
        // would have to do. With both boxes off the class rule is available again.
        ClickCheckBox(page->GetSmoothBox(), false);
        ClickCheckBox(page->GetUseCustomBox(), false);
        EXPECT_TRUE(page->GetClassChoice()->IsEnabled());
        ChooseEntry(page->GetClassChoice(), "Quantiles (as many cells each)");
        ClickCheckBox(page->GetReverseBox(), true);
        PressButton(dialog.GetOkButton());
    });
    EXPECT_EQ(gPrefs->GetClassRule(), ClassRule::Quantile);
    EXPECT_TRUE(gPrefs->GetReverseRamp());
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ(nextRun.GetClassRule(), ClassRule::Quantile);
    EXPECT_TRUE(nextRun.GetReverseRamp());
    RunDialog([](PrefsWindow& dialog) {
        EXPECT_EQ("Quantiles (as many cells each)", dialog.GetColorPrefs()->GetClassChoice()->GetStringSelection());
        EXPECT_TRUE(dialog.GetColorPrefs()->GetReverseBox()->GetValue());
        // The change is made after a successful Ok, so Cancel has to keep the stored Quantile and
        // not fall back to the equal intervals the test began with.
        ChooseEntry(dialog.GetColorPrefs()->GetClassChoice(), "Logarithmic");
        PressButton(dialog.GetCancelButton());
    });
    EXPECT_EQ(gPrefs->GetClassRule(), ClassRule::Quantile) << "Cancel keeps it";
    wxRemoveFile(file);
}

TEST_F(PrefsWindowTest, CancelCloseBoxAndEscapeDiscardChanges) {
    // Three ways out that must behave alike: the Cancel button, the window's close box and the
    // Escape key.
    const std::function<void(PrefsWindow&)> closers[] = {
        [](PrefsWindow& dialog) { PressButton(dialog.GetCancelButton()); },
        [](PrefsWindow& dialog) { dialog.Close(); },
        [](PrefsWindow& dialog) {
            // Dialogs catch Escape through the char hook event, so that is the event sent,
            // directly to the dialog and independent of keyboard focus.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(&dialog);
            dialog.GetEventHandler()->ProcessEvent(escape);
        },
    };
    for (const auto& close : closers) {
        // Capturing the closer by reference works because RunDialog returns only after the dialog
        // has closed, within the same pass of the loop.
        RunDialog([&close](PrefsWindow& dialog) {
            ColorPrefs* page = dialog.GetColorPrefs();
            ClickCheckBox(page->GetUseCustomBox(), true);
            page->GetLowPicker()->SetColour(wxColour(10, 20, 30));
            ClickCheckBox(page->GetSmoothBox(), true);
            page->GetStepsField()->ChangeValue("9");
            close(dialog);
        });
        EXPECT_FALSE(gPrefs->GetUseCustomColors());
        EXPECT_TRUE(SameRgb(wxColour(0, 0, 255), ToColour(gPrefs->GetLowColor())));
        EXPECT_FALSE(gPrefs->GetSmoothGradient());
        EXPECT_EQ(5, gPrefs->GetColorSteps());

        // Opens a second dialog, since values could be missing from the preferences and still
        // linger in the page. It must show the defaults again.
        RunDialog([](PrefsWindow& dialog) {
            ColorPrefs* page = dialog.GetColorPrefs();
            EXPECT_FALSE(page->GetUseCustomBox()->GetValue()) << "the discarded values are gone";
            EXPECT_EQ("5", page->GetStepsField()->GetValue());
            PressButton(dialog.GetCancelButton());
        });
    }
}

}  // namespace

namespace {

TEST_F(PrefsWindowTest, OkRefusesFewerThanOneColourStepWithAMessage) {
    // Three ways to fall below one: text without digits reads as 0, then a plain zero, then a
    // negative number.
    for (const char* text : {"abc", "0", "-3"}) {
        SCOPED_TRACE(text);
        // The pointer is captured by value and refers to a string literal, so it stays valid while
        // the dialog runs.
        RunDialog([text](PrefsWindow& dialog) {
            ColorPrefs* page = dialog.GetColorPrefs();
            ClickCheckBox(page->GetUseCustomBox(), true);
            // The message appears only after Ok was refused, not as soon as the dialog opens.
            EXPECT_FALSE(page->GetStepsError()->IsShown());
            page->GetStepsField()->ChangeValue(text);
            PressButton(dialog.GetOkButton());
            EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
            EXPECT_TRUE(page->GetStepsError()->IsShown());
            EXPECT_TRUE(page->GetStepsError()->GetLabel().Contains("1 or more"));
            // The custom-colours box was ticked too, so this shows that a refused step count holds
            // back the other settings and not just its own.
            EXPECT_FALSE(gPrefs->GetUseCustomColors()) << "nothing is stored";
            // Corrected, Ok goes through.
            page->GetStepsField()->ChangeValue("3");
            PressButton(dialog.GetOkButton());
        });
        EXPECT_EQ(3, gPrefs->GetColorSteps());
        EXPECT_TRUE(gPrefs->GetUseCustomColors());
        // Needed inside the loop: the successful Ok turned custom colours on, and the next pass
        // expects them off both when it opens the dialog and after its refused Ok.
        ResetPreferences();
    }
}

}  // namespace
