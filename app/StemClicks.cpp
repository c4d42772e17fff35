// Clicks on the map pick stems as the stem list does: a plain click selects one stem alone
// (or nothing), Ctrl+click adds or removes one.
#include "app/MainWindow.h"

#include <algorithm>
#include <cmath>

#include "render/ReadoutIndex.h"
#include "render/RenderHelper.h"

wxString MainWindow::StemWithinReach(int x, int y) const {
    if (!renderHelper) return wxString();
    const ViewTransform view = CanvasTransform();
    if (!view.Ok()) return wxString();
    // Measured to the pixel a stem's dot is centred on, so a click anywhere on the dot
    // reaches it; of equally near stems the first in the stem table wins.
    const ReadoutIndex& index = renderHelper->GetReadoutIndex();
    const std::size_t nearest = index.StemWithinReach(view, x, y, kClickReachPixels);
    return nearest == ReadoutIndex::kNone ? wxString() : index.Stems()[nearest].name;
}

void MainWindow::ClickStems(int x, int y, bool toggle) {
    const wxString name = StemWithinReach(x, y);
    const std::vector<wxString>& marked = renderHelper->getMarkedStems();
    const bool selected = !name.empty() && std::find(marked.begin(), marked.end(), name) != marked.end();
    if (toggle) {
        if (name.empty()) return;
        if (selected)
            DeselectStem(name);
        else
            SelectStem(name);
        return;
    }
    // A click on the only stem selected changes nothing; a click that reaches no stem
    // clears the selection, and the map keeps the keyboard the press gave it.
    if (selected && marked.size() == 1) return;
    const bool cleared = ClearSelection();
    if (!name.empty())
        SelectStem(name);
    else if (cleared)
        RefreshView();
}
