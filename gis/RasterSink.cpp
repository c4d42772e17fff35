/*
 * Collects grid cells in memory and writes them as a GeoTIFF or an ASCII grid once all have
 * arrived. Begin fixes the list of bands, Cell appends one value to each, and Finish fits the
 * lattice, refuses values equal to the no-data mark and calls the format's Write. Twins gather
 * cells separately and are merged by Absorb before Finish. Both writers fill a temporary file and
 * publish it as their last step, so an error on the way returns before the target path is
 * published.
 */
#include "gis/RasterSink.h"

#include <cpl_error.h>
#include <gdal.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "gis/GdalSupport.h"
#include "gis/RasterLayout.h"
#include "model/GridCells.h"
#include "model/GridExport.h"

// The usual choice of GIS programs; a cell that holds it is refused rather than hidden.
const double kRasterNoData = -9999.0;

// Swaps the extension or adds one: out/grid.asc gives out/grid.prj, and runs.v2/grid gives
// runs.v2/grid.prj, because a dot before the last slash is not an extension.
std::string ProjectionPathOf(const std::string& path) {
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? path.substr(0, dot) : path) + ".prj";
}

namespace {

// Half the machine's memory.
double MemoryForValues() {
    // sysconf gives -1 when it cannot tell; the limit is then a flat 8 GB.
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? 0.5 * static_cast<double>(pages) * static_cast<double>(size) : 8e9;
}

// Skips the five characters of "EPSG:", so it relies on the form ParseCrs stores. No system gives
// 0, which CrsWkt answers with an empty string.
int EpsgOf(const std::string& crs) { return crs.empty() ? 0 : std::atoi(crs.c_str() + 5); }

// Gathers the cells' positions and band values, and places them on the raster at the end,
// when the whole lattice is known.
class RasterSink : public CellSink {
public:
    RasterSink(const std::string& path, const GisPlacement& placement) : path(path), placement(placement) {}

    // The order of names is the order of the bands: total and count first when totals are wanted,
    // then the trees. The vectors in values are created in the same order, and Cell depends on
    // that.
    bool Begin(const std::vector<std::string>& trees, bool totals) override {
        withTotals = totals;
        names.clear();
        if (totals) names = {GridExport::kTotalColumn, GridExport::kCountColumn};
        names.insert(names.end(), trees.begin(), trees.end());
        if (names.empty()) return Fail(path + ": no band to write: ask for totals or a --tree");
        values.assign(names.size(), {});
        return Ready();
    }
    // Appends to x, y and every band together, so index i means the same cell in all of them. The
    // memory check runs once per 65536 cells, and the 2 added to the bands stands for x and y:
    // 1,048,576 cells with 3 bands count as 1,048,576 * 5 * 8, about 42 MB.
    bool Cell(const GridCells& cell) override {
        if (!cell.HasPosition())
            return Fail("a cell of the grid has no numeric x_coord and y_coord, so it has no place in " + path);
        // Every band's values stay in memory until the lattice is known: refuse early
        // rather than exhaust the machine (2,000 bands of a million cells are 16 GB).
        if (x.size() % 65536 == 0 && static_cast<double>(x.size()) * static_cast<double>(names.size() + 2) * 8.0 >
                                         MemoryForValues())
            return Fail("cannot write " + path + ": " + std::to_string(names.size()) + " bands of " +
                        std::to_string(x.size()) + " cells and more do not fit in memory; ask for fewer trees");
        x.push_back(cell.XValue());
        y.push_back(cell.YValue());
        size_t band = 0;
        if (withTotals) {
            values[band++].push_back(cell.Total());
            values[band++].push_back(cell.Drawing());
        }
        // The cell must hold as many chosen values as Begin was given trees, in the same order, as
        // the band index is not checked.
        for (size_t i = 0; i < cell.ChosenCount(); ++i) values[band++].push_back(cell.ChosenValue(i));
        return true;
    }
    bool Finish() override {
        RasterLayout layout;
        std::string reason;
        if (!FitRaster(x, y, layout, reason)) return Fail("cannot write " + path + ": " + reason);
        // An exact comparison is enough, since only a value equal to the mark would be read back
        // as an empty pixel.
        for (size_t band = 0; band < values.size(); ++band)
            for (size_t i = 0; i < x.size(); ++i)
                if (values[band][i] == kRasterNoData)
                    return Fail("cannot write " + path + ": the cell at (" + FormatDecimal(x[i]) + ", " +
                                FormatDecimal(y[i]) + ") holds " + FormatDecimal(kRasterNoData) + " in " +
                                names[band] + ", the value that marks cells without data");
        return Write(layout);
    }
    std::string Error() const override { return error; }

    // Cells go to pixels by their coordinates, so any order gives the same raster.
    std::unique_ptr<CellSink> Twin() const override {
        // A plain RasterSink whatever the format of this one. The band layout is copied over, so
        // the twin can take cells without a Begin of its own.
        std::unique_ptr<RasterSink> twin = std::make_unique<RasterSink>(path, placement);
        twin->names = names;
        twin->withTotals = withTotals;
        twin->values.assign(names.size(), {});
        return twin;
    }
    // The other sink must come from Twin() of this one, so that its bands match; a sink of another
    // kind makes the cast throw std::bad_cast. Positions and values are appended in the same
    // order, which keeps their indexes in step.
    void Absorb(CellSink& other) override {
        RasterSink& twin = dynamic_cast<RasterSink&>(other);
        x.insert(x.end(), twin.x.begin(), twin.x.end());
        y.insert(y.end(), twin.y.begin(), twin.y.end());
        for (size_t band = 0; band < values.size(); ++band)
            values[band].insert(values[band].end(), twin.values[band].begin(), twin.values[band].end());
    }

protected:
    // Called at the end of Begin, when names and withTotals are set, so that a format can refuse
    // the bands before any cell is read.
    virtual bool Ready() { return true; }
    // A twin only gathers cells; the sink it came from writes them all.
    virtual bool Write(const RasterLayout&) { return Fail("cannot write " + path); }

    // Band b as pixels, row by row from the top, no data where no cell is.
    std::vector<double> Pixels(const RasterLayout& layout, size_t band) const {
        // Every pixel starts as no data and the cells overwrite theirs. FitRaster has refused two
        // cells on one pixel, so no value replaces another.
        std::vector<double> pixels(layout.columns * layout.rows, kRasterNoData);
        for (size_t i = 0; i < layout.pixels.size(); ++i) pixels[layout.pixels[i]] = values[band][i];
        return pixels;
    }
    // Keeps the first message, as later failures are often only its consequences. Returning false
    // lets callers write return Fail(...).
    bool Fail(const std::string& message) {
        if (error.empty()) error = message;
        return false;
    }

    std::string path;
    GisPlacement placement;
    std::vector<std::string> names;
    // Indexed by band, then by cell; the cell index is shared with x and y.
    std::vector<std::vector<double>> values;
    // Local plot coordinates; the placement offset is added only when a file is written.
    std::vector<double> x, y;
    bool withTotals = true;
    std::string error;
};

class GeoTiffSink : public RasterSink {
public:
    using RasterSink::RasterSink;

protected:
    bool Write(const RasterLayout& layout) override {
        // GDAL takes sizes as int, so larger ones must be refused before the casts below.
        if (layout.columns > INT_MAX || layout.rows > INT_MAX)
            return Fail("cannot write " + path + ": the raster would be wider or taller than GDAL allows");
        RegisterGdal();
        QuietGdal quiet;
        OutputFile output(path);
        if (!output.Create()) return Fail(output.Error());
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        if (!driver) return Fail("cannot write " + path + ": this GDAL has no GeoTIFF driver");
        // Bands are stored one after another, which suits the loop below, and GDAL switches to
        // BigTIFF when the file might outgrow the classic 4 GB limit.
        const char* options[] = {"BIGTIFF=IF_SAFER", "INTERLEAVE=BAND", nullptr};
        GDALDatasetH raster =
            GDALCreate(driver, output.TemporaryPath().c_str(), static_cast<int>(layout.columns),
                       static_cast<int>(layout.rows), static_cast<int>(names.size()), GDT_Float64,
                       const_cast<char**>(options));
        if (!raster) return Fail("cannot write " + path + ": " + QuietGdal::Last());
        // GDAL wants the outer corner of the top left pixel, and a negative height because rows
        // run south. Cell centres at 5 and 15 on both axes give west 0, north 20 and size 10; with
        // an origin of 500000,5400000 the transform is 500000, 10, 0, 5400020, 0, -10.
        double transform[6] = {layout.west + placement.east, layout.cellSize, 0.0,
                               layout.north + placement.north, 0.0, -layout.cellSize};
        // From here on failures only clear ok instead of returning, so that the raster is closed
        // on every path.
        bool ok = GDALSetGeoTransform(raster, transform) == CE_None;
        if (ok && !placement.crs.empty()) {
            const std::string wkt = CrsWkt(EpsgOf(placement.crs), false);
            ok = !wkt.empty() && GDALSetProjection(raster, wkt.c_str()) == CE_None;
        }
        // GDAL counts bands from 1. Only one band is expanded to pixels at a time, which bounds
        // the extra memory to a single raster.
        for (size_t band = 0; ok && band < names.size(); ++band) {
            GDALRasterBandH handle = GDALGetRasterBand(raster, static_cast<int>(band) + 1);
            GDALSetDescription(handle, names[band].c_str());
            std::vector<double> pixels = Pixels(layout, band);
            ok = GDALSetRasterNoDataValue(handle, kRasterNoData) == CE_None &&
                 GDALRasterIO(handle, GF_Write, 0, 0, static_cast<int>(layout.columns),
                              static_cast<int>(layout.rows), pixels.data(), static_cast<int>(layout.columns),
                              static_cast<int>(layout.rows), GDT_Float64, 0, 0) == CE_None;
        }
        // Taken before the reset below wipes it. It stays empty when all went well so far, and a
        // failure of the close then supplies the message.
        const std::string reason = ok ? "" : QuietGdal::Last();
        // Closing writes what is still buffered; its failure is a failure of the file.
        CPLErrorReset();
    GDALClose(raster);
    ok = CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal && ok;
        if (!ok) return Fail("cannot write " + path + ": " + (reason.empty() ? QuietGdal::Last() : reason));
        if (!output.Publish()) return Fail(output.Error());
        return true;
    }
};

class AsciiGridSink : public RasterSink {
public:
    using RasterSink::RasterSink;

protected:
    bool Ready() override {
        // Band 1 alone: the total (trees drawing is left out), or the one tree.
        if (names.size() != (withTotals ? 2u : 1u))
            return Fail(path + ": an ASCII grid holds one band: the total uptake, or with --no-totals exactly one --tree");
        struct stat info;
        if (!placement.crs.empty() && lstat(ProjectionPathOf(path).c_str(), &info) == 0)
            return Fail(ProjectionPathOf(path) + " already exists; it is never overwritten");
        return true;
    }
    // The values and the coordinate system are checked before any file is created. The .prj is
    // published ahead of the grid, so a grid that needs one does not appear without it.
    bool Write(const RasterLayout& layout) override {
        for (double value : values[0])
            if (!std::isfinite(value)) return Fail("cannot write " + path + ": an ASCII grid cannot hold an infinite value");
        std::string prj;
        if (!placement.crs.empty()) {
            prj = CrsWkt(EpsgOf(placement.crs), true);
            if (prj.empty()) return Fail("cannot write " + ProjectionPathOf(path) + ": unknown " + placement.crs);
        }
        const std::vector<double> pixels = Pixels(layout, 0);
        // The header gives the lower left corner, while the layout keeps the top edge: north 20
        // with 2 rows of size 10 gives yllcorner 0 before the offset.
        std::string text = "ncols " + std::to_string(layout.columns) + "\nnrows " + std::to_string(layout.rows) +
                           "\nxllcorner " + FormatDecimal(layout.west + placement.east) + "\nyllcorner " +
                           FormatDecimal(layout.north - layout.cellSize * static_cast<double>(layout.rows) +
                                         placement.north) +
                           "\ncellsize " + FormatDecimal(layout.cellSize) + "\nNODATA_value " +
                           FormatDecimal(kRasterNoData) + "\n";
        OutputFile output(path);
        if (!output.Create()) return Fail(output.Error());
        FILE* file = fopen(output.TemporaryPath().c_str(), "wb");
        if (!file) return Fail("cannot create " + path);
        for (size_t row = 0; row < layout.rows; ++row) {
            for (size_t column = 0; column < layout.columns; ++column) {
                if (column) text += ' ';
                text += FormatDecimal(pixels[row * layout.columns + column]);
            }
            text += '\n';
            // Written out in pieces of about 64 KB, so the text of a large raster is not held in
            // memory whole.
            if (text.size() > (1 << 16)) {
                fwrite(text.data(), 1, text.size(), file);
                text.clear();
            }
        }
        fwrite(text.data(), 1, text.size(), file);
        // The stream remembers a failed write, so one look after the last fwrite covers them all.
        // fclose comes first in the next condition so that it runs even after an error; it also
        // flushes, which is where a full disk may show.
        bool written = !ferror(file);
        written = fclose(file) == 0 && written;
        if (!written) return Fail("cannot write " + path + " (disk full?)");
        if (!prj.empty()) {
            OutputFile projection(ProjectionPathOf(path));
            if (!projection.Create()) return Fail(projection.Error());
            FILE* prjFile = fopen(projection.TemporaryPath().c_str(), "wb");
            bool ok = prjFile && fputs(prj.c_str(), prjFile) >= 0;
            // The null test comes first, as fclose must not be given a file that failed to open.
            ok = prjFile && fclose(prjFile) == 0 && ok;
            if (!ok) return Fail("cannot write " + ProjectionPathOf(path));
            if (!projection.Publish()) return Fail(projection.Error());
        }
        if (!output.Publish()) return Fail(output.Error());
        return true;
    }
};

}  // namespace

// Nothing is created on disk yet; the file is first touched in Write, after the last cell.
std::unique_ptr<CellSink> MakeGeoTiffSink(const std::string& path, const GisPlacement& placement) {
    return std::make_unique<GeoTiffSink>(path, placement);
}

std::unique_ptr<CellSink> MakeAsciiGridSink(const std::string& path, const GisPlacement& placement) {
    return std::make_unique<AsciiGridSink>(path, placement);
}
