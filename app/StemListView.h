#ifndef QUILLFEN_APP_STEMLISTVIEW_H
#define QUILLFEN_APP_STEMLISTVIEW_H

#include <functional>

#include <wx/dynarray.h>
#include <wx/listctrl.h>
#include <wx/string.h>

// The stem list: a virtual list (rows are asked for their text only when shown), so that
// 10^5 stems fill and filter at once. Extended selection as in any list: a click selects
// one row, Ctrl+click toggles one, Shift+click selects a range, Ctrl+A all rows.
// It speaks as a list box does: a user's change of the selection ends in one wxEVT_LISTBOX
// event (its int the row last clicked or moved to), sent once the toolkit has finished the
// change, however many rows it touched; changes made through the methods below send none.
// Rows are counted from 0; the methods take and give rows, not stems.
class StemListView : public wxListCtrl {
public:
    explicit StemListView(wxWindow* parent);
    ~StemListView() override;

    // The list shows count rows, row r labelled label(r).
    void SetRows(long count, std::function<wxString(long)> label);
    unsigned int GetCount() const { return static_cast<unsigned int>(GetItemCount()); }
    wxString GetString(unsigned int row) const;
    // The first row labelled text (case counts when caseSensitive), or wxNOT_FOUND.
    int FindString(const wxString& text, bool caseSensitive = false) const;

    bool IsSelected(int row) const;
    // Adds a row to the selection (others stay selected), or takes it out.
    void SetSelection(int row);
    void Deselect(int row);
    void SelectAll();
    void DeselectAll();
    // Selects exactly these rows (ascending), in one pass.
    void SelectOnly(const std::vector<long>& rows);
    // The selected rows, ascending; returns their number.
    int GetSelections(wxArrayInt& rows) const;
    bool HasMultipleSelection() const { return true; }
    // The row under a point of the list's client area, or wxNOT_FOUND.
    using wxListCtrl::HitTest;
    int HitTest(const wxPoint& point) const;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnSelectionEvent(wxListEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void SendChange();

    std::function<wxString(long)> labelOf;
    int quiet = 0;             // changes made through the methods send no events
    bool changePending = false;
    long lastRow = -1;
};

#endif
