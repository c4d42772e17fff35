/*
 * Reads grid cells and index rows from a dataset, preferring a prepared statement stepped
 * directly. GridCellWalk puts its conditions on the grid at construction; Run then takes the
 * raster if one was given, else the statement from OpenDirect, else the grid's cursor.
 * IndexRowWalk chooses its source once, in the constructor, and its other methods follow that
 * choice.
 */
#include "render/GridCellWalk.h"

#include <cstring>

#include "data/SqlText.h"

GridCellWalk::GridCellWalk(GridData* grid, Dataset* dataset, const Query& conditions)
    : grid(grid), dataset(dataset), conditions(conditions) {
    grid->SetConditions(conditions);
}

GridCellWalk::~GridCellWalk() = default;

void GridCellWalk::UseRaster(const GridRaster* cells, const GridRaster::Window& window, bool positiveOnly) {
    // Only the pointer is kept, so the raster must stay alive until Run has finished.
    raster = cells;
    rasterWindow = window;
    rasterPositiveOnly = positiveOnly;
}

bool GridCellWalk::OpenDirect() {
    if (!dataset || !dataset->GetDatabase()) return false;
    const char* table = grid->GetIndexTable();
    if (!table || !*table) return false;
    // The very text the grid's walk runs, so the plan and the row order are the same.
    Query walk("SELECT * FROM (%s) %s", TableIdentifier(table).c_str(), conditions.GetQuery());
    direct.reset(new Statement(*dataset->GetDatabase(), walk.GetQuery()));
    if (!direct->Ok()) {
        direct.reset();
        return false;
    }
    const char* xColumn = grid->GetXColumn();
    const char* yColumn = grid->GetYColumn();
    for (int i = 0; i < direct->ColumnCount(); ++i) {
        const char* name = direct->ColumnName(i);
        if (!name) continue;
        // strcmp is case-sensitive, so a column spelt in another case counts as not found.
        if (xIndex < 0 && std::strcmp(name, xColumn) == 0) xIndex = i;
        else if (yIndex < 0 && std::strcmp(name, yColumn) == 0) yIndex = i;
        else if (valueIndex < 0 && std::strcmp(name, "count") == 0) valueIndex = i;
    }
    // Without all three columns the statement is useless, and returning false sends Run to the
    // grid's cursor.
    if (xIndex < 0 || yIndex < 0 || valueIndex < 0) {
        direct.reset();
        return false;
    }
    return true;
}

IndexRowWalk::IndexRowWalk(Dataset* dataset, const char* sql) : dataset(dataset), sql(sql) {
    if (dataset && dataset->GetDatabase()) {
        direct.reset(new Statement(*dataset->GetDatabase(), sql));
        if (direct->Ok()) return;
        // A non-null direct tells Column, Next and Get which source is in use, so a failed
        // statement must not stay in it.
        direct.reset();
    }
    useResult = true;
    if (dataset) result = dataset->RunQuery(sql);
}

IndexRowWalk::~IndexRowWalk() {
    // A query result exists only when the fallback ran with a dataset.
    if (useResult && dataset) result.Delete();
}

int IndexRowWalk::Column(const char* name) {
    if (direct) {
        for (int i = 0; i < direct->ColumnCount(); ++i) {
            const char* columnName = direct->ColumnName(i);
            if (columnName && std::strcmp(columnName, name) == 0) return i;
        }
        return -1;
    }
    // Fallback rows are read by name, so the number returned is just an index into names. A column
    // that does not exist goes unnoticed here, while the statement branch answers -1.
    names.push_back(name);
    return static_cast<int>(names.size()) - 1;
}

bool IndexRowWalk::Next() {
    if (direct) return direct->Step();
    if (!dataset || result.GetStatus() != ResultRows || !result.HasMore()) return false;
    row = result.Next();
    return true;
}

double IndexRowWalk::Get(int column) const {
    // A column reported as -1 reads as 0.
    if (column < 0) return 0.0;
    if (direct) return static_cast<double>(static_cast<float>(direct->ColumnDouble(column)));
    if (column >= static_cast<int>(names.size())) return 0.0;
    return row.GetFloat(names[column].c_str());
}
