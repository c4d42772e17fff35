/*
 * Holds the GDAL helpers the exporters share: one registration even with several threads, a scope
 * that silences messages, and EPSG codes turned into text. The lookup opens its own quiet scope,
 * so its failure shows only as an empty string.
 */
#include "gis/GdalSupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <mutex>

void RegisterGdal() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

QuietGdal::QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Clears older messages, so Last() cannot report a failure from before this scope.
    CPLErrorReset();
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

std::string QuietGdal::Last() {
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : "GDAL gave no reason";
}

std::string CrsWkt(int epsg, bool esri) {
    QuietGdal quiet;
    OGRSpatialReference reference;
    if (epsg <= 0 || reference.importFromEPSG(epsg) != OGRERR_NONE) return "";
    char* text = nullptr;
    const char* wkt2[] = {"FORMAT=WKT2_2018", nullptr};
    const char* wkt1Esri[] = {"FORMAT=WKT1_ESRI", nullptr};
    if (reference.exportToWkt(&text, esri ? wkt1Esri : wkt2) != OGRERR_NONE || !text) {
        CPLFree(text);
        return "";
    }
    std::string wkt(text);
    CPLFree(text);
    return wkt;
}
