/*
 * Builds the modal preferences dialog with its page of colour settings, and carries values between
 * the controls and gPrefs. ColorPrefs fills its controls from gPrefs when constructed, and edits
 * stay in the controls until Ok. PrefsWindow runs its modal loop inside its constructor and
 * OnButton ends it: Ok has RecordChanges check and store the page, then saves the remembered
 * settings to their file, while Cancel leaves gPrefs as it was. Choice lists are tied to their
 * settings by position, so the order of the Append calls must agree with the index tests in
 * LoadPreferences and RecordChanges.
 */
#include "prefs/PrefsWindow.h"

#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "data/OmniString.h"
#include "prefs/Preferences.h"
#include "prefs/RememberedPrefs.h"
#include "render/ColorRamps.h"
#include "render/RgbaColour.h"

namespace {

const char kStepsRefused[] = "Color Steps must be a whole number of 1 or more.";

}  // namespace

// Checkbox events are command events, so a handler on the page receives those of its child boxes.
wxBEGIN_EVENT_TABLE(ColorPrefs, wxPanel)
    EVT_CHECKBOX(wxID_ANY, ColorPrefs::OnCheckChange)
wxEND_EVENT_TABLE()

ColorPrefs::ColorPrefs(wxWindow* parent) : wxPanel(parent) {
    lowLabel = new wxStaticText(this, wxID_ANY, "Low Value Color", wxDefaultPosition, wxDefaultSize,
                                0, "staticText");
    highLabel = new wxStaticText(this, wxID_ANY, "High Value Color", wxDefaultPosition,
                                 wxDefaultSize, 0, "staticText");
    stepsLabel = new wxStaticText(this, wxID_ANY, "Color Steps", wxDefaultPosition, wxDefaultSize,
                                  0, "staticText");
    useCustom = new wxCheckBox(this, wxID_ANY, "Use Custom Colors", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "check");
    lowColor = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                      wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "colourpicker");
    highColor = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                       wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "colourpicker");
    smooth = new wxCheckBox(this, wxID_ANY, "Smooth Color Gradient", wxDefaultPosition,
                            wxDefaultSize, 0, wxDefaultValidator, "check");
    steps = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "text");
    rampLabel = new wxStaticText(this, wxID_ANY, "Color Ramp", wxDefaultPosition, wxDefaultSize,
                                 0, "staticText");
    rampChoice = new wxChoice(this, wxID_ANY);
    // Entries go in the order of RampPresets(), so a selection index is also an index into that
    // vector; LoadPreferences and RecordChanges both count on it.
    for (const RampPreset& preset : RampPresets()) rampChoice->Append(wxString::FromUTF8(preset.label));

    backgroundLabel = new wxStaticText(this, wxID_ANY, "Background", wxDefaultPosition, wxDefaultSize, 0,
                                       "staticText");
    backgroundChoice = new wxChoice(this, wxID_ANY);
    backgroundChoice->Append("Black");
    backgroundChoice->Append("White (for print)");
    treeScaleLabel = new wxStaticText(this, wxID_ANY, "Tree layers' scale", wxDefaultPosition, wxDefaultSize,
                                      0, "staticText");
    treeScaleChoice = new wxChoice(this, wxID_ANY);
    treeScaleChoice->Append("Own range of each tree");
    treeScaleChoice->Append("One scale for all trees");

    classLabel = new wxStaticText(this, wxID_ANY, "Color Classes", wxDefaultPosition, wxDefaultSize, 0,
                                  "staticText");
    classChoice = new wxChoice(this, wxID_ANY);
    // The order of ClassRule: LoadPreferences casts the enum to an index, and RecordChanges reads
    // 1 as Quantile and 2 as Log.
    classChoice->Append("Equal intervals");
    classChoice->Append("Quantiles (as many cells each)");
    classChoice->Append("Logarithmic");
    reverseRamp = new wxCheckBox(this, wxID_ANY, "Reverse Color Ramp", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");

    stepsError = new wxStaticText(this, wxID_ANY, kStepsRefused, wxDefaultPosition, wxDefaultSize,
                                  0, "staticText");
    stepsError->SetForegroundColour(wxColour(192, 0, 0));
    // Hidden before the first layout, so the message takes no room until RecordChanges refuses a
    // count.
    stepsError->Hide();

    // Must come after every control exists, since it sets them all; it also replaces the black the
    // two pickers were created with.
    LoadPreferences();

    sizer = new wxGridBagSizer(5, 5);
    sizer->Add(useCustom, wxGBPosition(0, 0), wxGBSpan(1, 2));
    sizer->Add(lowColor, wxGBPosition(1, 0));
    sizer->Add(lowLabel, wxGBPosition(1, 1));
    sizer->Add(highColor, wxGBPosition(2, 0));
    sizer->Add(highLabel, wxGBPosition(2, 1));
    sizer->Add(smooth, wxGBPosition(3, 0), wxGBSpan(1, 2));
    sizer->Add(steps, wxGBPosition(4, 0));
    sizer->Add(stepsLabel, wxGBPosition(4, 1));
    sizer->Add(stepsError, wxGBPosition(5, 0), wxGBSpan(1, 2));
    sizer->Add(rampChoice, wxGBPosition(6, 0));
    sizer->Add(rampLabel, wxGBPosition(6, 1));
    sizer->Add(backgroundChoice, wxGBPosition(7, 0));
    sizer->Add(backgroundLabel, wxGBPosition(7, 1));
    sizer->Add(treeScaleChoice, wxGBPosition(8, 0));
    sizer->Add(treeScaleLabel, wxGBPosition(8, 1));
    sizer->Add(classChoice, wxGBPosition(9, 0));
    sizer->Add(classLabel, wxGBPosition(9, 1));
    sizer->Add(reverseRamp, wxGBPosition(10, 0), wxGBSpan(1, 2));
    // The window owns the sizer from here on and deletes it.
    SetSizer(sizer);
}

// The controls are child windows, so the base class destroys them with the page.
ColorPrefs::~ColorPrefs() = default;

// Copies gPrefs into the controls. Setting a checkbox from code sends no event, so OnCheckChange
// does not run and the enabled states are set explicitly at the end.
void ColorPrefs::LoadPreferences() {
    useCustom->SetValue(gPrefs->GetUseCustomColors());
    lowColor->SetColour(ToColour(gPrefs->GetLowColor()));
    highColor->SetColour(ToColour(gPrefs->GetHighColor()));
    smooth->SetValue(gPrefs->GetSmoothGradient());
    OmniString stepsText("%d", gPrefs->GetColorSteps());
    // ChangeValue, unlike SetValue, sends no text event.
    steps->ChangeValue(wxString::FromUTF8(stepsText.c_str()));
    // A name no preset has shows (and draws) as the built-in ramp.
    const std::vector<RampPreset>& presets = RampPresets();
    // The result has to point into the vector RampPresets() returns, because the subtraction below
    // turns it into an index: a pointer to the third preset gives 2. Null selects entry 0, and Ok
    // then stores that entry's name in place of the unknown one.
    const RampPreset* chosen = FindRampPreset(gPrefs->GetRampPreset());
    rampChoice->SetSelection(chosen ? static_cast<int>(chosen - presets.data()) : 0);
    backgroundChoice->SetSelection(gPrefs->GetBackground() == MapBackground::White ? 1 : 0);
    treeScaleChoice->SetSelection(gPrefs->GetTreeScale() == TreeScale::Common ? 1 : 0);
    classChoice->SetSelection(static_cast<int>(gPrefs->GetClassRule()));
    reverseRamp->SetValue(gPrefs->GetReverseRamp());
    EnableCustomControls(useCustom->GetValue());
}

// Sets which controls can be used, from the custom-colours state passed in and the smooth box as
// it stands. Smooth counts only together with custom colours: with both ticked the class choice is
// disabled, but with custom colours off it stays enabled even if smooth is still ticked, because
// the named ramp is then in use. Disabled controls keep their values, and RecordChanges stores
// those too.
void ColorPrefs::EnableCustomControls(bool enable) {
    lowColor->Enable(enable);
    highColor->Enable(enable);
    smooth->Enable(enable);
    steps->Enable(enable);
    // Custom colours replace the named ramps.
    rampChoice->Enable(!enable);
    // The smooth gradient has no steps to split.
    classChoice->Enable(!(enable && smooth->GetValue()));
}

void ColorPrefs::OnCheckChange(wxCommandEvent&) {
    // Every box lands here; "Use Custom Colors" and "Smooth Color Gradient" decide.
    EnableCustomControls(useCustom->GetValue());
}

bool ColorPrefs::RecordChanges() {
    // Leading digits count, anything after them is ignored; no number at all gives 0.
    int colorSteps = atoi(steps->GetValue().utf8_str());
    // Tested before the first setter so that a refusal leaves gPrefs wholly unchanged. "12abc" is
    // read as 12 and passes; "abc" gives 0 and "-3" gives -3, and both are refused.
    if (colorSteps < 1) {
        stepsError->Show();
        // Sizers skip hidden windows, so the message has no place until the page is laid out
        // again. The dialog is then refitted to make room for the extra row.
        Layout();
        if (wxWindow* top = wxGetTopLevelParent(this)) top->Fit();
        steps->SetFocus();
        return false;
    }
    // Clears a message left by an earlier refused attempt.
    stepsError->Hide();
    gPrefs->SetUseCustomColors(useCustom->GetValue());
    gPrefs->SetLowColor(ToRgba(lowColor->GetColour()));
    gPrefs->SetHighColor(ToRgba(highColor->GetColour()));
    gPrefs->SetSmoothGradient(smooth->GetValue());
    gPrefs->SetColorSteps(colorSteps);
    const int ramp = rampChoice->GetSelection();
    // With nothing selected the index is -1, and the stored ramp name is kept.
    if (ramp >= 0 && static_cast<size_t>(ramp) < RampPresets().size())
        gPrefs->SetRampPreset(wxString::FromUTF8(RampPresets()[static_cast<size_t>(ramp)].name));
    gPrefs->SetBackground(backgroundChoice->GetSelection() == 1 ? MapBackground::White : MapBackground::Black);
    gPrefs->SetTreeScale(treeScaleChoice->GetSelection() == 1 ? TreeScale::Common : TreeScale::Own);
    const int rule = classChoice->GetSelection();
    // Every index other than 1 and 2, including -1 for no selection, gives Equal.
    gPrefs->SetClassRule(rule == 1 ? ClassRule::Quantile : rule == 2 ? ClassRule::Log : ClassRule::Equal);
    gPrefs->SetReverseRamp(reverseRamp->GetValue());
    return true;
}

wxBEGIN_EVENT_TABLE(PrefsWindow, wxDialog)
    EVT_BUTTON(wxID_ANY, PrefsWindow::OnButton)
wxEND_EVENT_TABLE()

PrefsWindow::PrefsWindow(wxFrame* parent) {
    // The base was default-constructed, so the dialog window comes into being only with the Create
    // call below, which must precede every child.
    OmniString title("Preferences");
    Create(parent, wxID_ANY, wxString::FromUTF8(title.c_str()), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, "dialog");
    Hide();
    SetMinSize(wxSize(400, 250));

    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    // A notebook page must be a child of the notebook it is added to. Building it here also reads
    // gPrefs, so the page shows the settings as they are at opening.
    colorPrefs = new ColorPrefs(notebook);
    notebook->AddPage(colorPrefs, "Colors", false);

    cancelButton = new wxButton(panel, wxID_ANY, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    okButton = new wxButton(panel, wxID_ANY, "Ok", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    // Enter then acts as a click on Ok.
    okButton->SetDefault();
    // Escape and the close box then act as a click on Cancel.
    SetEscapeId(cancelButton->GetId());

    topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(panel, 1, wxEXPAND);
    topSizer->Add(15, 15);

    panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(notebook, 1, wxEXPAND | wxALL, 10);
    buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonSizer->AddStretchSpacer();
    buttonSizer->Add(cancelButton, 0, wxRIGHT, 10);
    buttonSizer->Add(okButton);
    panelSizer->Add(buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    panel->SetSizer(panelSizer);
    SetSizer(topSizer);
    // Sizes the dialog to its contents, so it has to follow both SetSizer calls; the minimum size
    // set earlier still holds.
    Fit();

    // Blocks until OnButton ends the loop, so all controls and sizers must be in place by now. The
    // object is still under construction here: overrides in a class derived from PrefsWindow would
    // not be reached during the loop.
    ShowModal();
}

PrefsWindow::~PrefsWindow() = default;

// Receives the clicks of both buttons, which travel up from the inner panel. The sender decides:
// okButton stores and saves, and any other sender closes the dialog as Cancel does.
void PrefsWindow::OnButton(wxCommandEvent& event) {
    // Refused values keep the dialog open with its message, so the user can correct them.
    if (event.GetEventObject() == okButton && !colorPrefs->RecordChanges()) return;
    // Comes after RecordChanges has succeeded, because the file is written from gPrefs and would
    // otherwise get the old values.
    if (event.GetEventObject() == okButton) SaveRememberedPrefs(*gPrefs, RememberedPrefsFile());
    // Ending the modal loop rather than deleting the dialog from inside it: the caller owns
    // the object and frees it once the constructor has returned.
    if (IsModal())
        EndModal(event.GetEventObject() == okButton ? wxID_OK : wxID_CANCEL);
    else
        Hide();
}
