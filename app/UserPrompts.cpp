// The toolkit's dialogs, through which the main window asks the person using it.
#include "app/UserPrompts.h"

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "app/SaveImageDialog.h"

namespace {

const char kDatasetWildcard[] = "Database Files (*.db)|*.db|Any File (*.*)|*.*";
// The order of these types must match kExtensions in ChooseImageToSave, which is indexed by the
// filter chosen.
const char kImageWildcard[] =
    "PNG Files (*.png)|*.png|SVG Files, shapes and text (*.svg)|*.svg|PDF Files, shapes and text (*.pdf)|*.pdf";
// Both letter cases are listed for platforms where the dialog matches patterns case-sensitively.
const char kCsvWildcard[] = "CSV Files (*.csv;*.txt)|*.csv;*.CSV;*.txt;*.TXT|Any File (*)|*";
const char kNewDatasetWildcard[] = "Database Files (*.db)|*.db";

// The save dialog's "Write a world file" check box.
class WorldFileHook : public wxFileDialogCustomizeHook {
public:
    explicit WorldFileHook(bool initial) : checked(initial) {}
    void AddCustomControls(wxFileDialogCustomize& customizer) override {
        box = customizer.AddCheckBox("Write a world file (.pgw) to place the image in a GIS");
        box->SetValue(checked);
    }
    // Runs when the dialog is accepted. The state is copied out because the check box belongs to
    // the dialog and cannot be read once that has closed.
    void TransferDataFromCustomControls() override { checked = box->GetValue(); }
    bool checked;

private:
    wxFileDialogCheckBox* box = nullptr;
};

}  // namespace

wxString UserPrompts::ChooseDatasetToOpen(wxWindow* parent) {
    // Without wxFD_FILE_MUST_EXIST the path may name a file that does not exist, so the caller has
    // to cope with that.
    wxFileDialog dialog(parent, "Open Database File...", "", "", kDatasetWildcard, wxFD_OPEN);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString UserPrompts::ChooseImageToSave(wxWindow* parent) {
    // No overwrite confirmation: saving over an earlier picture is the common case.
    wxFileDialog dialog(parent, "Save As...", "", "", kImageWildcard, wxFD_SAVE);
    // The hook must live until ShowModal returns, as the dialog calls back into it.
    WorldFileHook hook(worldFile);
    dialog.SetCustomizeHook(hook);
    // Cancelling returns before worldFile is updated, so the earlier answer stays.
    if (dialog.ShowModal() != wxID_OK) return wxString();
    worldFile = hook.checked;
    // A name typed without an extension takes the one of the type chosen.
    wxString path = dialog.GetPath();
    static const char* const kExtensions[] = {".png", ".svg", ".pdf"};
    const int type = dialog.GetFilterIndex();
    // With the second type chosen, "plot" becomes "plot.svg", while "plot.v2" counts as having an
    // extension and stays. The range check covers a dialog that reports no filter.
    if (!wxFileName(path).HasExt() && type >= 0 && type < 3) path += kExtensions[type];
    return path;
}

bool UserPrompts::ChooseImageOptions(wxWindow* parent, ImageChoices& choices) {
    SaveImageDialog dialog(parent, choices);
    if (dialog.ShowModal() != wxID_OK) return false;
    // Written back on OK only; after a cancel the caller's choices are untouched.
    choices = dialog.Choices();
    return true;
}

bool UserPrompts::Confirm(wxWindow* parent, const wxString& question, const wxString& title) {
    return wxMessageBox(question, title, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}

bool UserPrompts::IncludeLegendInImage(wxWindow* parent) {
    // Asks directly and not through Confirm, so a subclass that overrides Confirm must override
    // this too.
    return wxMessageBox("Include the legend beside the map in the saved image?", "Save Image",
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}

void UserPrompts::ShowMessage(wxWindow* parent, const wxString& message, const wxString& title,
                              long style) {
    // The button pressed is not reported, so a style with a choice of buttons gives the caller no
    // answer.
    wxMessageBox(message, title, style, parent);
}

wxString UserPrompts::ChooseCsvToImport(wxWindow* parent, const wxString& title) {
    wxFileDialog dialog(parent, title, "", "", kCsvWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString UserPrompts::ChooseNewDataset(wxWindow* parent) {
    // The importer never replaces a file, so the dialog need not ask about it.
    wxFileDialog dialog(parent, "Save New Dataset As...", "", "", kNewDatasetWildcard, wxFD_SAVE);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString UserPrompts::ChooseCsvToSave(wxWindow* parent) {
    // The flags request no overwrite question, so the path may name an existing file.
    wxFileDialog dialog(parent, "Export Grid as CSV...", "", "", "CSV Files (*.csv)|*.csv", wxFD_SAVE);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString UserPrompts::ChooseExportFile(wxWindow* parent, const wxString& title, const wxString& wildcard) {
    // The path comes back as the dialog gives it; unlike ChooseImageToSave, no extension is added
    // here.
    wxFileDialog dialog(parent, title, "", "", wildcard, wxFD_SAVE);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}
