/*
 * Keeps one chosen value column of each added row, so the column is set before rows are added; a
 * later change alters the name but not the values already stored.
 */
#include "model/SingleColumnGridData.h"

#include <limits>

SingleColumnGridData::SingleColumnGridData(int columnCount)
    : GridData(columnCount), minimumValue(std::numeric_limits<double>::max()) {
    defaultValue = 0.0;
    gridSize = 100000.0;
}

void SingleColumnGridData::headers(std::vector<wxString> names) { headerNames = std::move(names); }

void SingleColumnGridData::setColumn(int chosen) {
    // An index at or past the count leaves the earlier choice in place.
    if (chosen < columnCount) column = chosen;
}

wxString SingleColumnGridData::getName() {
    // Three headers precede the value columns: column 0 takes header 3, and with five headers
    // column 2 gives position 5, so an empty name.
    const size_t position = static_cast<size_t>(column) + 3;
    if (column < 0 || position >= headerNames.size()) return wxString();
    return headerNames[position];
}

void SingleColumnGridData::addGridSquare(double x, double y, const std::vector<double>& values) {
    // A caller that supplies too few values adds nothing rather than reading past the end.
    if (column < 0 || static_cast<size_t>(column) >= values.size()) return;
    storeCell(cells, minimumValue, maximumValue, x, y, values[column]);
}

// Until a value is stored the maximum is 0 and the minimum the largest double, an inverted range.
double SingleColumnGridData::getMaximumValue() { return maximumValue; }
double SingleColumnGridData::getMinimumValue() { return minimumValue; }

double SingleColumnGridData::getValueAt(double x, double y) { return storedValueAt(cells, x, y); }

bool SingleColumnGridData::insideBoundingBox(double xA, double xB, double yA, double yB) {
    return cornerInsideBox(xA, xB, yA, yB);
}

void SingleColumnGridData::printGrid() {}
