/*
 * Collects the rows of a stem query in memory and writes them at the end as a GeoPackage point
 * layer through GDAL. Begin records the column names and finds the two coordinate columns, Row
 * copies each record, and Finish picks the field types, writes one feature per record and
 * publishes the file. The calls must come in that order, since Finish indexes each row by the
 * columns Begin found. Failures return false and leave their text for Error.
 */
#include "gis/StemLayer.h"

#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <cpl_error.h>
#include <gdal.h>
#include <sqlite3.h>
#include <unistd.h>

#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "data/Statement.h"
#include "gis/GdalSupport.h"
#include "model/GridCells.h"

namespace {

class GeoPackageStemSink : public StemSink {
public:
    GeoPackageStemSink(const std::string& path, const GisPlacement& placement) : path(path), placement(placement) {}

    // Names are matched without regard to case, and if two columns match, the last one wins.
    bool Begin(Statement& stems) override {
        names.clear();
        xColumn = yColumn = -1;
        for (int i = 0; i < stems.ColumnCount(); ++i) {
            names.push_back(stems.ColumnName(i));
            if (sqlite3_stricmp(stems.ColumnName(i), "Xrot0") == 0) xColumn = i;
            if (sqlite3_stricmp(stems.ColumnName(i), "Yrot0") == 0) yColumn = i;
        }
        if (xColumn < 0 || yColumn < 0) return Fail("the stem table has no Xrot0 and Yrot0 columns to place stems by");
        return true;
    }
    // Stems are few: all are kept, and each column's type is known once all are read.
    bool Row(Statement& stems) override {
        // Values are copied out because SQLite's column pointers hold only until the statement's
        // next step. A NULL keeps just its type, which Finish turns into a null field.
        std::vector<CellValue> row(names.size());
        for (int i = 0; i < stems.ColumnCount(); ++i) {
            CellValue& value = row[static_cast<size_t>(i)];
            value.type = stems.ColumnType(i);
            if (value.type == SQLITE_INTEGER) value.integer = stems.ColumnInt(i);
            else if (value.type == SQLITE_FLOAT) value.real = stems.ColumnDouble(i);
            else if (value.type == SQLITE_BLOB) value.text = stems.ColumnBlob(i);
            else if (value.type == SQLITE_TEXT) value.text = stems.ColumnText(i) ? stems.ColumnText(i) : "";
        }
        rows.push_back(std::move(row));
        return true;
    }
    bool Finish() override;
    std::string Error() const override { return error; }

private:
    // Keeps the first message only, so a later failure can't hide the cause, and returns false so
    // that callers can return it directly.
    bool Fail(const std::string& message) {
        if (error.empty()) error = message;
        return false;
    }

    std::string path;
    GisPlacement placement;
    std::vector<std::string> names;
    std::vector<std::vector<CellValue>> rows;
    int xColumn = -1, yColumn = -1;
    std::string error;
};

// A column all of whose values are integers (or NULL) is an integer field; all numbers, a
// real one; anything else text.
OGRFieldType FieldTypeOf(const std::vector<std::vector<CellValue>>& rows, size_t column) {
    // The flags only ever go from true to false, so row order doesn't matter: 1, NULL, 2.5 gives a
    // real field, 1 and "a" a text one. A column with no rows or only NULLs ends as an integer
    // field.
    bool whole = true, numeric = true;
    for (const std::vector<CellValue>& row : rows) {
        const int type = row[column].type;
        if (type == SQLITE_FLOAT) whole = false;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) whole = numeric = false;
    }
    return whole ? OFTInteger64 : numeric ? OFTReal : OFTString;
}

bool GeoPackageStemSink::Finish() {
    RegisterGdal();
    QuietGdal quiet;
    OutputFile output(path);
    if (!output.Create()) return Fail(output.Error());
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    if (!driver) return Fail("cannot write " + path + ": this GDAL has no GeoPackage driver");
    // The driver creates its file itself and refuses an existing one, even the empty file
    // that holds the temporary name; the name stays ours until the file is published.
    unlink(output.TemporaryPath().c_str());
    GDALDatasetH package = GDALCreate(driver, output.TemporaryPath().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!package) return Fail("cannot write " + path + ": " + QuietGdal::Last());
    OGRSpatialReferenceH reference = nullptr;
    if (!placement.crs.empty()) {
        reference = OSRNewSpatialReference(nullptr);
        // Puts east or longitude first, matching the x, y order of the points set below, even
        // where the EPSG definition lists north or latitude first.
        OSRSetAxisMappingStrategy(reference, OAMS_TRADITIONAL_GIS_ORDER);
        // Skips a five-character prefix before the number: "EPSG:4326" is read as 4326.
        if (OSRImportFromEPSG(reference, std::atoi(placement.crs.c_str() + 5)) != OGRERR_NONE) {
            OSRDestroySpatialReference(reference);
            GDALClose(package);
            return Fail("cannot write " + path + ": unknown " + placement.crs);
        }
    }
    OGRLayerH layer = GDALDatasetCreateLayer(package, "stems", reference, wkbPoint, nullptr);
    if (reference) OSRDestroySpatialReference(reference);
    // From here a failure only clears ok: the remaining loops are skipped, but control still
    // reaches the single GDALClose below.
    bool ok = layer != nullptr;
    std::vector<OGRFieldType> types;
    for (size_t i = 0; ok && i < names.size(); ++i) {
        types.push_back(FieldTypeOf(rows, i));
        OGRFieldDefnH field = OGR_Fld_Create(names[i].c_str(), types.back());
        ok = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
        OGR_Fld_Destroy(field);
    }
    // One transaction spans all features, as GeoPackage is an SQLite file and committing each
    // insert separately would be slow.
    ok = ok && GDALDatasetStartTransaction(package, FALSE) == OGRERR_NONE;
    for (size_t r = 0; ok && r < rows.size(); ++r) {
        const std::vector<CellValue>& row = rows[r];
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        for (size_t i = 0; i < names.size(); ++i) {
            const CellValue& value = row[i];
            // Fields were created in column order, so a column's index is also its field index.
            const int field = static_cast<int>(i);
            if (value.type == SQLITE_NULL) OGR_F_SetFieldNull(feature, field);
            else if (types[i] == OFTInteger64) OGR_F_SetFieldInteger64(feature, field, value.integer);
            else if (types[i] == OFTReal)
                OGR_F_SetFieldDouble(feature, field,
                                     value.type == SQLITE_INTEGER ? static_cast<double>(value.integer) : value.real);
            else if (value.type == SQLITE_INTEGER) OGR_F_SetFieldString(feature, field, std::to_string(value.integer).c_str());
            else if (value.type == SQLITE_FLOAT) OGR_F_SetFieldString(feature, field, FormatDecimal(value.real).c_str());
            else OGR_F_SetFieldString(feature, field, ToUtf8(value.text).c_str());
        }
        const CellValue &x = row[static_cast<size_t>(xColumn)], &y = row[static_cast<size_t>(yColumn)];
        auto number = [](const CellValue& v) { return v.type == SQLITE_INTEGER ? static_cast<double>(v.integer) : v.real; };
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        const bool placed = (x.type == SQLITE_INTEGER || x.type == SQLITE_FLOAT) &&
                            (y.type == SQLITE_INTEGER || y.type == SQLITE_FLOAT);
        // Integer and real coordinates both work: x = 12 with an east offset of 500000 gives
        // 500012. Otherwise the point stays empty.
        if (placed) OGR_G_SetPoint_2D(point, 0, number(x) + placement.east, number(y) + placement.north);
        // The feature takes ownership of the point, so it must not be destroyed separately.
        OGR_F_SetGeometryDirectly(feature, point);
        ok = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    ok = ok && GDALDatasetCommitTransaction(package) == OGRERR_NONE;
    // Taken before the reset below, which would erase the message.
    const std::string reason = ok ? "" : QuietGdal::Last();
    CPLErrorReset();
    GDALClose(package);
    // Closing flushes pending writes and may fail itself; with the error state just reset, any
    // failure seen here comes from the close.
    ok = CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal && ok;
    if (!ok) return Fail("cannot write " + path + ": " + (reason.empty() ? QuietGdal::Last() : reason));
    // Reached only once the closed file is complete, so a failed export is never published under
    // the final name.
    if (!output.Publish()) return Fail(output.Error());
    return true;
}

}  // namespace

std::unique_ptr<StemSink> MakeGeoPackageStemSink(const std::string& path, const GisPlacement& placement) {
    return std::make_unique<GeoPackageStemSink>(path, placement);
}
