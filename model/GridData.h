#ifndef QUILLFEN_MODEL_GRIDDATA_H
#define QUILLFEN_MODEL_GRIDDATA_H

#include <map>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"

class GridRaster;

// A regular raster of cells over the plot plane, as renderers see it: bounding box, cell
// spacing, value range, a lookup by position and a one-at-a-time cursor over the cells.
// On its own it is a "blank" grid without cells that answers its default value everywhere.
class GridData {
public:
    explicit GridData(int columnCount);
    // Virtual so that an owner holding a base pointer still releases what a derived grid
    // holds (open statements, shared query texts).
    virtual ~GridData();

    GridData(const GridData&) = delete;
    GridData& operator=(const GridData&) = delete;

    virtual void headers(std::vector<wxString> names);
    virtual void addGridSquare(double x, double y, const std::vector<double>& values);
    virtual double getMaximumValue();
    virtual double getMinimumValue();
    virtual double getValueAt(double x, double y);
    virtual bool insideBoundingBox(double xA, double xB, double yA, double yB);
    virtual void printGrid();
    virtual wxString getName();

    // Cursor: SetConditions (optional), Begin, while HasMore { read; Next }, End.
    virtual void Begin();
    virtual bool HasMore();
    virtual void Next();
    virtual void End();
    virtual double GetValue();
    virtual double GetPointX();
    virtual double GetPointY();
    virtual const char* GetXColumn();
    virtual const char* GetYColumn();
    virtual const char* GetIndexTable();
    virtual void SetConditions(const Query& conditions);
    virtual void SetConditions();

    // The grid's cells held in memory, for drawing every layer without SQL; read on first
    // use. Null for a grid that has none (drawn through its walk then).
    virtual const GridRaster* Raster();

    void setDefaultValue(double value);
    double getXMin();
    double getXMax();
    double getYMin();
    double getYMax();
    double getGridSize();

protected:
    // Widens the bounding box to include (x, y).
    void widenBox(double x, double y);
    // True when (xA, yA) or (xB, yB) lies in the closed bounding box.
    bool cornerInsideBox(double xA, double xB, double yA, double yB) const;
    // For grids held in memory: stores a cell's value under its key, widens the value
    // range and the bounding box, and narrows the cell spacing to the smallest positive
    // step in x from the box's left edge.
    void storeCell(std::map<wxString, double>& cells, double& minimum, double& maximum, double x, double y,
                   double value);
    // The stored value of the cell at (x, y), or the default value.
    double storedValueAt(const std::map<wxString, double>& cells, double x, double y) const;

    double defaultValue = 0.0;
    double xMinimum = 100000.0;
    double xMaximum = -100000.0;
    double yMinimum = 100000.0;
    double yMaximum = -100000.0;
    int columnCount;
    double gridSize = 1.0;
};

// Key of a cell in the in-memory stores: both coordinates rounded to two decimals.
wxString GridCellKey(double x, double y);

#endif
