#ifndef QUILLFEN_APP_SAVEIMAGEDIALOG_H
#define QUILLFEN_APP_SAVEIMAGEDIALOG_H

#include <wx/dialog.h>

#include "prefs/RememberedImage.h"

class wxCheckBox;
class wxRadioButton;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxTextCtrl;

// Save Current Image's choices: the size (the view's pixels, or millimetres at a dpi) and
// what goes around the map (legend, scale bar, north arrow, title).
class SaveImageDialog : public wxDialog {
public:
    SaveImageDialog(wxWindow* parent, const ImageChoices& choices);
    // The choices as the controls hold them now.
    ImageChoices Choices() const;

    wxRadioButton* PixelsButton() const { return pixels; }
    wxRadioButton* MillimetresButton() const { return millimetres; }
    wxCheckBox* LegendBox() const { return legend; }
    wxCheckBox* ScaleBarBox() const { return scaleBar; }
    wxCheckBox* NorthArrowBox() const { return northArrow; }
    wxCheckBox* TitleBox() const { return title; }
    wxTextCtrl* TitleText() const { return titleText; }
    wxSpinCtrlDouble* WidthMm() const { return widthMm; }
    wxSpinCtrlDouble* HeightMm() const { return heightMm; }
    wxSpinCtrl* Dpi() const { return dpi; }

private:
    void UpdateEnabled();

    ImageChoices initial;
    wxRadioButton* pixels = nullptr;
    wxRadioButton* millimetres = nullptr;
    wxSpinCtrl* widthPx = nullptr;
    wxSpinCtrl* heightPx = nullptr;
    wxSpinCtrlDouble* widthMm = nullptr;
    wxSpinCtrlDouble* heightMm = nullptr;
    wxSpinCtrl* dpi = nullptr;
    wxCheckBox* legend = nullptr;
    wxCheckBox* scaleBar = nullptr;
    wxCheckBox* northArrow = nullptr;
    wxCheckBox* title = nullptr;
    wxTextCtrl* titleText = nullptr;
};

#endif
