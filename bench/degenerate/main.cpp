// bench_degenerate: times the grid layers of the render helper on plots whose extents are
// degenerate, so that every block covers the whole bitmap: all 2,500 cells at the same
// coordinates, cells a hair apart against a far-off stem (a cell size tiny against the
// extent), and the same cells with the window zoomed onto them. Needs X: run under xvfb-run.
//
//   bench_degenerate [--data DIR] [--repeats N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/log.h>
#include <wx/wx.h>

#include "bench/common/BenchSupport.h"
#include "data/Database.h"
#include "prefs/Preferences.h"
#include "render/RenderHelper.h"

namespace {

// side x side cells, the cell at (i, j) placed at (i * spacing, j * spacing), 5 trees.
void WritePlot(const std::string& path, int side, double spacing, double stemX) {
    std::remove(path.c_str());
    Database database(path.c_str());
    database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, "
                        "a double, b double, c double, d double, e double);"
                        "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, dbh double)");
    {
        Transaction transaction(database);
        Statement insert(database, "INSERT INTO grid VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        int id = 1;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                insert.BindInt(1, id);
                insert.BindDouble(2, i * spacing);
                insert.BindDouble(3, j * spacing);
                for (int t = 0; t < 5; ++t) insert.BindDouble(4 + t, (id * (t + 3)) % 17);
                insert.Step();
                insert.Reset();
                ++id;
            }
        Statement stem(database, "INSERT INTO stem VALUES ('a', ?, ?, 1)");
        stem.BindDouble(1, stemX);
        stem.BindDouble(2, stemX);
        stem.Step();
        transaction.Commit();
    }
    database.Close();
}

struct Plot {
    const char* name;
    double spacing, stemX;
    bool zoomOnCells;
};

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = "bench-data";
    int repeats = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_degenerate [--data DIR] [--repeats N]\n");
            return 1;
        }
    }
    mkdir(dataDir.c_str(), 0755);

    DrawingToolkit toolkit("bench_degenerate", argv[0]);
    if (!toolkit.Ok()) return 1;

    const Plot plots[] = {
        {"all 2,500 cells at (0, 0)", 0.0, 0.0, false},
        {"cells 1e-6 apart, a stem 1000 away", 1e-6, 1000.0, false},
        {"cells 1e-6 apart, zoomed onto them", 1e-6, 0.0, true},
    };
    const struct {
        unsigned int bit;
        const char* name;
    } layers[] = {{1, "uptake-blocks"}, {2, "count-blocks"}, {512, "uptake-clouds"},
                  {4, "uptake-isolines"}, {256, "scale"}};
    const int sizes[][2] = {{1200, 900}, {2000, 2000}};
    for (const Plot& plot : plots) {
        const std::string path = dataDir + "/degenerate-" + std::to_string(&plot - plots) + ".db";
        WritePlot(path, 50, plot.spacing, plot.stemX);
        wxString file = wxString::FromUTF8(path.c_str());
        RenderHelper helper(file, ProgressMonitor(0, 0));
        if (!helper.IsLoaded()) {
            std::fprintf(stderr, "bench_degenerate: %s did not load\n", path.c_str());
            return 1;
        }
        if (plot.zoomOnCells) helper.resizePlotWindow(0, 0, 2e-6, 2e-6);
        std::printf("%s:\n", plot.name);
        for (const auto& size : sizes)
            for (const auto& layer : layers) {
                const double ms = MedianMilliseconds(repeats, [&] { helper.getbitmap(layer.bit, size[0], size[1]); });
                std::printf("  %-16s %4d x %-4d %9.1f ms\n", layer.name, size[0], size[1], ms);
            }
    }

    return 0;
}
