#ifndef QUILLFEN_GIS_RASTERSINK_H
#define QUILLFEN_GIS_RASTERSINK_H

#include <memory>
#include <string>

#include "gis/GisExport.h"
#include "model/CellSink.h"

// The value of pixels no cell of the grid covers.
extern const double kRasterNoData;

// A GeoTIFF: band 1 total uptake, band 2 trees drawing (without totals, neither), then one
// band per chosen tree, each named; 64-bit floating point, so every value is kept exactly.
std::unique_ptr<CellSink> MakeGeoTiffSink(const std::string& path, const GisPlacement& placement);
// An ESRI ASCII grid of the one band the export gives (total uptake, or its one tree), with
// a .prj beside it when a coordinate reference system is recorded.
std::unique_ptr<CellSink> MakeAsciiGridSink(const std::string& path, const GisPlacement& placement);

// The .prj beside an ASCII grid.
std::string ProjectionPathOf(const std::string& path);

#endif
