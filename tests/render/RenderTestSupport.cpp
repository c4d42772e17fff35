#include "RenderTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <wx/dcmemory.h>

TableGrid::TableGrid(Dataset* dataset, const std::string& table, double cellSize, double minimum,
                     double maximum)
    : GridData(0), dataset(dataset), table(table), minimum(minimum), maximum(maximum) {
    gridSize = cellSize;
}

void TableGrid::Begin() {
    ++walks;
    result = dataset->RunQuery(Query("SELECT * FROM (%s) %s", table.c_str(), conditions.GetQuery()));
    hasRow = result.GetStatus() == ResultRows && result.HasMore();
    if (hasRow) row = result.Next();
}

void TableGrid::Next() {
    hasRow = result.HasMore();
    if (hasRow) row = result.Next();
}

void TableGrid::SetConditions(const Query& given) {
    conditions = given;
    conditionLog.push_back(given.GetQuery());
}

void TableGrid::SetConditions() {
    conditions = Query();
    conditionLog.push_back("");
}

ScratchDataset::ScratchDataset() {
    char pattern[] = "/tmp/qf-render-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/set.db";
    dataset.reset(new Dataset(path.c_str()));
}

ScratchDataset::~ScratchDataset() {
    dataset.reset();
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

void ScratchDataset::AddIndexTable(const std::string& table, const std::vector<IndexCell>& cells) {
    Database& database = *dataset->GetDatabase();
    database.RunQueries(Query("CREATE TABLE %s (x_coord double, y_coord double, count double, "
                              "n double, e double, s double, w double)", table.c_str()));
    Transaction transaction(database);
    Statement insert(database, Query("INSERT INTO %s VALUES (?, ?, ?, ?, ?, ?, ?)", table.c_str()).GetQuery());
    for (const IndexCell& cell : cells) {
        const double values[] = {cell.x, cell.y, cell.count, cell.n, cell.e, cell.s, cell.w};
        for (int i = 0; i < 7; ++i) insert.BindDouble(i + 1, values[i]);
        insert.Step();
        insert.Reset();
    }
    transaction.Commit();
    database.RunQueries(Query("CREATE INDEX %s_xy ON %s (x_coord, y_coord)", table.c_str(), table.c_str()));
}

wxBitmap BlackBitmap(int width, int height, int depth) {
    wxBitmap bitmap(width, height, depth);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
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

bool SamePixels(const wxImage& a, const wxImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    return std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}
