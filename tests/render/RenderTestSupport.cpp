/*
 * Builds the small databases that the render tests draw from and reads the resulting pictures back
 * pixel by pixel. Data comes either from a scratch dataset with hand-made index tables, walked by
 * a grid that records how it was queried, or from a complete small plot written straight to a
 * file. Pictures are turned into wxImage before they are examined, since the checks work on RGB
 * bytes and the mask. The expected numbers in the tests depend on the exact values and column
 * order written here, so a change to the plot data has to be carried over to them.
 */
#include "RenderTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <cairo.h>

#include "render/BlockGridDataRenderer.h"
#include "render/LegendPicture.h"
#include "tests/common/Colours.h"
#include "tests/common/InsertRow.h"

// The base class gets 0 for its dataset; the walk uses this class's own pointer, which it does not
// own, so the dataset must outlive the grid. Minimum and maximum are stored as given and never
// worked out from the rows.
TableGrid::TableGrid(Dataset* dataset, const std::string& table, double cellSize, double minimum,
                     double maximum)
    : GridData(0), dataset(dataset), table(table), minimum(minimum), maximum(maximum) {
    gridSize = cellSize;
}

void TableGrid::Begin() {
    ++walks;
    // The table is wrapped as a subquery so that the current condition clause can simply be
    // appended; with no conditions the whole table is read.
    result = dataset->RunQuery(Query("SELECT * FROM (%s) %s", table.c_str(), conditions.GetQuery()));
    // The walk stays one row ahead: hasRow says whether row holds a cell not yet passed. A failed
    // or empty query leaves it false, so a loop over the grid ends at once.
    hasRow = result.GetStatus() == ResultRows && result.HasMore();
    if (hasRow) row = result.Next();
}

void TableGrid::Next() {
    // Asked before fetching, because after the last row there is nothing left to take. The row
    // then keeps its old values, so they count only while HasMore is true.
    hasRow = result.HasMore();
    if (hasRow) row = result.Next();
}

void TableGrid::SetConditions(const Query& given) {
    // Takes effect at the next Begin; a walk already running keeps its result.
    conditions = given;
    conditionLog.push_back(given.GetQuery());
}

void TableGrid::SetConditions() {
    conditions = Query();
    conditionLog.push_back("");
}

ScratchDataset::ScratchDataset() {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/qf-render-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/set.db";
    dataset.reset(new Dataset(path.c_str()));
}

ScratchDataset::~ScratchDataset() {
    // The order matters: the dataset is released before its file is deleted, and rmdir removes
    // only an empty folder, so the file has to go first.
    dataset.reset();
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

void ScratchDataset::AddIndexTable(const std::string& table, const std::vector<IndexCell>& cells) {
    Database& database = *dataset->GetDatabase();
    // The table name goes into the SQL without quotes, so it must be a plain identifier.
    database.RunQueries(Query("CREATE TABLE %s (x_coord double, y_coord double, count double, "
                              "n double, e double, s double, w double)", table.c_str()));
    // One transaction around all the inserts spares SQLite a commit for each row.
    Transaction transaction(database);
    Statement insert(database, Query("INSERT INTO %s VALUES (?, ?, ?, ?, ?, ?, ?)", table.c_str()).GetQuery());
    for (const IndexCell& cell : cells) {
        InsertRow(insert, cell.x, cell.y, cell.count, cell.n, cell.e, cell.s, cell.w);
    }
    transaction.Commit();
    database.RunQueries(Query("CREATE INDEX %s_xy ON %s (x_coord, y_coord)", table.c_str(), table.c_str()));
}

wxImage Pixels(const wxBitmap& bitmap) {
    return bitmap.ConvertToImage();
}

bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

bool IsBlack(const wxImage& image, int x, int y) {
    return IsColour(image, x, y, 0, 0, 0);
}

int CountNonBlack(const wxImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) count += !IsBlack(image, x, y);
    return count;
}

// The sizes must match first, because the byte count is taken from the first image alone. wxImage
// stores three bytes per pixel, and the mask is not compared.
bool SamePixels(const wxImage& a, const wxImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    return std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// The quote would end a string literal and the trailing dashes would comment out the rest, so
// pasting this name into SQL would drop the stem table.
const char* const kDropName = "x'); DROP TABLE stem; --";

namespace {

// Doubles each double quote, as SQL requires inside a quoted identifier: a"b becomes "a""b".
// Single quotes and back-quotes stay as they are.
std::string QuotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

}  // namespace

void WriteSmallPlot(const std::string& path) {
    Database database(path.c_str());
    const std::vector<std::string> trees = {"1", "2", "it's", kDropName, "b`q", "7"};
    std::string create = "CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double";
    for (const std::string& tree : trees) create += ", " + QuotedName(tree) + " double";
    database.RunQueries((create + ")").c_str());
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, "INSERT INTO grid VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int id = 1;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = i * 10, y = j * 10;
            // One value per tree, in the same order as the list above. Cell (0, 0) gets 1, 0, 0,
            // 2, 0, 1, a total of 4 from three trees.
            const double values[] = {1 + x / 10, (x == 40 && y == 40) ? 6.0 : 0.0, (x == 20 && y == 20) ? 4.0 : 0.0,
                                     (y == 0 && x <= 10) ? 2.0 : 0.0, (x == 30 && y == 30) ? 3.0 : 0.0,
                                     (x == 0 && y == 0) ? 1.0 : 0.0};
            cell.BindInt(1, id++);
            cell.BindDouble(2, x);
            cell.BindDouble(3, y);
            // Parameters count from 1 and the first three are the id and the coordinates, so the
            // trees fill 4 to 9.
            for (int k = 0; k < 6; ++k) cell.BindDouble(4 + k, values[k]);
            cell.Step();
            // A statement that has been stepped must be reset before SQLite accepts new values for
            // it.
            cell.Reset();
        }
    Statement stem(database, "INSERT INTO stem VALUES (?, ?, ?, ?, ?)");
    struct StemRow {
        const char* name;
        double x, y, crown, dbh;
    } stems[] = {{"1", 5, 5, 3, 1}, {"2", 35, 35, 2.9, 0.5}, {"it's", 20, 20, 2, 2},
                 {kDropName, 0, 40, 1, 1}, {"b`q", 40, 0, 1, 1}};
    for (const StemRow& row : stems) InsertRow(stem, row.name, row.x, row.y, row.crown, row.dbh);
    transaction.Commit();
    database.Close();
}

int CountRows(const std::string& path, const char* table) {
    Database database(path.c_str());
    // Stays -1 when the query cannot be prepared or gives no row, which sets a missing table apart
    // from an empty one.
    int rows = -1;
    {
        // The inner block ends the statement before the database is closed.
        Statement count(database, (std::string("SELECT count(*) FROM ") + QuotedName(table)).c_str());
        if (count.Ok() && count.Step()) rows = static_cast<int>(count.ColumnInt(0));
    }
    database.Close();
    return rows;
}

bool FullyTransparent(const wxBitmap& bitmap) {
    wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!image.IsTransparent(x, y)) return false;
    return true;
}

wxImage PaintedImage(CairoPainter& painter) {
    if (!painter.Ok()) return wxImage();
    // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
    cairo_surface_flush(painter.Surface());
    return ImageOfSurface(painter.Surface());
}

wxImage RenderBlocks(TableGrid& grid, Dataset* dataset, double xmin, double ymin, double xmax, double ymax,
                     int width, int height) {
    BlockGridDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
    // Colours and dataset must be set before Painted, which renders at once.
    for (const wxColour& colour : kFixedRamp) renderer.addColor(colour);
    renderer.setDataset(dataset);
    return Painted(renderer, &grid, width, height);
}
