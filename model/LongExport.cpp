#include "model/LongExport.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "model/GridExport.h"
#include "model/UptakeSource.h"

namespace {

// A cell's identity and coordinates as stored: integers as integers, numbers so that they
// read back exactly, NULL as nothing.
std::string StoredCell(Statement& row, int column) {
    switch (row.ColumnType(column)) {
    case 1: return std::to_string(row.ColumnInt(column));
    case 2: return FormatDecimal(row.ColumnDouble(column));
    case 5: return "";
    default: return row.ColumnText(column) ? row.ColumnText(column) : "";
    }
}

}  // namespace

bool WriteLongRows(Database& database, const UptakeSource& source, const std::string& path, std::string& error) {
    return WriteNewFile(path, [&](FILE* file, std::string& failure) {
        fputs("gridcell_id,x_coord,y_coord,Tree,uptake\n", file);
        std::string line;
        const bool read = source.VisitLongRows(database, [&](Statement& row, const std::string& tree, int valueColumn) {
            line.clear();
            for (int column = 0; column < 3; ++column) line += CsvCell(StoredCell(row, column)) + ",";
            // The uptake as a number: a text as the number it starts with, as the layers read it.
            const double value = row.ColumnType(valueColumn) == 3
                                     ? std::atof(row.ColumnText(valueColumn) ? row.ColumnText(valueColumn) : "")
                                     : row.ColumnDouble(valueColumn);
            line += CsvCell(tree) + "," + FormatDecimal(value) + "\n";
            return fputs(line.c_str(), file) >= 0;
        });
        if (!read) failure = "cannot read the uptake rows (see error.log)";
        return read;
    }, error);
}
