#include "app/InspectWindow.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/Resources.h"
#include "model/Pointdata.h"
#include "render/RenderHelper.h"
#include "support/ShortText.h"

namespace {

// Stand-in for a tool image that is missing or unreadable: a framed square with a letter,
// so the tool stays usable.
wxBitmap DrawFallbackToolImage(const wxString& letter, const wxColour& fill) {
    const int side = 24;
    wxBitmap image(side, side);
    wxMemoryDC dc(image);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(2, 2, side - 4, side - 4);
    dc.SetTextForeground(*wxBLACK);
    wxSize extent = dc.GetTextExtent(letter);
    // Centres the letter: an extent of 8 by 16 puts it at (24 - 8) / 2 = 8 and (24 - 16) / 2 = 4.
    dc.DrawText(letter, (side - extent.GetWidth()) / 2, (side - extent.GetHeight()) / 2);
    // The bitmap must leave the DC before it is used elsewhere, since a bitmap still selected into
    // a DC cannot be relied on.
    dc.SelectObject(wxNullBitmap);
    return image;
}

wxBitmap LoadToolImage(const char* fileName, const wxString& letter, const wxColour& fill) {
    wxBitmap image = LoadResourceBitmap(wxString::FromUTF8(fileName));
    return image.IsOk() ? image : DrawFallbackToolImage(letter, fill);
}

// What the inspector shows for an attribute the dataset marks as missing.
const char kMissingAttribute[] = "missing";

// The fewest digits that read back as exactly this double (59.7, not 59.700001), written
// out in full for the sizes a plot's measures have and in exponent form beyond them.
wxString ShortestNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    // The shortest form in exponent notation gives the digits and the exponent.
    std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string shortest(text, end.ptr);
    const size_t mark = shortest.find('e');
    const int exponent = std::atoi(shortest.c_str() + mark + 1);
    int digits = 0;
    for (size_t i = 0; i < mark; ++i) digits += shortest[i] >= '0' && shortest[i] <= '9';
    if (exponent < -5 || exponent > 15) return wxString::FromUTF8(shortest.c_str());
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::max(0, digits - 1 - exponent));
    return wxString::FromUTF8(std::string(text, end.ptr).c_str());
}

// A stored value as it is, numbers in their shortest exact form.
wxString StoredText(const StoredValue& value) {
    switch (value.type) {
    case SQLITE_INTEGER:
        return wxString::FromUTF8(std::to_string(value.whole).c_str());
    case SQLITE_FLOAT:
        return ShortestNumber(value.number);
    case SQLITE_TEXT:
        return value.text;
    case SQLITE_BLOB:
        return wxString::Format("(%zu bytes of binary data)", value.blobBytes);
    default:  // NULL, or no such column
        return wxString();
    }
}

// One line of an info column: shortened, and on one line, so that the names stay beside
// their values.
wxString InfoLine(const wxString& text) {
    wxString line = ShortText(text, kDetailedNameChars);
    for (wxString::iterator c = line.begin(); c != line.end(); ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
    return line;
}

}  // namespace

// Tool clicks arrive as menu events and, like colour changes, travel up from the child controls to
// this frame.
wxBEGIN_EVENT_TABLE(InspectWindow, wxFrame)
    EVT_CLOSE(InspectWindow::OnClose)
    EVT_MENU(wxID_ANY, InspectWindow::OnToolBar)
    EVT_COLOURPICKER_CHANGED(wxID_ANY, InspectWindow::OnColorChange)
wxEND_EVENT_TABLE()

InspectWindow::InspectWindow(wxWindow* parent, RenderHelper* helper)
    : wxFrame(parent, wxID_ANY, "Inspector", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW |
                  wxFRAME_FLOAT_ON_PARENT),
      renderHelper(helper) {
    Hide();
    SetSize(200, 500);

    // Loaded before BuildToolBar, which takes the tool size from the first image.
    colorsToolImage = LoadToolImage("tool-colors.png", "C", wxColour(255, 200, 0));
    infoToolImage = LoadToolImage("tool-info.png", "i", wxColour(120, 170, 255));

    panel = new wxPanel(this);
    BuildToolBar();
    BuildColorsPane();
    BuildInfoPane();
    BuildSizers();

    // Both panes are built hidden, so without this call the window would open with only its
    // toolbar.
    SelectPane(PaneInfo);
    Show();
}

InspectWindow::~InspectWindow() = default;

void InspectWindow::BuildToolBar() {
    toolbar = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTB_FLAT | wxNO_BORDER | wxTB_HORIZONTAL);
    toolbar->SetToolBitmapSize(colorsToolImage.GetSize());
    toolbar->AddTool(PaneColors, "Colors", colorsToolImage, "Colors");
    toolbar->AddTool(PaneInfo, "Info", infoToolImage, "Information");
    // Realize has to follow the AddTool calls, or the new tools would not appear.
    toolbar->Realize();
}

void InspectWindow::BuildColorsPane() {
    colorsPane = new wxPanel(panel);
    stemLabel = new wxStaticText(colorsPane, wxID_ANY, "No stem selected.");
    greyOutBox = new wxCheckBox(colorsPane, wxID_ANY, "Grey out other stems");
    colorLabel = new wxStaticText(colorsPane, wxID_ANY, "Stem color");
    colorPicker = new wxColourPickerCtrl(colorsPane, wxID_ANY, *wxBLACK);
    // Starts in the state SetStem gives for an empty name.
    greyOutBox->Hide();
    colorLabel->Hide();
    colorPicker->Hide();
    colorsPane->Hide();
}

void InspectWindow::BuildInfoPane() {
    infoPane = new wxPanel(panel);
    noInfoLabel = new wxStaticText(infoPane, wxID_ANY, "No info Available.");
    namesColumn = new wxStaticText(infoPane, wxID_ANY, wxEmptyString);
    valuesColumn = new wxStaticText(infoPane, wxID_ANY, wxEmptyString);
    namesColumn->Hide();
    valuesColumn->Hide();
    infoPane->Hide();
}

void InspectWindow::BuildSizers() {
    frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);

    panelSizer = new wxBoxSizer(wxVERTICAL);
    // Expanded to the full width, so centring it would change nothing (and wx rejects both).
    panelSizer->Add(toolbar, 0, wxEXPAND);
    // Both panes have proportion 1, but a hidden one takes no room, so the visible pane gets all
    // the space below the toolbar.
    panelSizer->Add(colorsPane, 1, wxEXPAND | wxALL, 5);
    panelSizer->Add(infoPane, 1, wxEXPAND | wxALL, 5);

    colorsSizer = new wxBoxSizer(wxVERTICAL);
    colorsSizer->Add(stemLabel, 0, wxEXPAND | wxBOTTOM, 5);
    colorsSizer->Add(greyOutBox, 0, wxEXPAND);
    pickerRow = new wxBoxSizer(wxHORIZONTAL);
    pickerRow->Add(colorPicker, 1);
    pickerRow->Add(colorLabel, 0);
    colorsSizer->Add(pickerRow, 0, wxEXPAND);

    infoSizer = new wxBoxSizer(wxVERTICAL);
    infoSizer->Add(noInfoLabel, 0, wxEXPAND);
    columnsRow = new wxBoxSizer(wxHORIZONTAL);
    columnsRow->Add(namesColumn, 1, wxEXPAND);
    columnsRow->Add(valuesColumn, 1, wxEXPAND);
    infoSizer->Add(columnsRow, 1, wxEXPAND);

    // SetSizer passes ownership to the window; nested rows belong to the sizer holding them.
    colorsPane->SetSizer(colorsSizer);
    infoPane->SetSizer(infoSizer);
    panel->SetSizer(panelSizer);
    SetSizer(frameSizer);
}

// Only stores the borrowed pointer; the picker keeps its colour until the next SetStem.
void InspectWindow::SetRenderHelper(RenderHelper* helper) { renderHelper = helper; }

void InspectWindow::SelectPane(int id) {
    colorsPane->Hide();
    infoPane->Hide();
    if (id == PaneColors) colorsPane->Show();
    if (id == PaneInfo) infoPane->Show();
    // Showing or hiding a child does not move its siblings, so the sizer has to run again.
    panel->Layout();
}

void InspectWindow::OnToolBar(wxCommandEvent& event) { SelectPane(event.GetId()); }

// SetStem hides the box without unticking it when the name is empty, so the stem test keeps an old
// tick from counting.
bool InspectWindow::IsGreyingOut() const { return !stem.empty() && greyOutBox && greyOutBox->GetValue(); }

void InspectWindow::SetStem(const wxString& name) {
    stem = name;
    if (name.empty()) {
        stemLabel->SetLabelText("No stem selected.");
        greyOutBox->Hide();
        colorPicker->Hide();
        colorLabel->Hide();
    } else {
        stemLabel->SetLabelText("Stem: " + ShortText(name, kDetailedNameChars));
        greyOutBox->Show();
        colorPicker->Show();
        colorLabel->Show();
        greyOutBox->SetValue(false);
        // Stems are only selected while a dataset is loaded; without a helper the picker
        // keeps its colour rather than guessing one.
        if (renderHelper) colorPicker->SetColour(renderHelper->getStemColor(name));
    }
    colorsPane->Layout();
}

wxString InspectWindow::AttributeText(const StoredValue& value) {
    // The dataset marks a missing number with -1; showing it as a number would mislead.
    const bool missing = (value.type == SQLITE_INTEGER && value.whole == -1) ||
                         (value.type == SQLITE_FLOAT && value.number == -1.0);
    return missing ? wxString(kMissingAttribute) : StoredText(value);
}

wxString InspectWindow::PositionText(const StoredValue& x, const StoredValue& y) {
    // Such a stem is not drawn, however its attributes read.
    if (x.type == SQLITE_NULL || y.type == SQLITE_NULL || x.type == 0 || y.type == 0) return "not placed";
    return StoredText(x) + ", " + StoredText(y);
}

void InspectWindow::ShowStemRow(const wxString& name) {
    ClearInfo();
    AppendInfo(wxString("Stem ID"), name);
    StoredPointRow row;
    if (!renderHelper || !renderHelper->findStemRow(name, row)) {
        // A tree of the grid that the stem table does not list.
        AppendInfo(wxString("Position (x, y)"), wxString("no stem row"));
        return;
    }
    AppendInfo(wxString("Position (x, y)"), PositionText(row.x, row.y));
    for (const StoredValue& value : row.attributes) AppendInfo(value.column, AttributeText(value));
}

void InspectWindow::ClearInfo() {
    info.clear();
    infoOrder.clear();
    namesColumn->SetLabelText(wxEmptyString);
    valuesColumn->SetLabelText(wxEmptyString);
    namesColumn->Hide();
    valuesColumn->Hide();
    noInfoLabel->Show();
    Layout();
}

void InspectWindow::AppendInfo(const wxString& name, const wxString& value) {
    // The map sorts by name, so the separate list is what keeps the rows in the order they were
    // added.
    info[name] = value;
    infoOrder.push_back(name);
    RefreshInfoStatic();
}

void InspectWindow::AppendInfo(const char* name, const char* value) {
    // A null pointer becomes an empty string, and the bytes are read as UTF-8.
    AppendInfo(wxString::FromUTF8(name ? name : ""), wxString::FromUTF8(value ? value : ""));
}

void InspectWindow::RefreshInfoStatic() {
    if (!infoOrder.empty()) {
        noInfoLabel->Hide();
        namesColumn->Show();
        valuesColumn->Show();
    } else {
        noInfoLabel->Show();
    }
    wxString names;
    wxString values;
    for (const wxString& name : infoOrder) {
        names << InfoLine(name) << "\n";
        values << InfoLine(info[name]) << "\n";
    }
    // Shown literally: an attribute name may contain '&'.
    namesColumn->SetLabelText(names);
    valuesColumn->SetLabelText(values);
    infoPane->Layout();
}

void InspectWindow::SetTitle(const char* title) {
    wxFrame::SetTitle(wxString::FromUTF8(title ? title : ""));
}

void InspectWindow::OnColorChange(wxColourPickerEvent&) {
    if (stem.empty() || !renderHelper) return;
    // The helper gets the colour before the redraw below, which would otherwise still use the old
    // one.
    renderHelper->setStemColor(stem, colorPicker->GetColour());
    // With a parent that is not a StemViewHost the cast gives null: the colour is stored but
    // nothing is redrawn.
    if (StemViewHost* host = dynamic_cast<StemViewHost*>(GetParent())) {
        host->InvalidateStemCache(stem);
        host->RefreshView();
    }
}

void InspectWindow::OnClose(wxCloseEvent& event) {
    // The user only hides the inspector; a close that cannot be refused (shutdown) ends it.
    if (event.CanVeto()) {
        event.Veto();
        // Hiding keeps the stem, the rows and the chosen pane for the next Show.
        Hide();
    } else {
        Destroy();
    }
}
