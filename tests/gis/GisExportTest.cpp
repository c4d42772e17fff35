// Rasters and stems out to GIS programs: what quillfen-export writes is read back through
// GDAL and compared with the dataset cell by cell.
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/DatasetImport.h"
#include "tests/common/ToolTest.h"
#include "tools/gen/Generator.h"

namespace {

// Three by two cells of half a metre, centred on odd coordinates; the cell at the top
// right is missing. T2 draws nowhere but in one cell.
const char* const kGrid =
    "gridcell_id,x_coord,y_coord,T1,T2\n"
    "1,100.25,50.25,0.25,0\n"
    "2,100.75,50.25,1e-300,0\n"
    "3,101.25,50.25,0,0.125\n"
    "4,100.25,50.75,123456789.12345679,0\n"
    "5,100.75,50.75,2.5e-7,0\n";
// T2 has no dbh, which the stems test expects back as -1, and its species is quoted because it
// holds a comma.
const char* const kStem =
    "Tree,Xrot0,Yrot0,dbh,species\n"
    "T1,100.5,50.5,30.25,Fagus\n"
    "T2,101,50.5,,\"Quercus, old\"\n";

// Imports the two CSV texts above into plot.db before each test, so the tests export from a
// dataset whose cells and stems are known exactly.
class GisExportTest : public ToolTest {
protected:
    GisExportTest() : ToolTest("quillfen-export") {}
    void SetUp() override {
        ToolTest::SetUp();
        // GDAL opens a file only through a registered driver, so this has to come before the first
        // GDALOpen. Repeating it for each test does no harm.
        GDALAllRegister();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the import reads it.
        std::ofstream(folder.File("grid.csv")) << kGrid;
        std::ofstream(folder.File("stem.csv")) << kStem;
        DatasetImport import(folder.File("grid.csv"), folder.File("stem.csv"), folder.File("plot.db"));
        ASSERT_TRUE(import.Run()) << import.Error();
    }
    // Runs the tool on plot.db with the given arguments after it. A failed ASSERT here leaves only
    // this helper, not the calling test, so the tests check again that the output opens before
    // they use it.
    void Export(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"plot.db"};
        all.insert(all.end(), args.begin(), args.end());
        ToolResult run = Run(all);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Whether a WKT is the system of this EPSG code (none at all for 0).
    static bool IsCrs(const char* wkt, int epsg) {
        if (epsg == 0) return !wkt || !*wkt;
        // The system read from the file is compared with one built from the code by meaning, not
        // by text, since one system can be written as WKT in several ways. An unreadable WKT gives
        // a null handle, which counts as a mismatch and is not destroyed.
        OGRSpatialReferenceH read = OSRNewSpatialReference(wkt), wanted = OSRNewSpatialReference(nullptr);
        const bool same = read && OSRImportFromEPSG(wanted, epsg) == OGRERR_NONE && OSRIsSame(read, wanted);
        if (read) OSRDestroySpatialReference(read);
        OSRDestroySpatialReference(wanted);
        return same;
    }
};

// Stands in the pixel of the missing cell at (101.25, 50.75). A 0 there would look like a cell
// without uptake.
const double kNoData = -9999;
// The pixels of the grid above, row 1 at the top: total uptake, trees drawing, T2.
const std::vector<std::vector<double>> kBands = {
    {123456789.12345679, 2.5e-7, kNoData, 0.25, 1e-300, 0.125},
    {1, 1, kNoData, 1, 1, 1},
    {0, 0, kNoData, 0, 0, 0.125},
};

}  // namespace

TEST_F(GisExportTest, GeoTiffPutsEveryCellWhereItsCoordinatesSay) {
    // The offsets are what --origin should add to the plot's coordinates, and epsg 0 means that
    // the file should carry no reference system.
    struct Case {
        std::vector<std::string> args;
        double east, north;
        int epsg;
    } cases[] = {
        {{"plain.tif", "--tree", "T2"}, 0, 0, 0},
        {{"placed.tif", "--tree", "T2", "--origin", "512000.5,5400000", "--crs", "EPSG:25832"}, 512000.5, 5400000,
         25832},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Export(c.args);
        GDALDatasetH raster = GDALOpen(folder.File(c.args[0]).c_str(), GA_ReadOnly);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(GDALGetRasterXSize(raster), 3);
        EXPECT_EQ(GDALGetRasterYSize(raster), 2);
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(raster, transform), CE_None);
        // GDAL's order is left edge, pixel width, rotation, top edge, rotation, pixel height.
        // Coordinates are cell centres, so the edges lie half a cell further out: 100.25 - 0.25 =
        // 100 and 50.75 + 0.25 = 51. The placed file starts at 512100.5 and 5400051. The height is
        // negative because rows run downwards from the top.
        const double expected[6] = {100 + c.east, 0.5, 0, 51 + c.north, 0, -0.5};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(transform[i], expected[i]) << i;
        EXPECT_TRUE(IsCrs(GDALGetProjectionRef(raster), c.epsg));
        ASSERT_EQ(GDALGetRasterCount(raster), 3);
        const char* names[] = {"total_uptake", "trees_drawing", "T2"};
        for (int band = 0; band < 3; ++band) {
            // GDAL numbers bands from 1, while names and kBands count from 0.
            GDALRasterBandH handle = GDALGetRasterBand(raster, band + 1);
            EXPECT_STREQ(GDALGetDescription(handle), names[band]);
            int hasNoData = 0;
            EXPECT_EQ(GDALGetRasterNoDataValue(handle, &hasNoData), kNoData);
            EXPECT_TRUE(hasNoData);
            std::vector<double> pixels(6);
            // Reads the whole raster row by row from the top, the order of kBands. The comparison
            // is exact on purpose: a raster stored in single precision would turn 1e-300 into 0
            // and cut the digits of 123456789.12345679.
            ASSERT_EQ(GDALRasterIO(handle, GF_Read, 0, 0, 3, 2, pixels.data(), 3, 2, GDT_Float64, 0, 0), CE_None);
            EXPECT_EQ(pixels, kBands[static_cast<size_t>(band)]) << names[band];
        }
        GDALClose(raster);
    }
}

TEST_F(GisExportTest, AsciiGridHoldsTheTotalOrTheOneTree) {
    // Without --tree the file holds the total uptake. The second export turns the totals off, so
    // that the tree's band is the one left to write.
    Export({"total.asc", "--origin", "10,20", "--crs", "EPSG:25832"});
    Export({"t2.asc", "--no-totals", "--tree", "T2"});
    struct Case {
        const char* file;
        const std::vector<double>& pixels;
        int epsg;
    } cases[] = {{"total.asc", kBands[0], 25832}, {"t2.asc", kBands[2], 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Read in double precision: by default the reader keeps single.
        const char* const options[] = {"DATATYPE=Float64", nullptr};
        GDALDatasetH raster = GDALOpenEx(folder.File(c.file).c_str(), GDAL_OF_RASTER, nullptr, options, nullptr);
        ASSERT_NE(raster, nullptr);
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(raster, transform), CE_None);
        // The epsg also tells which file was placed: total.asc is moved by 10 and 20, so its
        // corner is 100 + 10 = 110 and 51 + 20 = 71, while t2.asc keeps 100 and 51.
        EXPECT_EQ(transform[0], c.epsg ? 110 : 100);
        EXPECT_EQ(transform[3], c.epsg ? 71 : 51);
        EXPECT_EQ(transform[1], 0.5);
        EXPECT_TRUE(IsCrs(GDALGetProjectionRef(raster), c.epsg));
        std::vector<double> pixels(6);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Read, 0, 0, 3, 2, pixels.data(), 3, 2, GDT_Float64, 0,
                               0),
                  CE_None);
        EXPECT_EQ(pixels, c.pixels);
        GDALClose(raster);
    }
}

TEST_F(GisExportTest, StemsBecomePointsWithEveryAttribute) {
    Export({"cells.csv", "--stems", "stems.gpkg", "--origin", "1000,2000", "--crs", "EPSG:25832"});
    GDALDatasetH package = GDALOpenEx(folder.File("stems.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(package, nullptr);
    OGRLayerH layer = GDALDatasetGetLayerByName(package, "stems");
    ASSERT_NE(layer, nullptr);
    OGRSpatialReferenceH reference = OGR_L_GetSpatialRef(layer);
    ASSERT_NE(reference, nullptr);
    EXPECT_STREQ(OSRGetAuthorityCode(reference, nullptr), "25832");
    // x and y are the placed points, such as 100.5 + 1000 = 1100.5 and 50.5 + 2000 = 2050.5 for
    // T1. The -1 is what the empty dbh of T2 comes back as.
    struct Stem {
        const char* tree;
        double x, y, dbh;
        const char* species;
    } expected[] = {{"T1", 1100.5, 2050.5, 30.25, "Fagus"}, {"T2", 1101, 2050.5, -1, "Quercus, old"}};
    ASSERT_EQ(OGR_L_GetFeatureCount(layer, TRUE), 2);
    // The loop reads features in sequence and expects them in the order of the stem file, so
    // reading has to start at the first one.
    OGR_L_ResetReading(layer);
    for (const Stem& stem : expected) {
        OGRFeatureH feature = OGR_L_GetNextFeature(layer);
        ASSERT_NE(feature, nullptr);
        EXPECT_STREQ(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "Tree")), stem.tree);
        // Placing moves the geometry but not the attributes: Xrot0 of T1 is still 100.5 although
        // its point lies at 1100.5.
        EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "Xrot0")), stem.x - 1000);
        EXPECT_EQ(OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "dbh")), stem.dbh);
        EXPECT_STREQ(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "species")), stem.species);
        // The geometry belongs to the feature, so it is read before OGR_F_Destroy and not released
        // by itself. The layer and its reference system belong to the package in the same way.
        OGRGeometryH point = OGR_F_GetGeometryRef(feature);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(OGR_G_GetX(point, 0), stem.x);
        EXPECT_EQ(OGR_G_GetY(point, 0), stem.y);
        OGR_F_Destroy(feature);
    }
    GDALClose(package);
    // The cells stay a CSV file in the plot's own coordinates.
    EXPECT_EQ(ReadFile(folder.File("cells.csv")).find("1100.25"), std::string::npos);
}

TEST_F(GisExportTest, RefusesWhatARasterCannotHoldWithTheReason) {
    // Builds a dataset from the given grid text and the fixture's stem file. Each call overwrites
    // g.csv, which is no longer needed once the import has run.
    auto dataset = [this](const char* name, const char* grid) {
        std::ofstream(folder.File("g.csv")) << grid;
        DatasetImport import(folder.File("g.csv"), folder.File("stem.csv"), folder.File(name));
        EXPECT_TRUE(import.Run()) << import.Error();
    };
    // The x values 0.5 and 1.5 lie 1 apart, the y values 0.5 and 2.5 lie 2 apart.
    dataset("oblong.db", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n2,1.5,0.5,1\n3,0.5,2.5,1\n");
    // The x values step by 1 and then by 1.25, so with cells 1 wide the one at 2.75 lies 2.25
    // steps from the first, between two columns.
    dataset("mixed.db", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n2,1.5,0.5,1\n3,2.75,0.5,1\n4,0.5,1.5,1\n");
    dataset("twice.db", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n2,1.5,0.5,1\n3,0.5,0.5,1\n");
    // One cell has no neighbour on either axis from which a spacing could be measured.
    dataset("one.db", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n");
    // The datasets' index tables are built by a first export, so the refusals change nothing.
    for (const char* name : {"oblong.db", "mixed.db", "twice.db", "one.db"}) Run({name, "first.csv"});
    // Each row is a label, the arguments and a part of the expected message. For an ASCII grid the
    // total counts as one band and a tree as one more, so adding --tree T1 makes two and
    // --no-totals alone leaves none.
    ExpectRefusedInOneLine({
        {"oblong cells", {"oblong.db", "out.tif"}, "the cells are not squares: they lie 1 apart in x and 2 apart in y"},
        {"cells of two sizes", {"mixed.db", "out.tif"}, "off the lattice"},
        {"two cells in one place", {"twice.db", "out.asc"}, "two cells lie at (0.5, 0.5)"},
        {"a single cell", {"one.db", "out.tif"}, "cell size cannot be told"},
        {"ASCII grid of two bands", {"plot.db", "out.asc", "--tree", "T1"}, "an ASCII grid holds one band"},
        {"ASCII grid of no band", {"plot.db", "out.asc", "--no-totals"}, "an ASCII grid holds one band"},
        {"unknown system", {"plot.db", "out.tif", "--crs", "EPSG:999999"}, "unknown coordinate reference system"},
        {"not an EPSG code", {"plot.db", "out.tif", "--crs", "UTM32"}, "--crs wants EPSG:N"},
        {"origin not two numbers", {"plot.db", "out.tif", "--origin", "5,"}, "--origin wants E,N"},
        {"placement of CSV alone", {"plot.db", "out.csv", "--origin", "5,6"}, "a CSV file keeps the plot's own"},
        {"GeoTIFF without bands", {"plot.db", "out.tif", "--no-totals"}, "no band to write"},
    });
}

// A grid large enough to be read in two halves at once gives the raster the one reader
// gives: every pixel equals its cell's row of the CSV export.
TEST_F(GisExportTest, LargeGridReadInHalvesMatchesTheCsvCellByCell) {
    GenOptions options;
    options.side = 260;  // 67,600 cells
    options.trees = 3;
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, folder.File("large.db"), error)) << error;
    // Takes the second of the three trees, so that a mix-up with the first tree's column can show.
    const std::string tree = GeneratedTreeNames(options)[1];
    ASSERT_EQ(Run({"large.db", "cells.csv", "--tree", tree}).status, 0);
    ASSERT_EQ(Run({"large.db", "large.tif", "--tree", tree}).status, 0);

    GDALDatasetH raster = GDALOpen(folder.File("large.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(GDALGetRasterXSize(raster), 260);
    ASSERT_EQ(GDALGetRasterYSize(raster), 260);
    std::vector<std::vector<double>> bands(3, std::vector<double>(260 * 260));
    for (int band = 0; band < 3; ++band)
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(raster, band + 1), GF_Read, 0, 0, 260, 260,
                               bands[static_cast<size_t>(band)].data(), 260, 260, GDT_Float64, 0, 0),
                  CE_None);
    // Taken while the raster is still open, because the CSV loop below needs it to turn
    // coordinates back into pixels.
    double transform[6];
    ASSERT_EQ(GDALGetGeoTransform(raster, transform), CE_None);
    GDALClose(raster);

    std::ifstream csv(folder.File("cells.csv"));
    std::string line;
    // Skips the header, which would not scan as six numbers.
    std::getline(csv, line);
    size_t cells = 0;
    while (std::getline(csv, line)) {
        double id, x, y, total, drawing, value;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &id, &x, &y, &total, &drawing, &value), 6);
        // A centre lies half a cell inside its pixel, so half is taken off before rounding. With
        // the small grid's numbers, x = 100.75 gives (100.75 - 100) / 0.5 - 0.5 = 1. For rows both
        // the difference and the height are negative: (50.25 - 51) / -0.5 - 0.5 = 1.
        const long column = std::lround((x - transform[0]) / transform[1] - 0.5);
        const long row = std::lround((y - transform[3]) / transform[5] - 0.5);
        // Has to stop the test before the index below is formed, since a misplaced cell would read
        // outside the bands.
        ASSERT_TRUE(column >= 0 && column < 260 && row >= 0 && row < 260) << line;
        const size_t pixel = static_cast<size_t>(row * 260 + column);
        EXPECT_EQ(bands[0][pixel], total) << line;
        EXPECT_EQ(bands[1][pixel], drawing) << line;
        EXPECT_EQ(bands[2][pixel], value) << line;
        ++cells;
    }
    // Without this count an empty or shortened CSV would pass, as the loop compares just the rows
    // it finds.
    EXPECT_EQ(cells, 260u * 260u);
}
