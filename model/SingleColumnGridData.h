#ifndef QUILLFEN_MODEL_SINGLECOLUMNGRIDDATA_H
#define QUILLFEN_MODEL_SINGLECOLUMNGRIDDATA_H

#include <map>
#include <vector>

#include <wx/string.h>

#include "model/GridData.h"

// A grid held in memory, one value per cell taken from a chosen value column of the rows
// its owner adds. It has no stored cells to walk; cells are reached through getValueAt.
class SingleColumnGridData : public GridData {
public:
    explicit SingleColumnGridData(int columnCount);

    void headers(std::vector<wxString> names) override;
    void addGridSquare(double x, double y, const std::vector<double>& values) override;
    double getMaximumValue() override;
    double getMinimumValue() override;
    double getValueAt(double x, double y) override;
    bool insideBoundingBox(double xA, double xB, double yA, double yB) override;
    void printGrid() override;
    // Name of the chosen value column; empty when the headers do not reach it.
    wxString getName() override;

    void setColumn(int column);

private:
    std::map<wxString, double> cells;
    double maximumValue = 0.0;
    // Starts at the largest double so that the first value added becomes the minimum;
    // colour scaling then spans exactly the values seen.
    double minimumValue;
    int column = 0;
    std::vector<wxString> headerNames;
};

#endif
