#ifndef QUILLFEN_RENDER_GRIDCELLWALK_H
#define QUILLFEN_RENDER_GRIDCELLWALK_H

#include <memory>
#include <string>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"
#include "model/GridRaster.h"

// Walks the cells of a grid that satisfy a condition clause, calling visit(x, y, value)
// for each, in the order the grid's own walk would give them. The grid's conditions are
// set to the clause exactly as its own walk would see them. When a dataset is given and
// the grid has an index table, the grid's walk query runs through one prepared statement
// (no per-row copies); otherwise, or when that statement cannot be prepared, the grid's
// cursor is used (which also logs any failure as usual). Values pass through single
// precision, as every number read from a dataset does. Given the grid's raster and the
// window of the conditions, the walk reads the raster instead: the same cells in the same
// order with the same values, and no SQL.
class GridCellWalk {
public:
    GridCellWalk(GridData* grid, Dataset* dataset, const Query& conditions);

    // Walks the raster's cells of the window instead of the table; positiveOnly for a
    // condition that also asks for "count > 0".
    void UseRaster(const GridRaster* cells, const GridRaster::Window& window, bool positiveOnly);

    template <typename Visit>
    void Run(Visit&& visit) {
        if (raster) {
            // A count above 0 that single precision rounds to 0 is kept by the SQL condition
            // but left out here: its value 0 draws nothing in any layer either way.
            raster->ForEach(rasterWindow, [&](double x, double y, double value, size_t) {
                if (!rasterPositiveOnly || value > 0) visit(x, y, value);
            });
            return;
        }
        if (OpenDirect()) {
            while (direct->Step())
                visit(Single(direct->ColumnDouble(xIndex)), Single(direct->ColumnDouble(yIndex)),
                      Single(direct->ColumnDouble(valueIndex)));
            direct.reset();
            return;
        }
        grid->Begin();
        while (grid->HasMore()) {
            visit(grid->GetPointX(), grid->GetPointY(), grid->GetValue());
            grid->Next();
        }
        grid->End();
    }

    ~GridCellWalk();
    GridCellWalk(const GridCellWalk&) = delete;
    GridCellWalk& operator=(const GridCellWalk&) = delete;

private:
    static double Single(double value) { return static_cast<double>(static_cast<float>(value)); }
    bool OpenDirect();

    GridData* grid;
    Dataset* dataset;
    Query conditions;
    std::unique_ptr<Statement> direct;
    int xIndex = -1, yIndex = -1, valueIndex = -1;
    const GridRaster* raster = nullptr;
    GridRaster::Window rasterWindow{};
    bool rasterPositiveOnly = false;
};

// Runs one query through a prepared statement and hands every row to the caller with the
// named columns read in single precision; falls back to Dataset::RunQuery (which logs a
// failure) when the statement cannot be prepared.
class IndexRowWalk {
public:
    IndexRowWalk(Dataset* dataset, const char* sql);
    ~IndexRowWalk();
    IndexRowWalk(const IndexRowWalk&) = delete;
    IndexRowWalk& operator=(const IndexRowWalk&) = delete;

    // Column positions by name; call before the first Next.
    int Column(const char* name);
    bool Next();
    double Get(int column) const;

private:
    Dataset* dataset;
    std::string sql;
    std::unique_ptr<Statement> direct;
    Result result;
    Row row;
    bool useResult = false;
    std::vector<std::string> names;
};

#endif
