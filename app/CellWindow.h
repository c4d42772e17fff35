#ifndef QUILLFEN_APP_CELLWINDOW_H
#define QUILLFEN_APP_CELLWINDOW_H

#include <wx/frame.h>
#include <wx/string.h>

#include "model/CellTrees.h"

class wxListCtrl;
class wxStaticText;

// The Cell window: the trees drawing from the cell last identified on the map (Shift+click),
// each with its uptake there and its share of the cell's total, largest first.
class CellWindow : public wxFrame {
public:
    explicit CellWindow(wxWindow* parent);
    // The cell read at world point (x, y); a cell not found says so.
    void ShowCell(const CellTrees& cell, double x, double y);
    void ShowProblem(const wxString& text);
    wxListCtrl* GetList() const { return list; }
    wxStaticText* GetHeading() const { return heading; }

private:
    wxListCtrl* list = nullptr;
    wxStaticText* heading = nullptr;
};

#endif
