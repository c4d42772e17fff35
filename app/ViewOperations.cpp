// The main window's view operations: refresh with bitmap caches, stem selection, clicks,
// panning and zooming.
#include "app/MainWindow.h"
#include "support/Waits.h"

#include <algorithm>
#include <set>
#include <cmath>
#include <limits>

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/LegendPanel.h"
#include "render/RenderHelper.h"
#include "support/Log.h"
#include "support/ShortText.h"

namespace {

// The marked-stems highlight: rendered on every refresh and always drawn on top.
const unsigned int kMarkedStemsBit = 2048;

}  // namespace

// ---------------------------------------------------------------------------------------
// Caches. A cached bitmap shows the window and canvas size of its refresh; everything that
// moves the window purges them.

bool MainWindow::IsPlotCached(unsigned int bit) const { return plotCache.count(bit) != 0; }

wxBitmap MainWindow::GetPlotCache(unsigned int bit) const {
    auto found = plotCache.find(bit);
    return found == plotCache.end() ? wxBitmap() : found->second;
}

void MainWindow::SetPlotCache(unsigned int bit, const wxBitmap& bitmap) {
    InvalidatePlotCache(bit);
    plotCache[bit] = bitmap;
}

void MainWindow::InvalidatePlotCache(unsigned int bit) { plotCache.erase(bit); }

void MainWindow::ClearPlotCache() { plotCache.clear(); }

bool MainWindow::IsStemCached(const wxString& name, unsigned int bit) const {
    auto stem = stemCache.find(name);
    return stem != stemCache.end() && stem->second.count(bit) != 0;
}

wxBitmap MainWindow::GetStemCache(const wxString& name, unsigned int bit) const {
    auto stem = stemCache.find(name);
    if (stem == stemCache.end()) return wxBitmap();
    auto found = stem->second.find(bit);
    return found == stem->second.end() ? wxBitmap() : found->second;
}

void MainWindow::SetStemCache(const wxString& name, unsigned int bit, const wxBitmap& bitmap) {
    InvalidateStemCache(name, bit);
    stemCache[name][bit] = bitmap;
}

void MainWindow::InvalidateStemCache(const wxString& name, unsigned int bit) {
    auto stem = stemCache.find(name);
    if (stem != stemCache.end()) stem->second.erase(bit);
}

void MainWindow::InvalidateStemCache(const wxString& name) {
    auto stem = stemCache.find(name);
    if (stem != stemCache.end()) stem->second.clear();
}

void MainWindow::ClearStemCache() {
    for (auto& stem : stemCache) stem.second.clear();
}

void MainWindow::PurgeCache() {
    ClearPlotCache();
    ClearStemCache();
}

// ---------------------------------------------------------------------------------------
// Refresh.

wxString MainWindow::StemNameAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= stemNames.size()) return wxString();
    return stemNames[static_cast<size_t>(index)];
}

int MainWindow::StemAtRow(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= shownStems.size()) return wxNOT_FOUND;
    return shownStems[static_cast<size_t>(row)];
}

int MainWindow::RowOfStem(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rowOfStem.size()) return wxNOT_FOUND;
    return rowOfStem[static_cast<size_t>(index)];
}

int MainWindow::StemIndexOf(const wxString& name) const {
    // Case counts: "7A" and "7a" are two trees.
    auto found = stemIndexByName.find(name);
    return found == stemIndexByName.end() ? wxNOT_FOUND : found->second;
}

void MainWindow::UpdateLegend() {
    Legend legend;
    if (renderHelper) {
        unsigned int plotLayers = 0, stemLayers = 0;
        for (const Layer& layer : layers)
            if (layer.checkBox->GetValue()) (layer.group == 1 ? plotLayers : stemLayers) |= static_cast<unsigned int>(layer.bit);
        std::vector<wxString> trees;
        for (int index : selectedStems) trees.push_back(StemNameAt(index));
        legend = renderHelper->getLegend(plotLayers, stemLayers, trees);
    }
    // The room the legend takes in the frame, before and after.
    auto taken = [this] {
        return legendPanel->IsShown() ? legendPanel->GetMinSize().GetWidth() + kLegendBorder : 0;
    };
    const int before = taken();
    legendPanel->SetLegend(legend);
    legendPanel->Show(!legend.Empty());
    const int after = taken();
    if (before == after) return;
    // The frame grows or shrinks by the legend, so the canvas keeps its size (and the layers
    // rendered for it); a maximised frame cannot, and the canvas makes room instead.
    // It grows only as far as its display's client area, moving left when the right edge
    // is there, and gives back on hiding only what it took.
    if (!IsMaximized() && !IsFullScreen()) {
        const wxRect frame = GetRect();
        const int display = wxDisplay::GetFromWindow(this);
        const wxRect area = wxDisplay(static_cast<unsigned int>(display == wxNOT_FOUND ? 0 : display)).GetClientArea();
        int change = after - before;
        if (change > 0)
            change = std::min(change, std::max(area.GetWidth() - frame.GetWidth(), 0));
        else
            change = std::max(change, -legendWidening);
        if (change != 0) {
            const int width = std::max(frame.GetWidth() + change, 1);
            int x = frame.GetX();
            if (change > 0 && x + width > area.GetRight() + 1) x = std::max(area.GetRight() + 1 - width, area.GetLeft());
            SetSize(x, frame.GetY(), width, frame.GetHeight());
            legendWidening += change;
        }
    }
    Layout();
}

void MainWindow::RefreshView() {
    // The helper is a tree index's task's until it ends; this refresh follows it.
    if (makingTreeIndex) {
        refreshAfterTreeIndex = true;
        return;
    }
    TellTreeStats(false);
    // Without a dataset there is nothing to draw: the canvas stays black.
    if (!renderHelper) {
        UpdateLegend();
        viewer->SetBitmaps({});
        return;
    }
    wxSize canvas = viewer->GetSize();
    // A canvas squeezed to nothing has no pixels to render into.
    if (canvas.GetWidth() <= 0 || canvas.GetHeight() <= 0) {
        viewer->SetBitmaps({});
        UpdateZoomLabel();
        return;
    }
    // A chosen tree's first index is made behind a progress window before anything draws
    // from it (the legend too); a tree whose index was cancelled is unselected again, so the
    // view is as before its choice.
    bool treeLayers = false;
    for (const Layer& layer : layers) treeLayers |= layer.group != 1 && layer.checkBox->GetValue();
    if (treeLayers) {
        std::vector<wxString> givenUp;
        const std::vector<int> chosen = selectedStems;
        for (int index : chosen) {
            const wxString name = StemNameAt(index);
            if (!renderHelper->StemWaits(name) && !MakeTreeIndex(name)) givenUp.push_back(name);
        }
        if (!givenUp.empty()) {
            ChangeSelection(givenUp, {});
            return;
        }
    }
    // The legend before the layers: where the frame cannot widen for it, the canvas the
    // layers are rendered for makes room.
    UpdateLegend();
    canvas = viewer->GetSize();
    int width = canvas.GetWidth(), height = canvas.GetHeight();
    if (width <= 0 || height <= 0) {
        viewer->SetBitmaps({});
        UpdateZoomLabel();
        return;
    }
    // Cached layers show the canvas size of their refresh: at any other size every layer
    // is rendered again.
    if (canvas != renderedCanvas) {
        PurgeCache();
        renderedCanvas = canvas;
    }
    SyncGreyOut();
    std::vector<wxBitmap> shown;
    const std::vector<int> stems = selectedStems;
    for (const Layer& layer : layers) {
        if (!layer.checkBox->GetValue()) continue;
        unsigned int bit = static_cast<unsigned int>(layer.bit);
        if (layer.group == 1) {
            if (!IsPlotCached(bit)) SetPlotCache(bit, renderHelper->getbitmap(bit, width, height));
            shown.push_back(GetPlotCache(bit));
        } else {
            for (int index : stems) {
                wxString name = StemNameAt(index);
                if (!IsStemCached(name, bit)) {
                    // Drawn once it can be built (DrawWaitingStems, when the work it waits
                    // for ends), not waited for.
                    if (renderHelper->StemWaits(name)) {
                        stemsAwait = true;
                        continue;
                    }
                    SetStemCache(name, bit, renderHelper->getStemBitmap(bit, name, width, height));
                }
                shown.push_back(GetStemCache(name, bit));
            }
        }
    }
    // A tree gets its colour when its layers are first drawn: its cloud entry shows it now.
    bool treeClouds = false;
    for (const Layer& layer : layers)
        treeClouds |= layer.group != 1 && (layer.bit & StemLayerCloud) && layer.checkBox->GetValue();
    if (treeClouds && !stems.empty()) UpdateLegend();
    wxBitmap marked = renderHelper->getbitmap(kMarkedStemsBit, width, height);
    SetPlotCache(kMarkedStemsBit, marked);
    shown.push_back(marked);

    // Beneath every layer: the background over the grid, its own grey around it.
    viewer->SetBitmaps(shown, renderHelper->getBackdrop(width, height), RenderHelper::OutsideColor());
    viewer->Refresh(true);
    UpdateZoomLabel();
    ShowLayerNotes();
    panel->Layout();
    // Says what the trees left out wait for; the end of that work draws them. Queued, so that
    // a refresh never runs inside another.
    if (stemsAwait) CallAfter([this] { DrawWaitingStems(); });
}

void MainWindow::SyncGreyOut() {
    renderHelper->setGreyOutOthers(inspectWindow && inspectWindow->IsGreyingOut());
    std::vector<wxString> kept;
    if (renderHelper->isGreyingOut()) {
        kept = renderHelper->getMarkedStems();
        std::sort(kept.begin(), kept.end());
    }
    if (kept == greyedOutAround) return;
    for (unsigned int bit : {LayerStemsPlain, LayerStemsCrown, LayerStemsDbh, LayerStemLabels})
        InvalidatePlotCache(bit);
    greyedOutAround = kept;
}

void MainWindow::UpdateZoomLabel() {
    double plotWidth = renderHelper->getPlotXmax() - renderHelper->getPlotXmin();
    double windowWidth = renderHelper->getWindowXmax() - renderHelper->getWindowXmin();
    double percent = plotWidth / windowWidth * 100.0;
    // A degenerate window has no meaningful zoom; never divide by it.
    if (!(windowWidth > 0) || !std::isfinite(percent) ||
        std::fabs(percent) > std::numeric_limits<int>::max()) {
        zoomLabel->SetLabel("?%");
        return;
    }
    // Rounded, not cut: the window's width is a sum of shares of the plot's, which may fall
    // a hair short of the level's exact ratio (199.99999... for 200).
    zoomLabel->SetLabel(wxString::Format("%ld%s", std::lround(percent), "%"));
}

// ---------------------------------------------------------------------------------------
// Layer and list events.

void MainWindow::OnChangeLayer(wxCommandEvent& event) {
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(event.GetEventObject());
    wxString label = box ? box->GetLabel() : wxString();
    Logf(LOG_RUN, event.IsChecked() ? "Layer selected: %s" : "Layer deselected: %s",
         static_cast<const char*>(label.utf8_str()));
    SaveCheckedLayers();  // remembered at once, so a crash does not lose the choice
    RefreshView();
}

void MainWindow::OnListChange(wxCommandEvent& event) {
    Logf(LOG_RUN, "Stems list control selection modified.");
    // The list reports one change for a plain click, a Shift+click or Ctrl+A, however many
    // rows it touched: its whole selection is compared with the stems drawn as selected.
    wxArrayInt rows;
    stemList->GetSelections(rows);
    std::vector<int> shown;
    std::vector<char> listed(stemNames.size(), 0);
    for (int row : rows) {
        int index = StemAtRow(row);
        if (index == wxNOT_FOUND) continue;
        shown.push_back(index);
        listed[static_cast<size_t>(index)] = 1;
    }

    // Stems the search hides are not in the list and keep their selection; a stem the list
    // never held (picked on the map) has no item that could still be selected.
    std::vector<wxString> released;
    for (int index : selectedStems) {
        const bool hidden = index >= 0 && RowOfStem(index) == wxNOT_FOUND;
        if (!hidden && !listed[static_cast<size_t>(index)]) released.push_back(StemNameAt(index));
    }
    for (const wxString& name : renderHelper ? renderHelper->getMarkedStems() : std::vector<wxString>())
        if (StemIndexOf(name) == wxNOT_FOUND) released.push_back(name);

    // Newly selected items in list order, the clicked one last so that it is the one the
    // inspector shows.
    std::vector<int> added;
    for (int index : shown)
        if (!stemSelected[static_cast<size_t>(index)]) added.push_back(index);
    int clicked = StemAtRow(event.GetInt());
    auto at = std::find(added.begin(), added.end(), clicked);
    if (at != added.end()) std::rotate(at, at + 1, added.end());
    std::vector<wxString> names;
    names.reserve(added.size());
    for (int index : added) names.push_back(StemNameAt(index));
    ChangeSelection(released, names);
}

// ---------------------------------------------------------------------------------------
// Selection.

void MainWindow::SelectStem(const wxString& name) { ChangeSelection({}, {name}); }

void MainWindow::DeselectStem(const wxString& name) { ChangeSelection({name}, {}); }

void MainWindow::ChangeSelection(const std::vector<wxString>& released, const std::vector<wxString>& added) {
    // Stems come from a loaded dataset; without one there is nothing to select.
    if (!renderHelper || (released.empty() && added.empty())) return;
    const bool oneByOne = released.size() + added.size() <= kLoggedOneByOne;
    if (!oneByOne)
        Logf(LOG_RUN, "Stems deselected: %zu; stems selected: %zu", released.size(), added.size());
    // Many rows at once are set in the list in one pass, in ascending order.
    const bool rebuildList = released.size() + added.size() > 1000;

    if (!released.empty()) {
        std::set<wxString> gone;
        bool inspected = false;
        for (const wxString& name : released) {
            if (oneByOne) Logf(LOG_RUN, "Stem deselected: %s", ShortUtf8(name).c_str());
            inspected |= currentStem == name;
            gone.insert(name);
            const int index = StemIndexOf(name);
            const int row = RowOfStem(index);
            if (!rebuildList && row != wxNOT_FOUND && stemList->IsSelected(row)) stemList->Deselect(row);
            if (index != wxNOT_FOUND) stemSelected[static_cast<size_t>(index)] = 0;
        }
        if (inspected) {
            currentStem.clear();
            ClearInspector();
        }
        renderHelper->unMarkStems(gone);
        selectedStems.erase(std::remove_if(selectedStems.begin(), selectedStems.end(),
                                           [this](int index) { return !stemSelected[static_cast<size_t>(index)]; }),
                            selectedStems.end());
    }

    // A stem without a grid column (picked on the map) has no list entry and no layers of
    // its own: it is marked and inspected only.
    for (const wxString& name : added) {
        if (oneByOne) Logf(LOG_RUN, "Stem selected: %s", ShortUtf8(name).c_str());
        const int index = StemIndexOf(name);
        const int row = RowOfStem(index);
        if (!rebuildList && row != wxNOT_FOUND && !stemList->IsSelected(row)) stemList->SetSelection(row);
        if (index != wxNOT_FOUND && !stemSelected[static_cast<size_t>(index)]) {
            stemSelected[static_cast<size_t>(index)] = 1;
            selectedStems.push_back(index);
        }
    }
    renderHelper->MarkStems(added);
    if (!added.empty()) {
        currentStem = added.back();
        ShowStemInInspector(currentStem);
    }
    if (rebuildList) {
        std::vector<long> rows;
        for (int index : selectedStems) {
            const int row = RowOfStem(index);
            if (row != wxNOT_FOUND) rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        stemList->SelectOnly(rows);
    }
    RefreshView();
}

// ---------------------------------------------------------------------------------------
// Clicks, panning, zooming.

ViewTransform MainWindow::CanvasTransform() const {
    wxSize canvas = viewer->GetSize();
    return renderHelper->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
}

bool MainWindow::CanvasToWorld(double pixelX, double pixelY, double& worldX, double& worldY) const {
    if (!renderHelper) return false;
    const ViewTransform view = CanvasTransform();
    if (!view.Ok()) return false;
    worldX = view.WorldX(pixelX);
    worldY = view.WorldY(pixelY);
    return true;
}

void MainWindow::SetViewOptions(const ViewOptions& options) {
    if (options == viewOptions) return;
    viewOptions = options;
    if (viewMenu) {
        viewMenu->Check(ID_NORTH_UP, options.northUp);
        viewMenu->Check(ID_TRUE_PROPORTIONS, options.trueProportions);
    }
    Logf(LOG_RUN, "View options: north up %s, true proportions %s.", options.northUp ? "on" : "off",
         options.trueProportions ? "on" : "off");
    if (!renderHelper) return;
    renderHelper->setViewOptions(options);
    // Every cached layer was drawn with the old layout.
    PurgeCache();
    RefreshView();
}

void MainWindow::OnClick(wxMouseEvent& event) {
    if (!renderHelper) return;
    int x = event.GetX(), y = event.GetY();
    Logf(LOG_RUN, "Viewer clicked. (%d, %d)", x, y);
    if (event.ShiftDown()) {
        IdentifyCell(x, y);
        return;
    }
    ClickStems(x, y, event.ControlDown());
}

void MainWindow::ShiftWindow(double worldDx, double worldDy) {
    renderHelper->setWindowXmin(renderHelper->getWindowXmin() + worldDx);
    renderHelper->setWindowXmax(renderHelper->getWindowXmax() + worldDx);
    renderHelper->setWindowYmin(renderHelper->getWindowYmin() + worldDy);
    renderHelper->setWindowYMax(renderHelper->getWindowYMax() + worldDy);
}

void MainWindow::OnMoveView(int dx, int dy) {
    if (!renderHelper) return;
    Logf(LOG_RUN, "View moved: (%d, %d)", dx, dy);
    // The picture follows the pointer: a pixel of drag is a pixel of the drawn layers. The
    // distance is kept to single precision, so both edges of an axis move by exactly the
    // same amount and a zoom about the new centre undoes exactly. With north up a drag
    // down brings larger world y into view.
    const ViewTransform view = CanvasTransform();
    const double worldDx = view.Ok() ? static_cast<float>(dx / view.ScaleX()) : 0.0;
    double worldDy = view.Ok() ? static_cast<float>(dy / view.ScaleY()) : 0.0;
    if (view.NorthUp()) worldDy = -worldDy;
    ShiftWindow(-worldDx, -worldDy);
    PurgeCache();
    RefreshView();
}

bool MainWindow::StepZoom(bool in) {
    // Each step moves every side by half the level's share of the whole plot.
    const double share = ZoomStepShare(in ? zoomLevel : zoomLevel - 1);
    double px = share * (renderHelper->getPlotXmax() - renderHelper->getPlotXmin());
    double py = share * (renderHelper->getPlotYMax() - renderHelper->getPlotYmin());
    if (in) {
        // A thumb dragged past its end still queues steps; there is no level past the
        // deepest, and a step that would leave less than half a step of window (nothing, or
        // less than nothing) is refused.
        if (zoomLevel >= static_cast<int>(kDeepestZoomLevel)) return false;
        double width = renderHelper->getWindowXmax() - renderHelper->getWindowXmin();
        double height = renderHelper->getWindowYMax() - renderHelper->getWindowYmin();
        double newWidth = width - px, newHeight = height - py;
        if (!(newWidth > 0) || !(newHeight > 0) || newWidth < 0.5 * px || newHeight < 0.5 * py)
            return false;
        Logf(LOG_RUN, "View zoomed in.");
        renderHelper->setWindowXmin(renderHelper->getWindowXmin() + 0.5 * px);
        renderHelper->setWindowXmax(renderHelper->getWindowXmax() + -0.5 * px);
        renderHelper->setWindowYmin(renderHelper->getWindowYmin() + 0.5 * py);
        renderHelper->setWindowYMax(renderHelper->getWindowYMax() + -0.5 * py);
        ++zoomLevel;
    } else {
        Logf(LOG_RUN, "View zoomed out.");
        renderHelper->setWindowXmin(renderHelper->getWindowXmin() + -0.5 * px);
        renderHelper->setWindowXmax(renderHelper->getWindowXmax() + 0.5 * px);
        renderHelper->setWindowYmin(renderHelper->getWindowYmin() + -0.5 * py);
        renderHelper->setWindowYMax(renderHelper->getWindowYMax() + 0.5 * py);
        --zoomLevel;
    }
    return true;
}

void MainWindow::OnZoom(ZoomEvent& event) {
    if (!renderHelper) return;
    if (!StepZoom(event.ZoomIn())) return;
    PurgeCache();
    RefreshView();
}

void MainWindow::ZoomSteps(int steps, const wxPoint2DDouble* anchorPixel) {
    if (!renderHelper || steps == 0) return;
    double anchorX = 0, anchorY = 0;
    const bool anchored = anchorPixel && CanvasToWorld(anchorPixel->m_x, anchorPixel->m_y, anchorX, anchorY);
    // Only the control's own levels: the keys and the wheel stop at either end.
    const int shallowest = static_cast<int>(zoomCtrl->GetMinValue());
    const int deepest = static_cast<int>(zoomCtrl->GetMaxValue());
    bool moved = false;
    for (int i = 0; i < std::abs(steps); ++i) {
        const bool in = steps > 0;
        if (in ? zoomLevel >= deepest : zoomLevel <= shallowest) break;
        if (!StepZoom(in)) break;
        moved = true;
    }
    if (!moved) return;
    // Each step kept the window's centre; moving the window by what now lies under the
    // pixel brings the anchor back under it (the mapping of a pixel moves with the window).
    double nowX = 0, nowY = 0;
    if (anchored && CanvasToWorld(anchorPixel->m_x, anchorPixel->m_y, nowX, nowY))
        ShiftWindow(anchorX - nowX, anchorY - nowY);
    if (zoomLevel >= shallowest && zoomLevel <= deepest) zoomCtrl->SetValue(static_cast<unsigned int>(zoomLevel));
    PurgeCache();
    RefreshView();
}

void MainWindow::OnZoomAt(int steps, int x, int y) {
    const wxPoint2DDouble pixel(x, y);
    ZoomSteps(steps, &pixel);
}

void MainWindow::OnZoomAboutCentre(int steps) {
    // The zoom control's own steps: about the window's centre, undone exactly by the
    // opposite step.
    ZoomSteps(steps, nullptr);
}

void MainWindow::OnPanByTenths(int right, int down) {
    if (!renderHelper || (right == 0 && down == 0)) return;
    const double width = renderHelper->getWindowXmax() - renderHelper->getWindowXmin();
    const double height = renderHelper->getWindowYMax() - renderHelper->getWindowYmin();
    // Down on the screen is larger world y, unless north is up.
    const double upward = viewOptions.northUp ? -1.0 : 1.0;
    Logf(LOG_RUN, "View moved by tenths: (%d, %d)", right, down);
    ShiftWindow(0.1 * right * width, 0.1 * down * height * upward);
    PurgeCache();
    RefreshView();
}

void MainWindow::OnShowWholePlot() {
    if (!renderHelper) return;
    Logf(LOG_RUN, "View shows the whole plot.");
    renderHelper->resizePlotWindow(renderHelper->getPlotXmin(), renderHelper->getPlotYmin(),
                                   renderHelper->getPlotXmax(), renderHelper->getPlotYMax());
    ResetZoomControl();
    PurgeCache();
    RefreshView();
}
