// The main window's status bar: what lies under the pointer, the dataset's summary, and
// notes about the layers drawn. Field 2 belongs to background work and is not touched here.
#include "app/MainWindow.h"

#include <string>

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/statusbr.h>

#include "render/ReadoutIndex.h"
#include "render/RenderHelper.h"
#include "support/ShortText.h"

namespace {

// Parts of one status text are joined with a middle dot.
const wxString kSeparator = wxString::FromUTF8(" \xC2\xB7 ");

// 1234567 as "1,234,567": counts of crowded stems run to six figures.
wxString Grouped(size_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
        grouped += digits[at];
    }
    return wxString::FromUTF8(grouped.c_str());
}

wxString Counted(size_t count, const char* one, const char* many) {
    return wxString::Format("%zu %s", count, count == 1 ? one : many);
}

// "x 12.50  y 40.00 · uptake 3.21 · 7 trees · nearest T12 (1.80 m)"; outside the grid the
// cell part reads "no cell".
wxString ReadoutText(double worldX, double worldY, const ReadoutIndex& index) {
    wxString text = wxString::Format("x %.2f  y %.2f", worldX, worldY);
    ReadoutIndex::CellValues cell;
    if (index.CellAt(worldX, worldY, cell))
        text << kSeparator << wxString::Format("uptake %.4g", cell.uptake) << kSeparator
             << Counted(static_cast<size_t>(cell.trees < 0 ? 0 : cell.trees), "tree", "trees");
    else
        text << kSeparator << "no cell";
    ReadoutIndex::NearStem nearest;
    if (index.NearestStem(worldX, worldY, nearest))
        text << kSeparator << "nearest " << ShortText(nearest.name) << wxString::Format(" (%.2f m)", nearest.distance);
    return text;
}

}  // namespace

void MainWindow::OnPointerOver(int x, int y) {
    if (!renderHelper || !GetStatusBar()) return;
    double worldX = 0, worldY = 0;
    if (!CanvasToWorld(x, y, worldX, worldY)) return;
    SetStatusText(ReadoutText(worldX, worldY, renderHelper->GetReadoutIndex()), StatusReadout);
}

void MainWindow::OnPointerLeft() { ShowDatasetSummary(); }

void MainWindow::ShowDatasetSummary() {
    if (!GetStatusBar()) return;
    if (!renderHelper) {
        SetStatusText(wxString(), StatusReadout);
        return;
    }
    const ReadoutIndex& index = renderHelper->GetReadoutIndex();
    // "plot.db · 400 cells · 10 trees": the trees are those of the stem list.
    SetStatusText(wxFileName(renderHelper->GetDatasetPath()).GetFullName() + kSeparator +
                      Counted(index.CellCount(), "cell", "cells") + kSeparator +
                      Counted(stemNames.size(), "tree", "trees"),
                  StatusReadout);
}

void MainWindow::ShowLayerNotes() {
    if (!GetStatusBar() || !renderHelper) return;
    struct Note {
        unsigned int bit;
        const char* one;
        const char* many;
    };
    static const Note kNotes[] = {
        {LayerStemsCrown, "stem without crown size skipped", "stems without crown size skipped"},
        {LayerStemsDbh, "stem without DBH skipped", "stems without DBH skipped"},
        {LayerStemLabels, "label left out where it would overlap; zoom in to see it",
         "labels left out where they would overlap; zoom in to see them"},
    };
    wxString notes;
    for (const Note& note : kNotes) {
        bool shown = false;
        for (const Layer& layer : layers)
            if (static_cast<unsigned int>(layer.bit) == note.bit && layer.group == 1 && layer.checkBox->GetValue())
                shown = true;
        const int skipped = renderHelper->getSkippedStems(note.bit);
        if (!shown || skipped <= 0) continue;
        if (!notes.empty()) notes << kSeparator;
        notes << Grouped(static_cast<size_t>(skipped)) << " " << (skipped == 1 ? note.one : note.many);
    }
    // A chosen tree of the grid that the stem table lacks draws its own layers, but has no
    // position, attributes or highlight.
    std::vector<wxString> rowless;
    for (int index : selectedStems)
        if (!renderHelper->hasStemRow(StemNameAt(index))) rowless.push_back(StemNameAt(index));
    if (!rowless.empty()) {
        if (!notes.empty()) notes << kSeparator;
        if (rowless.size() == 1)
            notes << ShortText(rowless[0]) << " has no stem row";
        else
            notes << wxString::Format("%zu selected trees have no stem row", rowless.size());
    }
    SetStatusText(notes, StatusLayerNotes);
}
