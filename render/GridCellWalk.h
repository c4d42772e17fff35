#ifndef QUILLFEN_RENDER_GRIDCELLWALK_H
#define QUILLFEN_RENDER_GRIDCELLWALK_H

#include <memory>
#include <string>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"

// Walks the cells of a grid that satisfy a condition clause, calling visit(x, y, value)
// for each, in the order the grid's own walk would give them. The grid's conditions are
// set to the clause exactly as its own walk would see them. When a dataset is given and
// the grid has an index table, the grid's walk query runs through one prepared statement
// (no per-row copies); otherwise, or when that statement cannot be prepared, the grid's
// cursor is used (which also logs any failure as usual). Values pass through single
// precision, as every number read from a dataset does.
class GridCellWalk {
public:
    GridCellWalk(GridData* grid, Dataset* dataset, const Query& conditions);

    template <typename Visit>
    void Run(Visit&& visit) {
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
