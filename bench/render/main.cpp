// bench_render: times every plot layer of the render helper at 1200 x 900 pixels, full view
// and a 4x zoomed window, on generated plots (500 x 500 cells x 200 trees, 1000 x 1000 x
// 100), the per-tree layers of one tree (first draw, which builds its index, and later
// draws), shows the query plans of the windowed walks, and compares with matplotlib's
// pcolormesh of the same total-uptake raster. Needs X: run under xvfb-run.
//
//   bench_render [--data DIR] [--quick] [--repeats N] [--no-python]
//
// Plots are generated into DIR (default bench-data) once and reused, index tables included.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/wx.h>
#include <wx/log.h>

#include "bench/common/BenchSupport.h"
#include "data/Dataset.h"
#include "model/GridRaster.h"
#include "model/IndexRaster.h"
#include "model/NeighborGridData.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeGridData.h"
#include "prefs/Preferences.h"
#include "render/CairoPainter.h"
#include "render/MapLayers.h"
#include "render/RenderHelper.h"
#include "tests/common/SqlWalkGrid.h"
#include "tools/gen/Generator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures elapsed wall time, not CPU time, so waiting on the disk or on another thread counts
// too. The result keeps its fraction of a millisecond.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Pairs one bit of the mask given to getbitmap with the name printed for it. The name is also the
// key under which BenchPlot stores the layer's full-view time.
struct PlotLayer {
    unsigned int bit;
    const char* name;
};

// Each entry holds a single bit, so getbitmap draws that layer alone. BenchPlot looks up
// "uptake-blocks" by name for the matplotlib ratio; renaming it only here would make that lookup
// insert and print a zero.
const PlotLayer kLayers[] = {
    {1, "uptake-blocks"},     {2, "count-blocks"},     {512, "uptake-clouds"}, {1024, "count-clouds"},
    {4, "uptake-isolines"},   {8, "count-isolines"},   {16, "stems"},          {64, "crowns"},
    {32, "dbh"},              {128, "labels"},         {256, "scale"},         {2048, "marked-stems"},
};

const int kWidth = 1200, kHeight = 900;

// The plot layers as getbitmap paints them, but with every grid walked through SQL: the
// reference the in-memory rasters are measured against.
void PaintWalkingSql(RenderHelper& helper, unsigned int layers, int width, int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    MapLayerSources sources = helper.LayerSources(layers);
    // Both wrappers take the helper's grids before the two fields are overwritten below. The other
    // sources stay as the helper gave them, so the two ways of drawing differ only in how these
    // grids are walked.
    SqlWalkGrid uptake(sources.uptake), counts(sources.counts);
    sources.uptake = uptake.Of();
    sources.counts = counts.Of();
    MapLayers(sources, painter, width, height).PaintPlotLayers(layers);
}

// Any failure of stat counts as absent, and a directory counts as present.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// SQLite prepares the statement but does not run the query itself; column 3 of each plan row is
// its readable detail. A statement that cannot be prepared prints its error and the benchmark goes
// on.
void PrintPlan(Dataset* dataset, const std::string& sql) {
    std::printf("    plan of: %s\n", sql.c_str());
    Statement plan(*dataset->GetDatabase(), ("EXPLAIN QUERY PLAN " + sql).c_str());
    if (!plan.Ok()) {
        std::printf("      (cannot explain: %s)\n", plan.ErrorMessage());
        return;
    }
    while (plan.Step()) std::printf("      %s\n", plan.ColumnText(3));
}

// The total-uptake raster of a plot as float32 rows for the matplotlib comparison, read
// from the stored uptake index (cells on a regular grid from the origin).
bool WriteRaster(Dataset* dataset, const char* table, int side, double cell, const std::string& path) {
    // Rows lie one after another, so with side 1000 the cell at row 2, column 5 is element 2005. A
    // cell missing from the table stays 0. The cast comes before the multiplication so that the
    // product is computed as size_t, not int.
    std::vector<float> raster(static_cast<size_t>(side) * side, 0.0f);
    std::string sql = std::string("SELECT x_coord, y_coord, count FROM ") + table;
    Statement cells(*dataset->GetDatabase(), sql.c_str());
    if (!cells.Ok()) return false;
    double xmin = 1e300, ymin = 1e300;
    {
        // The smallest coordinates become column 0 and row 0, so the cells need not start at 0, 0.
        Statement bounds(*dataset->GetDatabase(), (std::string("SELECT min(x_coord), min(y_coord) FROM ") + table).c_str());
        if (bounds.Ok() && bounds.Step()) xmin = bounds.ColumnDouble(0), ymin = bounds.ColumnDouble(1);
    }
    while (cells.Step()) {
        // Rounding absorbs small errors in stored coordinates: an offset of 12.9999 with cell 1
        // gives column 13, where truncation would give 12 and overwrite its neighbour.
        const long column = std::lround((cells.ColumnDouble(0) - xmin) / cell);
        const long row = std::lround((cells.ColumnDouble(1) - ymin) / cell);
        // A cell that falls outside the square is dropped; without this test it would be written
        // past the vector or into another row.
        if (column >= 0 && column < side && row >= 0 && row < side)
            raster[static_cast<size_t>(row) * side + column] = static_cast<float>(cells.ColumnDouble(2));
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // The result is kept until after fclose so that the file is closed even after a short write.
    // fclose is checked as well, because buffered data may fail only when it is flushed.
    const bool written = std::fwrite(raster.data(), sizeof(float), raster.size(), out) == raster.size();
    return std::fclose(out) == 0 && written;
}

// Runs the script through a pipe and takes the time from its first line of the form "pcolormesh_ms
// 123.4". Returns -1 if the pipe cannot be opened or no such line comes; the caller prints ratios
// only for a positive time.
double RunPcolormesh(const std::string& raster, int side, const std::string& png, int repeats) {
    // Debian's interpreter: it has python3-matplotlib and python3-numpy.
    const char* python = FileExists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ";
    // The raster file is bare floats without a header, so its side is passed twice, once for each
    // dimension.
    std::string command = std::string(python) + QF_PCOLORMESH_SCRIPT + " '" + raster + "' " + std::to_string(side) +
                          " " + std::to_string(side) + " '" + png + "' " + std::to_string(repeats);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "pcolormesh_ms %lf", &ms) == 1) break;
    pclose(pipe);
    return ms;
}

// Gives 0 when the query fails, for example because the table does not exist yet. BenchPlot uses
// the count both to pick a tree and to show how many tables its draws added.
int CountIndexes(Dataset* dataset) {
    Statement count(*dataset->GetDatabase(), "SELECT count(*) FROM _db_indexes");
    return count.Ok() && count.Step() ? static_cast<int>(count.ColumnInt(0)) : 0;
}

// side is the number of cells along one edge, so 500 means 250,000 cells.
struct PlotSize {
    int side;
    int trees;
};

// The steps build on each other: the plot file, its whole-plot indexes, the helper that opens it,
// then the timings. A plot that cannot be generated or loaded ends only this call, and main goes
// on to the next size.
void BenchPlot(const PlotSize& plot, const std::string& dataDir, int repeats, bool python) {
    const std::string path = dataDir + "/plot-" + std::to_string(plot.side) + "x" + std::to_string(plot.trees) + ".db";
    std::printf("\n== plot %d x %d cells, %d trees (%s)\n", plot.side, plot.side, plot.trees, path.c_str());
    // A file with this name is reused as it is. Only side and trees are in the name, so a change
    // to the generator or its other options needs the old files deleted to take effect.
    if (!FileExists(path)) {
        GenOptions options;
        options.side = plot.side;
        options.trees = plot.trees;
        std::string error;
        Clock::time_point start = Clock::now();
        if (!GeneratePlot(options, path, error)) {
            std::printf("  cannot generate: %s\n", error.c_str());
            return;
        }
        std::printf("  generated in %.0f ms\n", MillisecondsSince(start));
    }
    {
        // The whole-plot indexes are built (first run) or found before anything is timed,
        // so that their build time is reported on its own line.
        Clock::time_point start = Clock::now();
        Dataset dataset(path.c_str());
        {
            // Constructing the two grids is the whole work here; they are not used afterwards. The
            // inner block destroys them and the query before the database they were given is
            // closed.
            Query source("SELECT * FROM grid");
            UptakeGridData uptake(&dataset, source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
            NeighborGridData neighbours(&dataset, source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
        }
        dataset.GetDatabase()->Close();
        std::printf("  whole-plot indexes built or found in %.0f ms\n", MillisecondsSince(start));
    }
    wxString file = wxString::FromUTF8(path.c_str());
    Clock::time_point start = Clock::now();
    RenderHelper helper(file, ProgressMonitor(0, 0));
    std::printf("  opened by the render helper in %.0f ms (the grids' rasters read included)\n",
                MillisecondsSince(start));
    // Waiting here keeps the reading thread from competing with the layer timings below. Both
    // printed times count from the same start, so this one includes the opening time above.
    if (std::shared_ptr<TreeRowsReadAhead> treeRows = helper.GetTreeRowsReadAhead()) {
        // On a thread of its own after the open; a tree drawn before it ends waits for it.
        treeRows->Wait();
        std::printf("  stems' rows read ahead %.0f ms after the open began (%s)\n", MillisecondsSince(start),
                    treeRows->Completed() ? "whole table" : "given up");
    } else {
        std::printf("  stems' rows not read ahead\n");
    }
    if (!helper.IsLoaded()) {
        std::printf("  not loaded: %s\n", helper.GetLoadError().utf8_str().data());
        return;
    }
    const std::vector<wxString> trees = helper.getTreeNames();
    // Gives the marked-stems layer a stem to draw.
    if (!trees.empty()) helper.MarkStem(trees.front());

    const double xmin = helper.getPlotXmin(), ymin = helper.getPlotYmin();
    const double xmax = helper.getPlotXmax(), ymax = helper.getPlotYMax();
    // These are eighths because they are half-widths of a window a quarter as wide. For a plot
    // from 0 to 1000 the centre is 500 and the half-width 125, so zoom4 spans 375 to 625, a
    // sixteenth of the area.
    const double quarterX = (xmax - xmin) / 8, quarterY = (ymax - ymin) / 8;
    const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
    struct View {
        const char* name;
        double x0, y0, x1, y1;
    } views[] = {{"full", xmin, ymin, xmax, ymax}, {"zoom4", cx - quarterX, cy - quarterY, cx + quarterX, cy + quarterY}};

    // Filled during the full view and read during the zoomed one, so "full" must stay first in
    // views. In the other order the lookup would insert 0 and the ratio would divide by it.
    std::map<std::string, double> fullTimes;
    for (const View& view : views) {
        helper.resizePlotWindow(view.x0, view.y0, view.x1, view.y1);
        std::printf("  %s view (%.1f..%.1f x %.1f..%.1f), %d x %d pixels, median of %d:\n", view.name, view.x0, view.x1,
                    view.y0, view.y1, kWidth, kHeight, repeats);
        for (const PlotLayer& layer : kLayers) {
            const double ms = MedianMilliseconds(repeats, [&] { helper.getbitmap(layer.bit, kWidth, kHeight); });
            if (std::strcmp(view.name, "full") == 0) {
                fullTimes[layer.name] = ms;
                std::printf("    %-16s %9.1f ms\n", layer.name, ms);
            } else {
                std::printf("    %-16s %9.1f ms  (%.2f of full view)\n", layer.name, ms, ms / fullTimes[layer.name]);
            }
        }
    }

    // A pan or zoom redraw of the usual working view: uptake blocks, count isolines, stems and
    // the scale, at the zoomed window and that window panned by a tenth; from memory (the
    // default) and, for comparison in the same run, walking the index tables through SQL.
    {
        // In kLayers these bits are uptake-blocks, count-isolines, stems and scale.
        const unsigned int working = 1 | 8 | 16 | 256;
        const View& zoom = views[1];
        const double step = (zoom.x1 - zoom.x0) / 10;
        for (bool memory : {true, false}) {
            // Both painted onto a cairo image alone, without the screen bitmap getbitmap adds.
            auto draw = [&] {
                if (memory) {
                    CairoPainter painter = CairoPainter::Image(kWidth, kHeight, 1.0);
                    helper.paintLayers(painter, working, kWidth, kHeight);
                } else {
                    PaintWalkingSql(helper, working, kWidth, kHeight);
                }
            };
            helper.resizePlotWindow(zoom.x0, zoom.y0, zoom.x1, zoom.y1);
            const double zoomMs = MedianMilliseconds(repeats, draw);
            int pans = 0;
            // Each repeat moves on by one more step from the original zoom window, so no repeat
            // draws the same window as the one before. With a window of 375 to 625 the step is 25,
            // giving 400 to 650, then 425 to 675. The resize is inside the timed call.
            const double panMs = MedianMilliseconds(repeats, [&] {
                ++pans;
                helper.resizePlotWindow(zoom.x0 + pans * step, zoom.y0 + pans * step, zoom.x1 + pans * step,
                                        zoom.y1 + pans * step);
                draw();
            });
            helper.resizePlotWindow(xmin, ymin, xmax, ymax);
            const double fullMs = MedianMilliseconds(repeats, draw);
            std::printf("  redraw of blocks + count isolines + stems + scale %s: zoom4 %.1f ms, zoom4 panned %.1f ms, "
                        "full view %.1f ms\n",
                        memory ? "from memory" : "through SQL", zoomMs, panMs, fullMs);
        }
        helper.resizePlotWindow(xmin, ymin, xmax, ymax);
    }

    // Query plans of the windowed walks at the zoomed window.
    Dataset* dataset = helper.GetDataset();
    {
        // Built again on the helper's own dataset to learn the name of the index table.
        UptakeGridData grid(dataset, Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
        std::string table = grid.GetIndexTable();
        {
            Clock::time_point reading = Clock::now();
            // A separate read, timed alone, apart from the rasters the helper loaded on opening.
            // Null means the table is not held as a raster; the max below keeps an empty raster
            // from dividing by zero.
            std::unique_ptr<GridRaster> raster = ReadIndexRaster(*dataset, table.c_str(), "x_coord", "y_coord");
            const double readMs = MillisecondsSince(reading);
            if (raster)
                std::printf("  uptake raster read from its table in %.0f ms: %zu cells, %.1f bytes a cell\n", readMs,
                            raster->CellCount(), raster->MemoryBytes() / std::max<double>(1, raster->CellCount()));
            else
                std::printf("  the uptake table is not held as a raster (%.0f ms)\n", readMs);
        }
        const View& zoom = views[1];
        char sql[1024];
        // The three statements differ in shape: inclusive bounds, then strict bounds with a
        // positive count, then a nested window whose outer filter keeps rows where count differs
        // from n, e, s or w.
        std::snprintf(sql, sizeof sql,
                      "SELECT * FROM (%s) WHERE x_coord >= %f AND x_coord <= %f AND y_coord >= %f AND y_coord <= %f",
                      table.c_str(), zoom.x0, zoom.x1, zoom.y0, zoom.y1);
        std::printf("  query plans at the zoomed window:\n");
        PrintPlan(dataset, sql);
        std::snprintf(sql, sizeof sql,
                      "SELECT * FROM (%s) WHERE x_coord > %f AND x_coord < %f AND y_coord > %f AND y_coord < %f AND count > 0",
                      table.c_str(), zoom.x0, zoom.x1, zoom.y0, zoom.y1);
        PrintPlan(dataset, sql);
        std::snprintf(sql, sizeof sql,
                      "SELECT * FROM (SELECT * FROM %s WHERE x_coord >= %f AND x_coord <= %f AND y_coord >= %f AND "
                      "y_coord <= %f) \t\tWHERE count != n OR count != e OR count != s OR count != w",
                      table.c_str(), zoom.x0, zoom.x1, zoom.y0, zoom.y1);
        PrintPlan(dataset, sql);

        if (python) {
            const std::string raster = path + ".raster.f32";
            // The 1.0 is the distance between neighbouring cells. With a spacing of 2 it would
            // fill only every other column and drop the far half.
            if (WriteRaster(dataset, table.c_str(), plot.side, 1.0, raster)) {
                const double ms = RunPcolormesh(raster, plot.side, path + ".pcolormesh.png", repeats);
                std::printf("  matplotlib pcolormesh + savefig of the total-uptake raster: %.1f ms\n", ms);
                if (ms > 0) {
                    double slowest = 0;
                    for (const auto& entry : fullTimes) slowest = std::max(slowest, entry.second);
                    std::string slowestName;
                    // Exact comparison of doubles works here because slowest was copied from one
                    // of these same entries. On a tie the last name in map order is printed.
                    for (const auto& entry : fullTimes)
                        if (entry.second == slowest) slowestName = entry.first;
                    std::printf("  slowest full-view layer (%s) / pcolormesh = %.3f; uptake-blocks / pcolormesh = %.3f\n",
                                slowestName.c_str(), slowest / ms, fullTimes["uptake-blocks"] / ms);
                }
            } else {
                std::printf("  (cannot write the raster for matplotlib)\n");
            }
        }
    }

    // Per-tree layers of one tree: the first draw builds the tree's index table.
    helper.resizePlotWindow(xmin, ymin, xmax, ymax);
    // A tree not drawn by an earlier run, so that its first draw builds its index.
    const int registered = CountIndexes(dataset);
    // Starts at the middle tree and moves on by the number of registered tables, wrapping at the
    // end. With 200 trees and 2 tables it picks entry 102; once that tree's table is registered,
    // the next run picks 103.
    const wxString tree = trees.empty() ? wxString("none") : trees[(trees.size() / 2 + registered) % trees.size()];
    std::printf("  per-tree layers of tree %s, full view:\n", tree.utf8_str().data());
    // getStemBitmap numbers its bits differently from kLayers: here 2 is isolines and 4 is clouds.
    const struct {
        unsigned int bit;
        const char* name;
    } treeLayers[] = {{1, "blocks"}, {4, "clouds"}, {2, "isolines"}};
    // The layers share one tree, so the first draw of blocks carries the cost of building the
    // index. Reordering the array would move that cost to another layer.
    for (const auto& layer : treeLayers) {
        Clock::time_point first = Clock::now();
        helper.getStemBitmap(layer.bit, tree, kWidth, kHeight);
        const double firstMs = MillisecondsSince(first);
        const double laterMs = MedianMilliseconds(repeats, [&] { helper.getStemBitmap(layer.bit, tree, kWidth, kHeight); });
        std::printf("    %-10s first %9.1f ms, later %9.1f ms\n", layer.name, firstMs, laterMs);
    }
    std::printf("    (index tables registered before: %d, after: %d)\n", registered, CountIndexes(dataset));
}

}  // namespace

// An unknown option, or --data or --repeats without a value after it, falls through to the usage
// message and exit code 1. A repeat count that is not a number is raised to 1.
int main(int argc, char** argv) {
    std::string dataDir = "bench-data";
    int repeats = 3;
    bool quick = false, python = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--quick")) quick = true;
        else if (!std::strcmp(argv[i], "--no-python")) python = false;
        else {
            std::fprintf(stderr, "usage: bench_render [--data DIR] [--quick] [--repeats N] [--no-python]\n");
            return 1;
        }
    }
    // The result is ignored because the directory normally exists from an earlier run. Only the
    // last level of the path is created.
    mkdir(dataDir.c_str(), 0755);

    // Set up before any helper is created, and kept until main returns so that it outlives all
    // drawing.
    DrawingToolkit toolkit("bench_render", argv[0]);
    if (!toolkit.Ok()) return 1;

    // The quick sizes get files of their own, such as plot-100x20.db, so they do not disturb the
    // full-size plots.
    std::vector<PlotSize> plots = quick ? std::vector<PlotSize>{{100, 20}, {200, 10}}
                                        : std::vector<PlotSize>{{500, 200}, {1000, 100}};
    for (const PlotSize& plot : plots) BenchPlot(plot, dataDir, repeats, python);

    return 0;
}
