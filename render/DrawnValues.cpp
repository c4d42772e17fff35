/*
 * Gathers a grid's drawable cell values, from its raster if that yields a window for unbounded
 * limits, otherwise from its index table; a missing grid, database, table name or a failed
 * statement gives an empty list.
 */
#include "render/DrawnValues.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "data/Dataset.h"
#include "data/SqlText.h"
#include "model/GridData.h"
#include "model/GridRaster.h"

std::vector<double> DrawnValues(GridData* grid, Dataset* dataset) {
    std::vector<double> values;
    if (!grid) return values;
    GridRaster::Window everywhere;
    const GridRaster* raster = grid->Raster();
    if (raster && GridRaster::WindowOf(-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, everywhere)) {
        values.reserve(raster->CellCount());
        raster->ForEach(everywhere, [&values](double, double, double value, size_t) {
            if (value != 0 && !std::isnan(value)) values.push_back(value);
        });
        return values;
    }
    if (!dataset || !dataset->GetDatabase()) return values;
    const std::string table = grid->GetIndexTable();
    if (table.empty()) return values;
    const std::string sql = "SELECT count FROM " + TableIdentifier(table.c_str()) + " WHERE count <> 0";
    Statement cells(*dataset->GetDatabase(), sql.c_str());
    if (!cells.Ok()) return values;
    while (cells.Step()) {
        // Rounding to float can turn a tiny count such as 1e-50 into 0 after the WHERE clause has
        // let it through, so zero is tested again.
        const double value = static_cast<float>(cells.ColumnDouble(0));
        if (value != 0 && !std::isnan(value)) values.push_back(value);
    }
    return values;
}
