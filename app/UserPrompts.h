#ifndef QUILLFEN_APP_USERPROMPTS_H
#define QUILLFEN_APP_USERPROMPTS_H

#include <wx/string.h>

class wxWindow;
struct ImageChoices;

// The questions and messages the main window puts to the person using it. The program shows
// the toolkit's dialogs; tests put in answers of their own so that nothing waits for a click.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // The chosen path, or "" when the dialog was cancelled.
    virtual wxString ChooseDatasetToOpen(wxWindow* parent);
    // Save Current Image; its "Write a world file" check box answers WorldFileWanted().
    virtual wxString ChooseImageToSave(wxWindow* parent);
    virtual bool WorldFileWanted() { return worldFile; }
    // File > Import CSV...: the grid and the stem file (title says which), then the new dataset.
    virtual wxString ChooseCsvToImport(wxWindow* parent, const wxString& title);
    virtual wxString ChooseNewDataset(wxWindow* parent);
    // File > Export Grid as CSV...
    virtual wxString ChooseCsvToSave(wxWindow* parent);
    // File > Export GeoTIFF..., Export ASCII Grid..., Export Stems as GeoPackage...: a new
    // file of the type the wildcard names.
    virtual wxString ChooseExportFile(wxWindow* parent, const wxString& title, const wxString& wildcard);
    // A modal question with Yes and No (No the default); true for Yes.
    virtual bool Confirm(wxWindow* parent, const wxString& question, const wxString& title);
    // Save Image, while the view has a legend: whether to put it beside the map in the
    // picture. Yes and No, No the default, so that the picture is the view unless asked.
    virtual bool IncludeLegendInImage(wxWindow* parent);
    // Save Image's size and what goes around the map, starting from choices; false when
    // cancelled. The dialog asks about the legend too (legendAnswered).
    virtual bool ChooseImageOptions(wxWindow* parent, ImageChoices& choices);
    // A modal message box; style takes the toolkit's wxOK and wxICON_* flags.
    virtual void ShowMessage(wxWindow* parent, const wxString& message, const wxString& title,
                             long style);

protected:
    // The check box's last state, offered again the next time.
    bool worldFile = false;
};

#endif
