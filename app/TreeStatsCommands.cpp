// View > Tree Statistics and the identify click: the main window's side of the statistics
// window and the Cell window.
#include "app/MainWindow.h"

#include <algorithm>

#include "data/Dataset.h"
#include "render/RenderHelper.h"
#include "support/Log.h"

void MainWindow::TreeStatsCommand() {
    Logf(LOG_RUN, "Tree statistics shown.");
    // A new window gets its dataset here because TellTreeStats does nothing while no window
    // exists. For a window already made, the command only shows and raises it, so a running
    // computation goes on and finished rows stay.
    if (!treeStatsWindow) {
        treeStatsWindow = new TreeStatsWindow(this, this);
        treeStatsWindow->SetDataset(renderHelper ? renderHelper->GetDatasetPath() : wxString());
    }
    treeStatsWindow->Show();
    treeStatsWindow->Raise();
}

void MainWindow::TellTreeStats(bool datasetChanged) {
    if (!treeStatsWindow) return;
    if (datasetChanged)
        treeStatsWindow->SetDataset(renderHelper ? renderHelper->GetDatasetPath() : wxString());
    else
        treeStatsWindow->SelectionChanged();
}

std::vector<wxString> MainWindow::MarkedTrees() const {
    return renderHelper ? renderHelper->getMarkedStems() : std::vector<wxString>();
}

// Both sides are compared as sorted copies, so order does not matter: wanting B, A while A, B are
// marked returns early and spares the refresh each SelectStem makes. Otherwise the stems are
// selected in the order given, and the last one ends up in the inspector.
void MainWindow::SelectTreesOnly(const std::vector<wxString>& names) {
    if (!renderHelper) return;
    std::vector<wxString> now = renderHelper->getMarkedStems();
    std::vector<wxString> wanted = names;
    std::sort(now.begin(), now.end());
    std::sort(wanted.begin(), wanted.end());
    if (now == wanted) return;
    ClearSelection();
    for (const wxString& name : names) SelectStem(name);
}

void MainWindow::FocusTree(const wxString& name) {
    // SelectStem releases nothing, so an already selected stem just becomes the current one.
    if (renderHelper && name != currentStem) SelectStem(name);
}

void MainWindow::IdentifyCell(int x, int y) {
    if (!renderHelper) return;
    double worldX = 0, worldY = 0;
    const ViewTransform view = CanvasTransform();
    if (!view.Ok() || !CanvasToWorld(x, y, worldX, worldY)) return;
    if (!cellWindow) {
        cellWindow = new CellWindow(this);
        wxRect frame = GetRect();
        // Placed once, when made: a main window at x 100 and 800 wide puts it at x 920. Later
        // clicks leave it where it is.
        cellWindow->Move(frame.GetX() + frame.GetWidth() + 20, frame.GetY() + frame.GetHeight() / 2);
    }
    CellTrees cell;
    std::string error;
    Dataset* dataset = renderHelper->GetDataset();
    if (!dataset || !ReadCellTrees(*dataset->GetDatabase(), worldX, worldY, view.CellSize(), cell, error)) {
        cellWindow->ShowProblem(wxString::FromUTF8("Cannot read the cell: " + error));
    } else {
        cellWindow->ShowCell(cell, worldX, worldY);
        Logf(LOG_RUN, "Cell identified: %s", cell.gridcellId.c_str());
        // Their stems light up as a selection does.
        std::vector<wxString> names;
        for (const CellTree& tree : cell.trees) names.push_back(wxString::FromUTF8(tree.tree));
        // A cell without trees leaves the map's selection as it was.
        if (!names.empty()) SelectTreesOnly(names);
    }
    cellWindow->Show();
}
