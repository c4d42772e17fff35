/*
 * Turns the user's placement text and output paths into the writers an export needs. The two
 * parsers fill a GisPlacement, the extension of each path picks a format, and SetGisOutputs checks
 * the whole combination before it hands any sink to the exporter. CSV gets no sink here.
 */
#include "gis/GisExport.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "data/DecimalText.h"
#include "gis/GdalSupport.h"
#include "gis/RasterSink.h"
#include "gis/StemLayer.h"
#include "model/GridExport.h"

// Placement is assigned only after both numbers parse, so a failure leaves it as it was. A second
// comma is refused, which also catches decimal commas such as 512340,5,5401220.
bool ParseOrigin(const std::string& text, GisPlacement& placement, std::string& error) {
    const size_t comma = text.find(',');
    double east = 0.0, north = 0.0;
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos ||
        !ParseDecimal(text.substr(0, comma), false, east) || !ParseDecimal(text.substr(comma + 1), false, north)) {
        error = "--origin wants E,N: two numbers with decimal points, such as 512340.5,5401220 (got '" +
                CutForMessage(text) + "')";
        return false;
    }
    placement.east = east;
    placement.north = north;
    return true;
}

bool ParseCrs(const std::string& text, GisPlacement& placement, std::string& error) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The prefix is compared in upper case, so epsg:25832 is accepted. At most nine digits are
    // allowed: 999999999 still fits an int, so std::stoi below cannot overflow.
    const std::string digits = upper.compare(0, 5, "EPSG:") == 0 ? upper.substr(5) : "";
    const bool number = !digits.empty() && digits.size() <= 9 &&
                        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!number) {
        error = "--crs wants EPSG:N, such as EPSG:25832 (got '" + CutForMessage(text) + "')";
        return false;
    }
    RegisterGdal();
    if (CrsWkt(std::stoi(digits), false).empty()) {
        error = "unknown coordinate reference system " + upper + ": the EPSG database has no such code";
        return false;
    }
    // Rebuilt from the number, so EPSG:025832 is stored as EPSG:25832.
    placement.crs = "EPSG:" + std::to_string(std::stoi(digits));
    return true;
}

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: runs.v2/grid has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension;
}

}  // namespace

GridFormat GridFormatOf(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == "tif" || extension == "tiff") return GridFormat::GeoTiff;
    if (extension == "asc") return GridFormat::AsciiGrid;
    return GridFormat::Csv;
}

bool IsGeoPackagePath(const std::string& path) { return LowerExtension(path) == "gpkg"; }

bool SetGisOutputs(GridExport& exporter, const GisExportRequest& request, std::string& error) {
    const GridFormat format = request.output.empty() ? GridFormat::Csv : GridFormatOf(request.output);
    const bool package = !request.stems.empty() && IsGeoPackagePath(request.stems);
    // One output that can carry the placement is enough: a CSV grid with a .gpkg of stems is
    // accepted.
    if (request.placement.Placed() && format == GridFormat::Csv && !package) {
        error = "--origin and --crs place rasters and GeoPackages (.tif, .asc, .gpkg); a CSV file keeps the plot's "
                "own coordinates";
        return false;
    }
    if (format == GridFormat::AsciiGrid) {
        // All trees count as 2, since any number above one is refused alike. Totals with one named
        // tree make 2 and fail; one tree without totals makes 1 and passes.
        const size_t bands = (request.totals ? 1 : 0) + (request.allTrees ? 2 : request.trees);
        if (bands != 1) {
            error = request.output + ": an ASCII grid holds one band: the total uptake, or with --no-totals exactly one "
                                     "--tree";
            return false;
        }
        struct stat info;
        // lstat does not follow links, so even a dangling link counts as an existing file.
        if (!request.placement.crs.empty() && lstat(ProjectionPathOf(request.output).c_str(), &info) == 0) {
            error = ProjectionPathOf(request.output) + " already exists; it is never overwritten";
            return false;
        }
    }
    // Sinks are set only after every check has passed, so a false return leaves the exporter
    // unchanged.
    if (format == GridFormat::GeoTiff) exporter.SetCellSink(MakeGeoTiffSink(request.output, request.placement));
    if (format == GridFormat::AsciiGrid) exporter.SetCellSink(MakeAsciiGridSink(request.output, request.placement));
    if (package) exporter.SetStemSink(MakeGeoPackageStemSink(request.stems, request.placement));
    return true;
}
