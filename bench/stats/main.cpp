// Measures the per-tree statistics (ComputeTreeStats, as quillfen-export --tree-stats and
// the Tree Statistics window run it) against one sqlite3 shell pass that reads every cell
// and sums its tree columns, on a generated plot, warm cache, best of `repeat` runs each.
// The cell-size reads that come before the pass are also timed on their own.
//
// usage: bench_stats [--side N] [--trees N] [--repeat N] [--workdir DIR]
//   default 1000 x 1000 cells, 50 trees; the plot is generated once and kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/GeneratedPlot.h"
#include "data/Database.h"
#include "data/SqlText.h"
#include "model/TreeStats.h"
#include "tools/gen/Generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

int main(int argc, char** argv) {
    GenOptions options;
    options.side = 1000;
    options.trees = 50;
    int repeat = 3;
    std::string workdir = "bench-stats";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) {
            options.side = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--trees") == 0 && i + 1 < argc) {
            options.trees = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
            workdir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_stats [--side N] [--trees N] [--repeat N] [--workdir DIR]\n");
            return 2;
        }
    }
    const std::string plot = CachedPlot(workdir, options);
    if (plot.empty()) return 1;
    std::printf("plot: %d x %d cells, %d trees (%s)\n", options.side, options.side, options.trees, plot.c_str());

    std::string sum;
    for (const std::string& name : GeneratedTreeNames(options))
        sum += (sum.empty() ? "" : " + ") + QuotedIdentifier(name);
    const std::string command = "sqlite3 " + ShellQuoted(plot) + " " +
                                ShellQuoted("SELECT sum(total) FROM (SELECT " + sum + " AS total FROM grid)") +
                                " > /dev/null";
    double shell = 1e30, stats = 1e30, cellSize = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        shell = std::min(shell, Seconds(start));
    }
    for (int i = 0; i < repeat; ++i) {
        Database database(plot.c_str(), Database::Users::OneThreadAtATime);
        Clock::time_point start = Clock::now();
        GridCellSize(database);
        cellSize = std::min(cellSize, Seconds(start));
        std::vector<TreeStatsRow> rows;
        std::string error;
        start = Clock::now();
        if (!ComputeTreeStats(database, nullptr, ProgressMonitor(0, 0), rows, error)) {
            std::fprintf(stderr, "statistics failed: %s\n", error.c_str());
            return 1;
        }
        stats = std::min(stats, Seconds(start));
        database.Close();
    }
    std::printf("                                       wall      ratio\n");
    std::printf("one sqlite3 pass (reference):     %8.3f s\n", shell);
    std::printf("tree statistics, all of it:       %8.3f s  %6.2f x\n", stats, stats / shell);
    std::printf("  of which the cell-size reads:   %8.3f s  %6.2f x\n", cellSize, cellSize / shell);
    return 0;
}
