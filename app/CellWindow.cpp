/*
 * Builds a small frame with a heading above a three-column list and refills both on request. The
 * constructor creates the two controls once; each later call empties the list before it writes the
 * heading, so rows of an earlier cell never stand under a new text.
 */
#include "app/CellWindow.h"

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "support/ShortText.h"

CellWindow::CellWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Cell", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
    // The wx parents own and delete these controls; the members only point at them.
    wxPanel* panel = new wxPanel(this);
    heading = new wxStaticText(panel, wxID_ANY, "Shift+click a cell on the map.");
    list = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(360, 240), wxLC_REPORT | wxLC_SINGLE_SEL);
    list->AppendColumn("Tree", wxLIST_FORMAT_LEFT, 120);
    list->AppendColumn("Uptake", wxLIST_FORMAT_RIGHT, 120);
    list->AppendColumn("Share", wxLIST_FORMAT_RIGHT, 100);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(heading, 0, wxEXPAND | wxALL, 6);
    column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(column);
    wxBoxSizer* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frame);
}

void CellWindow::ShowCell(const CellTrees& cell, double x, double y) {
    list->DeleteAllItems();
    // Without a cell the heading names the point asked for; with one, the cell's own coordinates.
    if (!cell.found) {
        heading->SetLabel(wxString::FromUTF8("No grid cell at " + TreeStatsNumber(x) + ", " + TreeStatsNumber(y) + "."));
        return;
    }
    std::string text = "Cell " + cell.gridcellId + " at " + TreeStatsNumber(cell.x) + ", " + TreeStatsNumber(cell.y) +
                       ": total " + TreeStatsNumber(cell.total) + ", ";
    text += cell.trees.empty() ? "no tree draws from it." : std::to_string(cell.trees.size()) + " trees.";
    heading->SetLabel(wxString::FromUTF8(text));
    long row = 0;
    for (const CellTree& tree : cell.trees) {
        // InsertItem creates the row, so it must precede the SetItem calls. Rows keep the order of
        // cell.trees; nothing is sorted here.
        list->InsertItem(row, ShortText(wxString::FromUTF8(tree.tree)));
        list->SetItem(row, 1, wxString::FromUTF8(TreeStatsNumber(tree.uptake)));
        // The share is a fraction: 0.125 shows as "12.5 %". A NaN or infinite one leaves the field
        // blank.
        list->SetItem(row, 2, std::isfinite(tree.share) ? wxString::Format("%.1f %%", tree.share * 100) : wxString());
        ++row;
    }
}

void CellWindow::ShowProblem(const wxString& text) {
    list->DeleteAllItems();
    heading->SetLabel(text);
}
