// quillfen-gen: writes a synthetic forest plot (stem and grid tables) for trying the viewer,
// for tests and for benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/common/CommandLine.h"
#include "tools/gen/Generator.h"

int main(int argc, char** argv) {
    CLI::App app("Writes a new synthetic plot of N x N cells and T trees to OUT.db (default\n"
                 "small-set.db). An existing file is never overwritten.",
                 "quillfen-gen");
    GenOptions options;
    // These defaults replace the 20 cells and 10 trees GenOptions starts with. They must be set
    // before the options are added, because parsing changes a bound variable only when its option
    // is given.
    options.side = 100;
    options.trees = 40;
    std::string out = "small-set.db";
    std::string names = "numbers";
    app.add_option("OUT.db", out, "the new dataset file (default small-set.db)");
    app.add_option("--side", options.side, "cells per side (default 100)")->check(CLI::Range(1, 100000));
    // With the three leading grid columns, 1997 trees make 2000 columns, SQLite's default limit
    // for one table.
    app.add_option("--trees", options.trees, "number of trees (default 40)")->check(CLI::Range(0, 1997));
    // Coordinates are written with four decimals: GeneratePlot refuses other widths.
    app.add_option("--cell", options.cell, "cell width in metres, a multiple of 0.0002 (default 1)")
        ->check([](const std::string& text) {
            char* end = nullptr;
            double width = std::strtod(text.c_str(), &end);
            // The end pointer must reach the terminator, so "1m" is refused, and nan fails both
            // comparisons. An empty result string tells CLI11 that the value passed.
            bool ok = !text.empty() && *end == '\0' && width > 0.0 && width < 1e6;
            return ok ? std::string() : "must be a number above 0 and below 1000000";
        });
    app.add_option("--seed", options.seed, "seed of the random values (default 1)");
    app.add_option("--names", names, "tree names: numbers (17) or codes (P017)")
        ->check(CLI::IsMember({"numbers", "codes"}));
    // A negative status means carry on; zero or more is the exit status to return at once.
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;
    options.names = names == "codes" ? GenOptions::Names::Codes : GenOptions::Names::Numbers;

    options.progress = [](long long done, long long total) {
        // The carriage return redraws the same line. Multiplying before the integer division keeps
        // the percentage: 2550 of 10000 cells gives 25. The total cannot be zero here, since
        // --side starts at 1.
        std::fprintf(stderr, "\rwriting cells: %3lld%%", done * 100 / total);
        if (done == total) std::fprintf(stderr, "\n");
    };
    std::string error;
    if (!GeneratePlot(options, out, error)) return ToolFailure(app, error);
    std::printf("wrote %s: %d x %d cells of %g m, %d trees, seed %u\n", out.c_str(),
                options.side, options.side, options.cell, options.trees, options.seed);
    return 0;
}
