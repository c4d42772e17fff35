/*
 * Shows labelled rows and gathers the toolkit's many selection events into one report. Row text is
 * not stored: OnGetItemText asks the function given to SetRows. Methods that change the selection
 * raise quiet while they work, and OnSelectionEvent ignores what arrives meanwhile; a user's
 * change instead sets changePending and queues SendChange, which reports it from lastRow.
 */
#include "app/StemListView.h"

#include <algorithm>

StemListView::StemListView(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_SUNKEN) {
    InsertColumn(0, wxEmptyString);
    Bind(wxEVT_SIZE, &StemListView::OnSize, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &StemListView::OnSelectionEvent, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &StemListView::OnSelectionEvent, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &StemListView::OnSelectionEvent, this);
    Bind(wxEVT_KEY_DOWN, &StemListView::OnKey, this);
}

void StemListView::SetRows(long count, std::function<wxString(long)> label) {
    // A counter rather than a flag, so that the methods can nest: with rows present it goes to 1,
    // to 2 and back to 1 inside DeselectAll, then to 0.
    ++quiet;
    labelOf = std::move(label);
    DeselectAll();
    SetItemCount(std::max(count, 0L));
    // Redraws the rows even when the count is unchanged, since their labels may differ.
    Refresh();
    --quiet;
}

StemListView::~StemListView() {
    // The base class destroys its rows' window after this part is gone, and that sends
    // focus events: none may reach this part's handlers.
    Unbind(wxEVT_LIST_ITEM_SELECTED, &StemListView::OnSelectionEvent, this);
    // Unbind finds a handler only by the same event, method and object, so a Bind added to the
    // constructor needs its match here.
    Unbind(wxEVT_LIST_ITEM_DESELECTED, &StemListView::OnSelectionEvent, this);
    Unbind(wxEVT_LIST_ITEM_FOCUSED, &StemListView::OnSelectionEvent, this);
    Unbind(wxEVT_KEY_DOWN, &StemListView::OnKey, this);
    Unbind(wxEVT_SIZE, &StemListView::OnSize, this);
    labelOf = nullptr;
}

wxString StemListView::OnGetItemText(long item, long) const {
    return labelOf && item >= 0 && item < GetItemCount() ? labelOf(item) : wxString();
}

wxString StemListView::GetString(unsigned int row) const {
    return OnGetItemText(static_cast<long>(row), 0);
}

int StemListView::FindString(const wxString& text, bool caseSensitive) const {
    for (long row = 0; row < GetItemCount(); ++row)
        if (GetString(static_cast<unsigned int>(row)).IsSameAs(text, caseSensitive)) return static_cast<int>(row);
    return wxNOT_FOUND;
}

bool StemListView::IsSelected(int row) const {
    return row >= 0 && row < GetItemCount() && GetItemState(row, wxLIST_STATE_SELECTED) != 0;
}

void StemListView::SetSelection(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    ++quiet;
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    --quiet;
}

void StemListView::Deselect(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    ++quiet;
    // The last argument is the mask: only the selected flag is cleared, and the focus stays where
    // it is.
    SetItemState(row, 0, wxLIST_STATE_SELECTED);
    --quiet;
}

void StemListView::SelectAll() {
    if (GetItemCount() == 0) return;
    ++quiet;
    // Row -1 stands for every row, so one call covers the whole list.
    SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    --quiet;
}

void StemListView::DeselectAll() {
    if (GetItemCount() == 0) return;
    ++quiet;
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    --quiet;
}

void StemListView::SelectOnly(const std::vector<long>& rows) {
    ++quiet;
    DeselectAll();
    // Ascending, so that each row joins the end of the toolkit's sorted selection.
    for (long row : rows)
        if (row >= 0 && row < GetItemCount()) SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    --quiet;
}

int StemListView::GetSelections(wxArrayInt& rows) const {
    rows.clear();
    // Each search starts after the row it is given, so -1 begins at row 0 and the rows come out
    // ascending.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(row));
    return static_cast<int>(rows.size());
}

int StemListView::HitTest(const wxPoint& point) const {
    int flags = 0;
    const long row = wxListCtrl::HitTest(point, flags);
    return row >= 0 && (flags & wxLIST_HITTEST_ONITEM) ? static_cast<int>(row) : wxNOT_FOUND;
}

void StemListView::OnSelectionEvent(wxListEvent& event) {
    event.Skip();
    if (quiet) return;
    // A focus event without a row (-1) leaves lastRow as it was; a selected or deselected event
    // stores its index as it comes.
    if (event.GetEventType() != wxEVT_LIST_ITEM_FOCUSED || event.GetIndex() >= 0) lastRow = event.GetIndex();
    // A click sends several events, and a Shift+click range in a virtual list may send
    // none but the focus's: the whole selection is read once the toolkit has finished.
    if (changePending) return;
    changePending = true;
    CallAfter(&StemListView::SendChange);
}

void StemListView::OnSize(wxSizeEvent& event) {
    // The one column spans the list, so the whole row takes clicks.
    SetColumnWidth(0, std::max(GetClientSize().GetWidth(), 1));
    event.Skip();
}

void StemListView::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
        // SelectAll is quiet, so the change is reported from here directly, with the focused row,
        // or -1 when no row has the focus.
        SelectAll();
        lastRow = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        SendChange();
        return;
    }
    event.Skip();
}

void StemListView::SendChange() {
    // Cleared before the handlers run, so that a selection change during them can queue the next
    // report.
    changePending = false;
    wxCommandEvent change(wxEVT_LISTBOX, GetId());
    change.SetEventObject(this);
    change.SetInt(static_cast<int>(lastRow));
    // Tells whether that row is selected now: after a Ctrl+click takes row 7 out, the int is 7 and
    // this is 0. A lastRow of -1 or past the end gives 0 as well.
    change.SetExtraLong(IsSelected(static_cast<int>(lastRow)) ? 1 : 0);
    ProcessWindowEvent(change);
}
