#ifndef QUILLFEN_TESTS_COMMON_SQLWALKGRID_H
#define QUILLFEN_TESTS_COMMON_SQLWALKGRID_H

#include "model/GridData.h"

// A stored grid as it is without its raster: everything is answered by the grid it stands
// for, but a renderer walks its index table through SQL. That walk is the reference the
// in-memory rasters must draw exactly like. A null grid gives null (Of).
class SqlWalkGrid : public GridData {
public:
    explicit SqlWalkGrid(GridData* grid) : GridData(0), grid(grid) {
        if (!grid) return;
        xMinimum = grid->getXMin();
        xMaximum = grid->getXMax();
        yMinimum = grid->getYMin();
        yMaximum = grid->getYMax();
        gridSize = grid->getGridSize();
    }
    GridData* Of() { return grid ? this : nullptr; }

    void headers(std::vector<wxString> names) override { grid->headers(std::move(names)); }
    void addGridSquare(double x, double y, const std::vector<double>& values) override {
        grid->addGridSquare(x, y, values);
    }
    double getMaximumValue() override { return grid->getMaximumValue(); }
    double getMinimumValue() override { return grid->getMinimumValue(); }
    double getValueAt(double x, double y) override { return grid->getValueAt(x, y); }
    bool insideBoundingBox(double xA, double xB, double yA, double yB) override {
        return grid->insideBoundingBox(xA, xB, yA, yB);
    }
    void printGrid() override { grid->printGrid(); }
    wxString getName() override { return grid->getName(); }
    void Begin() override { grid->Begin(); }
    bool HasMore() override { return grid->HasMore(); }
    void Next() override { grid->Next(); }
    void End() override { grid->End(); }
    double GetValue() override { return grid->GetValue(); }
    double GetPointX() override { return grid->GetPointX(); }
    double GetPointY() override { return grid->GetPointY(); }
    const char* GetXColumn() override { return grid->GetXColumn(); }
    const char* GetYColumn() override { return grid->GetYColumn(); }
    const char* GetIndexTable() override { return grid->GetIndexTable(); }
    void SetConditions(const Query& conditions) override { grid->SetConditions(conditions); }
    void SetConditions() override { grid->SetConditions(); }
    const GridRaster* Raster() override { return nullptr; }

private:
    GridData* grid;
};

#endif
