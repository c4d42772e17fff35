// Export benchmark: a generated plot (1,000 x 1,000 cells, 50 trees by default) exported as
// CSV with totals, as a GeoTIFF and as an ASCII grid, each beside one plain pass over the
// grid (SELECT * FROM grid through the sqlite3 library, every value read) and, when the
// shell is installed, the sqlite3 shell writing the same grid as CSV. Medians of a few
// runs, the plot's index tables already built (the first export's time, which builds them,
// is shown apart). Run by hand:
//   build/bin/bench_export [--side N] [--trees N] [--repeats N] [--dir FOLDER] [--keep]
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gis/GisExport.h"
#include "model/GridExport.h"
#include "tools/gen/Generator.h"

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(int repeats, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) times.push_back(Seconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every value of every row, as a reader that wants them all reads them.
void PlainPass(const std::string& plot) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(plot.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM grid", -1, &rows, nullptr);
    double sum = 0;
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(rows); ++i) sum += sqlite3_column_double(rows, i);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (sum == -1) std::puts("");  // keeps the reads
}

void Export(const std::string& plot, const std::string& out) {
    unlink(out.c_str());
    GridExport exporter(plot, out);
    GisExportRequest request;
    request.output = out;
    std::string error;
    if (!SetGisOutputs(exporter, request, error) || !exporter.Run()) {
        std::fprintf(stderr, "bench_export: %s\n", error.empty() ? exporter.Error().c_str() : error.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    GenOptions options;
    options.side = 1000;
    options.trees = 50;
    int repeats = 3;
    std::string folder = "/tmp";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--side") && i + 1 < argc) options.side = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--trees") && i + 1 < argc) options.trees = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) folder = argv[++i];
        else if (!std::strcmp(argv[i], "--keep")) keep = true;
        else {
            std::fprintf(stderr, "usage: bench_export [--side N] [--trees N] [--repeats N] [--dir FOLDER] [--keep]\n");
            return 1;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string work = folder + "/quillfen-bench-export-" + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    const std::string plot = work + "/plot.db";
    std::string error;
    std::printf("generating %d x %d cells, %d trees...\n", options.side, options.side, options.trees);
    if (!GeneratePlot(options, plot, error)) {
        std::fprintf(stderr, "bench_export: %s\n", error.c_str());
        return 1;
    }
    const double first = Seconds([&] { Export(plot, work + "/first.csv"); });
    std::printf("first CSV export, building the index tables: %.2f s\n\n", first);

    PlainPass(plot);  // the file in the page cache for every run alike
    const double pass = Median(repeats, [&] { PlainPass(plot); });
    std::printf("%-44s %8.2f s  1.00x\n", "one pass: SELECT * FROM grid (sqlite3 library)", pass);
    if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
        const std::string command = "sqlite3 -csv '" + plot + "' 'SELECT * FROM grid' > '" + work + "/shell.csv'";
        const double shell = Median(repeats, [&] {
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_export: the sqlite3 shell failed\n");
        });
        std::printf("%-44s %8.2f s  %.2fx\n", "sqlite3 shell -csv SELECT * FROM grid", shell, shell / pass);
    }
    struct Row {
        const char* what;
        const char* file;
    } rows[] = {{"quillfen-export OUT.csv (with totals)", "out.csv"},
                {"quillfen-export OUT.tif (totals, trees drawing)", "out.tif"},
                {"quillfen-export OUT.asc (totals)", "out.asc"}};
    for (const Row& row : rows) {
        const double time = Median(repeats, [&] { Export(plot, work + "/" + row.file); });
        std::printf("%-44s %8.2f s  %.2fx\n", row.what, time, time / pass);
    }
    if (!keep) {
        const std::string command = "rm -rf '" + work + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_export: could not remove %s\n", work.c_str());
    } else {
        std::printf("kept %s\n", work.c_str());
    }
    return 0;
}
