#ifndef QUILLFEN_TESTS_RENDER_RENDERTESTSUPPORT_H
#define QUILLFEN_TESTS_RENDER_RENDERTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"
#include "render/CairoPainter.h"

// One row of a hand-made index table: a cell with its count and neighbour counts.
struct IndexCell {
    double x, y, count;
    double n = 0, e = 0, s = 0, w = 0;
};

// A grid over a hand-made index table (the layout the uptake index uses), with the value
// range and cell size given by the test, walked through the dataset like a stored grid.
// Remembers the condition clauses it was given.
class TableGrid : public GridData {
public:
    TableGrid(Dataset* dataset, const std::string& table, double cellSize, double minimum,
              double maximum);

    double getMaximumValue() override { return maximum; }
    double getMinimumValue() override { return minimum; }
    void Begin() override;
    bool HasMore() override { return hasRow; }
    void Next() override;
    void End() override { result.Delete(); }
    double GetValue() override { return row.GetFloat("count"); }
    double GetPointX() override { return row.GetFloat("x_coord"); }
    double GetPointY() override { return row.GetFloat("y_coord"); }
    const char* GetXColumn() override { return "x_coord"; }
    const char* GetYColumn() override { return "y_coord"; }
    const char* GetIndexTable() override { return table.c_str(); }
    void SetConditions(const Query& given) override;
    void SetConditions() override;

    std::vector<std::string> conditionLog;  // every clause set; "" for a clear
    int walks = 0;

private:
    Dataset* dataset;
    std::string table;
    double minimum, maximum;
    Query conditions;
    Result result;
    Row row;
    bool hasRow = false;
};

// A dataset file in a fresh temporary folder, removed afterwards.
class ScratchDataset {
public:
    ScratchDataset();
    ~ScratchDataset();
    Dataset* get() { return dataset.get(); }
    const std::string& Path() const { return path; }
    void AddIndexTable(const std::string& table, const std::vector<IndexCell>& cells);

private:
    std::string folder, path;
    std::unique_ptr<Dataset> dataset;
};

// A small plot written by hand: 5 x 5 cells of size 10 over 0..40 x 0..40 and five stems.
// Tree columns (grid order): "1" (1 + x / 10 everywhere), "2" (6 at (40, 40)), "it's" (4 at
// (20, 20)), "x'); DROP TABLE stem; --" (2 at (0, 0) and (10, 0)), "b`q" (3 at (30, 30)) and
// "7" (1 at (0, 0); a tree without a stem row). Stems (Tree, Xrot0, Yrot0, Crown_d_m, dbh):
// "1" (5, 5, 3, 1), "2" (35, 35, 2.9, 0.5), "it's" (20, 20, 2, 2), the DROP name (0, 40, 1, 1)
// and "b`q" (40, 0, 1, 1).
extern const char* const kDropName;
void WriteSmallPlot(const std::string& path);
// Runs one counting query on a dataset file ("SELECT count(*) FROM ...").
int CountRows(const std::string& path, const char* table);

wxImage Pixels(const wxBitmap& bitmap);
// The pixels a painter drew onto its black image surface.
wxImage PaintedImage(CairoPainter& painter);
// What a renderer paints of data onto a black width x height picture, as the screen's
// layers are painted.
template <typename Renderer, typename Data>
wxImage Painted(Renderer& renderer, Data* data, int width, int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    renderer.setPainter(&painter);
    renderer.render(data);
    renderer.setPainter(nullptr);
    return PaintedImage(painter);
}
// The grid painted as blocks in the fixed ramp (tests/common/Colours.h) over the window onto
// a black width x height picture, the cells read through the dataset (null: through the
// grid's own walk).
wxImage RenderBlocks(TableGrid& grid, Dataset* dataset, double xmin, double ymin, double xmax, double ymax,
                     int width, int height);
bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b);
bool IsBlack(const wxImage& image, int x, int y);
// Pixels that are not black (before masking).
int CountNonBlack(const wxImage& image);
// Same size and same RGB everywhere.
bool SamePixels(const wxImage& a, const wxImage& b);
// Every pixel masked out.
bool FullyTransparent(const wxBitmap& bitmap);

#endif
