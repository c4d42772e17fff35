/*
 * Turns an ImageChoices into a form and the form back into an ImageChoices. The constructor keeps
 * a copy of the incoming record in initial and fills the controls from it; from then on the
 * controls hold the answers, and UpdateEnabled greys those that do not apply. Choices lays the
 * controls' values over the copy, and does so whether or not OK was pressed, so the caller has to
 * check how the dialog ended.
 */
#include "app/SaveImageDialog.h"

#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

SaveImageDialog::SaveImageDialog(wxWindow* parent, const ImageChoices& choices)
    : wxDialog(parent, wxID_ANY, "Save Image"), initial(choices) {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // Five columns, filled row by row: each size row must add exactly five cells, or the cells
    // after it slide into the wrong column.
    wxFlexGridSizer* size = new wxFlexGridSizer(5, wxSize(6, 6));

    // wxRB_GROUP starts the pair; millimetres, the next radio button created, joins it, so
    // choosing one clears the other.
    pixels = new wxRadioButton(this, wxID_ANY, "Pixels", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // A width or height of zero or less counts as not set and starts at 800 or 600.
    widthPx = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 16384,
                             choices.width > 0 ? choices.width : 800);
    heightPx = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 16384,
                              choices.height > 0 ? choices.height : 600);
    size->Add(pixels, 0, wxALIGN_CENTER_VERTICAL);
    size->Add(widthPx);
    size->Add(new wxStaticText(this, wxID_ANY, "x"), 0, wxALIGN_CENTER_VERTICAL);
    size->Add(heightPx);
    size->Add(new wxStaticText(this, wxID_ANY, "at 96 dpi, as on the screen"), 0, wxALIGN_CENTER_VERTICAL);

    millimetres = new wxRadioButton(this, wxID_ANY, "Millimetres");
    widthMm = new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 4000,
                                   choices.widthMm, 1);
    heightMm = new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 4000,
                                    choices.heightMm, 1);
    size->Add(millimetres, 0, wxALIGN_CENTER_VERTICAL);
    size->Add(widthMm);
    size->Add(new wxStaticText(this, wxID_ANY, "x"), 0, wxALIGN_CENTER_VERTICAL);
    size->Add(heightMm);
    // The two labels and the spin control share a nested sizer so that they fill one cell, the
    // row's fifth.
    wxBoxSizer* dpiRow = new wxBoxSizer(wxHORIZONTAL);
    dpiRow->Add(new wxStaticText(this, wxID_ANY, "at"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // Whole numbers only: 299.6 opens as 300, and Choices then gives back 300 even if the control
    // was not touched.
    dpi = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 10, 2400,
                         static_cast<int>(std::lround(choices.dpi)));
    dpiRow->Add(dpi);
    dpiRow->Add(new wxStaticText(this, wxID_ANY, "dpi"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    size->Add(dpiRow, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(size, 0, wxALL, 10);

    legend = new wxCheckBox(this, wxID_ANY, "Legend beside the map");
    scaleBar = new wxCheckBox(this, wxID_ANY, "Scale bar");
    northArrow = new wxCheckBox(this, wxID_ANY, "North arrow");
    title = new wxCheckBox(this, wxID_ANY, "Title:");
    titleText = new wxTextCtrl(this, wxID_ANY, choices.titleText, wxDefaultPosition, wxSize(280, -1));
    // With no legend on offer the box is unticked and greyed, while initial still holds the kept
    // value.
    legend->SetValue(choices.legendOffered && choices.legend);
    legend->Enable(choices.legendOffered);
    scaleBar->SetValue(choices.scaleBar);
    northArrow->SetValue(choices.northArrow);
    title->SetValue(choices.title);
    top->Add(legend, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(scaleBar, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(northArrow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    wxBoxSizer* titleRow = new wxBoxSizer(wxHORIZONTAL);
    titleRow->Add(title, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    titleRow->Add(titleText, 1);
    top->Add(titleRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);

    (choices.millimetres ? millimetres : pixels)->SetValue(true);
    for (wxRadioButton* button : {pixels, millimetres})
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); });
    title->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabled(); });
    // SetValue sends no event, so the enabled states are matched to the starting values by hand.
    UpdateEnabled();
    SetSizerAndFit(top);
}

void SaveImageDialog::UpdateEnabled() {
    // Greyed controls keep their values, so switching between the units and back loses nothing.
    const bool mm = millimetres->GetValue();
    widthPx->Enable(!mm);
    heightPx->Enable(!mm);
    widthMm->Enable(mm);
    heightMm->Enable(mm);
    dpi->Enable(mm);
    titleText->Enable(title->GetValue());
}

ImageChoices SaveImageDialog::Choices() const {
    // Starting from the copy carries over what is not read from a control below: legendOffered,
    // and legend when none is offered.
    ImageChoices choices = initial;
    choices.millimetres = millimetres->GetValue();
    choices.width = widthPx->GetValue();
    choices.height = heightPx->GetValue();
    choices.widthMm = widthMm->GetValue();
    choices.heightMm = heightMm->GetValue();
    choices.dpi = dpi->GetValue();
    // A legend the view does not have is not asked for, whatever was kept.
    if (choices.legendOffered) choices.legend = legend->GetValue();
    choices.legendAnswered = true;
    choices.scaleBar = scaleBar->GetValue();
    choices.northArrow = northArrow->GetValue();
    choices.title = title->GetValue();
    // Returned even when the title is unticked, so the wording is not lost.
    choices.titleText = titleText->GetValue();
    return choices;
}
