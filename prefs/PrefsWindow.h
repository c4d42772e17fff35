#ifndef QUILLFEN_PREFS_PREFSWINDOW_H
#define QUILLFEN_PREFS_PREFSWINDOW_H

#include <wx/dialog.h>
#include <wx/panel.h>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxFrame;
class wxGridBagSizer;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

// Notebook page with the colour settings of the uptake layers. It shows gPrefs when built
// and writes back into it only through RecordChanges.
class ColorPrefs : public wxPanel {
public:
    explicit ColorPrefs(wxWindow* parent);
    ~ColorPrefs() override;

    void OnCheckChange(wxCommandEvent& event);
    // Writes the page into gPrefs. A colour-step count below 1 (no colours, so no uptake
    // blocks) is refused: nothing is written, the page says why, and the answer is false.
    bool RecordChanges();

    wxCheckBox* GetUseCustomBox() const { return useCustom; }
    wxColourPickerCtrl* GetLowPicker() const { return lowColor; }
    wxColourPickerCtrl* GetHighPicker() const { return highColor; }
    wxCheckBox* GetSmoothBox() const { return smooth; }
    wxTextCtrl* GetStepsField() const { return steps; }
    // Says why the steps were refused; hidden while there is nothing to say.
    wxStaticText* GetStepsError() const { return stepsError; }
    // The named ramps, used while custom colours are off.
    wxChoice* GetRampChoice() const { return rampChoice; }
    // Black or white behind the map, in the order of MapBackground.
    wxChoice* GetBackgroundChoice() const { return backgroundChoice; }
    // Each tree's own range or one scale for all, in the order of TreeScale.
    wxChoice* GetTreeScaleChoice() const { return treeScaleChoice; }
    // How the stepped ramps split the values among their colours, in the order of
    // ClassRule; disabled while the smooth gradient, which has no steps, is in use.
    wxChoice* GetClassChoice() const { return classChoice; }
    // Every ramp from its high end to its low end.
    wxCheckBox* GetReverseBox() const { return reverseRamp; }

private:
    void LoadPreferences();
    void EnableCustomControls(bool enable);

    wxStaticText* lowLabel = nullptr;
    wxStaticText* highLabel = nullptr;
    wxStaticText* stepsLabel = nullptr;
    wxCheckBox* useCustom = nullptr;
    wxColourPickerCtrl* lowColor = nullptr;
    wxColourPickerCtrl* highColor = nullptr;
    wxCheckBox* smooth = nullptr;
    wxTextCtrl* steps = nullptr;
    wxStaticText* stepsError = nullptr;
    wxStaticText* rampLabel = nullptr;
    wxChoice* rampChoice = nullptr;
    wxStaticText* backgroundLabel = nullptr;
    wxChoice* backgroundChoice = nullptr;
    wxStaticText* treeScaleLabel = nullptr;
    wxChoice* treeScaleChoice = nullptr;
    wxStaticText* classLabel = nullptr;
    wxChoice* classChoice = nullptr;
    wxCheckBox* reverseRamp = nullptr;
    wxGridBagSizer* sizer = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The modal preferences dialog. The constructor runs it and returns once Ok, Cancel or
// the close box has closed it; only Ok changes gPrefs. Create it as a local object:
//     PrefsWindow prefs(this);
// it is hidden when the constructor returns and freed when it goes out of scope.
class PrefsWindow : public wxDialog {
public:
    explicit PrefsWindow(wxFrame* parent);
    ~PrefsWindow() override;

    void OnButton(wxCommandEvent& event);

    ColorPrefs* GetColorPrefs() const { return colorPrefs; }
    wxButton* GetOkButton() const { return okButton; }
    wxButton* GetCancelButton() const { return cancelButton; }

private:
    wxPanel* panel = nullptr;
    wxNotebook* notebook = nullptr;
    ColorPrefs* colorPrefs = nullptr;
    wxButton* cancelButton = nullptr;
    wxButton* okButton = nullptr;
    wxBoxSizer* topSizer = nullptr;
    wxBoxSizer* panelSizer = nullptr;
    wxBoxSizer* buttonSizer = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#endif
