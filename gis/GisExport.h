#ifndef QUILLFEN_GIS_GISEXPORT_H
#define QUILLFEN_GIS_GISEXPORT_H

#include <string>

class GridExport;

// Where a plot lies in the world: its local coordinates plus an offset (a surveyed corner),
// in a coordinate reference system given as EPSG:N ("" for none recorded).
struct GisPlacement {
    double east = 0.0;
    double north = 0.0;
    std::string crs;

    bool Placed() const { return east != 0.0 || north != 0.0 || !crs.empty(); }
};

// "E,N" as two decimal numbers; false with a one-line error otherwise.
bool ParseOrigin(const std::string& text, GisPlacement& placement, std::string& error);
// "EPSG:N" of a system the coordinate database knows; false with a one-line error otherwise.
bool ParseCrs(const std::string& text, GisPlacement& placement, std::string& error);

enum class GridFormat { Csv, GeoTiff, AsciiGrid };
// By the extension, ignoring case: .tif and .tiff, .asc; anything else is CSV as always.
GridFormat GridFormatOf(const std::string& path);
bool IsGeoPackagePath(const std::string& path);

// What an export writes, in the tool's and the viewer's words.
struct GisExportRequest {
    std::string output;  // "" for stems alone
    std::string stems;   // "" for none
    size_t trees = 0;    // trees asked for by name
    bool allTrees = false;
    bool totals = true;
    GisPlacement placement;
};

// Gives the export the raster or GeoPackage writers its outputs' extensions ask for. False
// with a one-line error for a combination that cannot be written (an ASCII grid of more
// than one band, a placement for CSV alone); nothing is written then.
bool SetGisOutputs(GridExport& exporter, const GisExportRequest& request, std::string& error);

#endif
