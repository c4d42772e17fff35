#ifndef QUILLFEN_APP_INSPECTWINDOW_H
#define QUILLFEN_APP_INSPECTWINDOW_H

#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/string.h>

class RenderHelper;
struct StoredValue;
class wxBoxSizer;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxPanel;
class wxStaticText;
class wxToolBar;

// What the inspector needs from the window that owns the view: after a stem's colour
// changes, that stem's cached per-stem bitmaps are dropped and the view is drawn again.
// The main window implements it; the inspector finds it as its parent window.
class StemViewHost {
public:
    virtual ~StemViewHost() = default;
    virtual void InvalidateStemCache(const wxString& name) = 0;
    virtual void RefreshView() = 0;
};

// Floating tool window beside the main window: a colours pane to recolour the stem
// selected last, and an information pane listing its attributes. Closing it only hides it.
class InspectWindow : public wxFrame {
public:
    enum { PaneColors = 1001, PaneInfo = 1002 };

    // parent is the main window (a StemViewHost); helper may be null until a dataset loads.
    InspectWindow(wxWindow* parent, RenderHelper* helper);
    ~InspectWindow() override;

    void SetRenderHelper(RenderHelper* helper);
    void SetStem(const wxString& name);
    // Fills the information pane with the stem's row as the stem table stores it: its name,
    // its position and every other column, or a line saying the table has no row for it.
    void ShowStemRow(const wxString& name);
    // An attribute as stored: a number in the shortest form that reads back exactly, the
    // dataset's missing mark (-1) as "missing", text as it is, NULL as nothing.
    static wxString AttributeText(const StoredValue& value);
    // The stem's position, "x, y", or "not placed" when either is NULL.
    static wxString PositionText(const StoredValue& x, const StoredValue& y);
    void ClearInfo();
    void AppendInfo(const wxString& name, const wxString& value);
    void AppendInfo(const char* name, const char* value);
    void RefreshInfoStatic();
    void SelectPane(int id);
    using wxFrame::SetTitle;
    void SetTitle(const char* title);

    void OnClose(wxCloseEvent& event);
    void OnToolBar(wxCommandEvent& event);
    void OnColorChange(wxColourPickerEvent& event);

    const wxString& GetStem() const { return stem; }
    // "Grey out other stems" is checked while a stem is shown (the box is hidden, and so
    // out of the user's reach, when none is).
    bool IsGreyingOut() const;
    RenderHelper* GetRenderHelper() const { return renderHelper; }
    // Controls, for the main window's layout checks and for tests.
    wxToolBar* GetToolBar() const { return toolbar; }
    wxPanel* GetColorsPane() const { return colorsPane; }
    wxPanel* GetInfoPane() const { return infoPane; }
    wxStaticText* GetStemLabel() const { return stemLabel; }
    wxCheckBox* GetGreyOutBox() const { return greyOutBox; }
    wxStaticText* GetColorLabel() const { return colorLabel; }
    wxColourPickerCtrl* GetColorPicker() const { return colorPicker; }
    wxStaticText* GetNoInfoLabel() const { return noInfoLabel; }
    wxStaticText* GetNamesColumn() const { return namesColumn; }
    wxStaticText* GetValuesColumn() const { return valuesColumn; }

private:
    void BuildToolBar();
    void BuildColorsPane();
    void BuildInfoPane();
    void BuildSizers();

    std::map<wxString, wxString> info;
    std::vector<wxString> infoOrder;
    wxString stem;
    RenderHelper* renderHelper;  // not owned
    wxBitmap colorsToolImage;
    wxBitmap infoToolImage;
    wxPanel* panel = nullptr;
    wxToolBar* toolbar = nullptr;
    wxPanel* colorsPane = nullptr;
    wxStaticText* stemLabel = nullptr;
    wxCheckBox* greyOutBox = nullptr;
    wxStaticText* colorLabel = nullptr;
    wxColourPickerCtrl* colorPicker = nullptr;
    wxPanel* infoPane = nullptr;
    wxStaticText* noInfoLabel = nullptr;
    wxStaticText* namesColumn = nullptr;
    wxStaticText* valuesColumn = nullptr;
    wxBoxSizer* frameSizer = nullptr;
    wxBoxSizer* panelSizer = nullptr;
    wxBoxSizer* colorsSizer = nullptr;
    wxBoxSizer* pickerRow = nullptr;
    wxBoxSizer* infoSizer = nullptr;
    wxBoxSizer* columnsRow = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#endif
