/*
 * Supplies a grid without cells, whose value queries answer the default and whose cursor ends at
 * once, plus helpers with which derived grids can keep cells in a map. storeCell and storedValueAt
 * meet through GridCellKey, so a lookup finds a cell when both positions round to the same text.
 * The bounding box starts inverted, minimum above maximum, and widenBox grows it around the points
 * it is given.
 */
#include "model/GridData.h"

#include <algorithm>
#include <cstdio>

GridData::GridData(int columnCount) : columnCount(columnCount) {}

GridData::~GridData() = default;

void GridData::headers(std::vector<wxString>) {}

void GridData::addGridSquare(double x, double y, const std::vector<double>&) { widenBox(x, y); }

double GridData::getMaximumValue() { return defaultValue; }
double GridData::getMinimumValue() { return defaultValue; }
double GridData::getValueAt(double, double) { return defaultValue; }
bool GridData::insideBoundingBox(double, double, double, double) { return true; }

void GridData::printGrid() {
    std::fputs("Blank GridData", stdout);
    std::fflush(stdout);
}

wxString GridData::getName() { return wxString("Blank grid"); }

void GridData::Begin() {}
bool GridData::HasMore() { return false; }
void GridData::Next() {}
void GridData::End() {}
double GridData::GetValue() { return defaultValue; }
double GridData::GetPointX() { return 0.0; }
double GridData::GetPointY() { return 0.0; }
const char* GridData::GetXColumn() { return ""; }
const char* GridData::GetYColumn() { return ""; }
const char* GridData::GetIndexTable() { return ""; }
void GridData::SetConditions(const Query&) {}
void GridData::SetConditions() {}
const GridRaster* GridData::Raster() { return nullptr; }

void GridData::setDefaultValue(double value) { defaultValue = value; }
double GridData::getXMin() { return xMinimum; }
double GridData::getXMax() { return xMaximum; }
double GridData::getYMin() { return yMinimum; }
double GridData::getYMax() { return yMaximum; }
double GridData::getGridSize() { return gridSize; }

void GridData::widenBox(double x, double y) {
    xMinimum = std::min(x, xMinimum);
    xMaximum = std::max(x, xMaximum);
    yMinimum = std::min(y, yMinimum);
    yMaximum = std::max(y, yMaximum);
}

// Tests the two corners alone, not overlap: with a box from 0 to 10 on both axes, corners (-5, -5)
// and (15, 15) give false although they enclose it. While the box is still inverted, no corner is
// inside.
bool GridData::cornerInsideBox(double xA, double xB, double yA, double yB) const {
    // Written as plain comparisons so that any NaN makes a corner fall outside.
    const bool firstInside = xA >= xMinimum && xA <= xMaximum && yA >= yMinimum && yA <= yMaximum;
    const bool secondInside = xB >= xMinimum && xB <= xMaximum && yB >= yMinimum && yB <= yMaximum;
    return firstInside || secondInside;
}

void GridData::storeCell(std::map<wxString, double>& cells, double& minimum, double& maximum, double x,
                         double y, double value) {
    maximum = std::max(value, maximum);
    minimum = std::min(value, minimum);
    // Must come before the spacing step, which measures from a left edge that already includes
    // this x. Cells at x 10 and then 10.5 narrow the initial spacing of 1.0 to 0.5; a cell that
    // moves the edge has distance 0 and changes nothing.
    widenBox(x, y);
    // A second cell with the same key replaces the value, while the range above keeps covering the
    // old one.
    cells[GridCellKey(x, y)] = value;
    if (xMinimum < 100000.0) {
        const double distance = x - xMinimum;
        if (distance > 0 && distance < gridSize) gridSize = distance;
    }
}

double GridData::storedValueAt(const std::map<wxString, double>& cells, double x, double y) const {
    const auto found = cells.find(GridCellKey(x, y));
    return found == cells.end() ? defaultValue : found->second;
}

wxString GridCellKey(double x, double y) { return wxString::Format("%.02f, %.02f", x, y); }
