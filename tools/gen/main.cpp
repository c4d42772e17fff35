// quillfen-gen: writes a synthetic forest plot (stem and grid tables) for trying the viewer,
// for tests and for benchmarks.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/CommandLine.h"
#include "tools/gen/Generator.h"

namespace {

// The plot being written, removed when the program is interrupted: a large plot takes
// minutes, and a half-written file would stand in the way of the next run.
char partPath[4096];
// Raised only after partPath holds the whole name and lowered once GeneratePlot has returned, so
// the handler neither reads a half-copied path nor removes a finished plot.
volatile sig_atomic_t writing = 0;

// Ends with the status a shell gives a program ended by the signal (130, 143), as the
// other tools do.
void RemovePartAndStop(int signal) {
    // unlink and _exit may both be called inside a signal handler; exit may not, as it would run
    // exit handlers and flush stdio in whatever state the signal found them.
    if (writing) unlink(partPath);
    _exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Writes a new synthetic plot of N x N cells (N x R with --rows) and T trees to OUT.db\n"
                 "(default small-set.db). Up to 1997 trees the uptake is stored as one grid column per\n"
                 "tree (the wide layout), above that as rows of a tree_uptake table (the long layout).\n"
                 "The same seed gives the same stems and values in both layouts. An existing file is\n"
                 "never overwritten.",
                 "quillfen-gen");
    GenOptions options;
    // These two replace the struct's own defaults of 20 and 10; the help texts below quote them,
    // so both change together.
    options.side = 100;
    options.trees = 40;
    std::string out = "small-set.db";
    std::string names = "numbers";
    std::string layout = "auto";
    app.add_option("OUT.db", out, "the new dataset file (default small-set.db)");
    app.add_option("--side", options.side, "cells per side, or along x with --rows (default 100)")
        ->check(CLI::Range(1, 100000));
    // A typed 0 is refused, so rows stays 0 only when the option is left out, which means a square
    // grid.
    app.add_option("--rows", options.rows, "cells along y (default: as many as --side)")->check(CLI::Range(1, 100000));
    app.add_option("--trees", options.trees, "number of trees, up to 1000000 (default 40)")
        ->check(CLI::Range(0, kMaxGeneratedTrees));
    // Coordinates are written with four decimals: GeneratePlot refuses other widths.
    app.add_option("--cell", options.cell, "cell width in metres, a multiple of 0.0002 (default 1)")
        ->check([](const std::string& text) {
            // The end pointer must reach the terminator, so "1m" is refused, and a NaN fails the
            // comparisons. An empty returned string tells CLI11 that the value is accepted.
            char* end = nullptr;
            double width = std::strtod(text.c_str(), &end);
            bool ok = !text.empty() && *end == '\0' && width > 0.0 && width < 1e6;
            return ok ? std::string() : "must be a number above 0 and below 1000000";
        });
    app.add_option("--seed", options.seed, "seed of the random values (default 1)");
    app.add_option("--names", names, "tree names: numbers (17) or codes (P017)")
        ->check(CLI::IsMember({"numbers", "codes"}));
    // "auto" is just the starting value: it is not among the accepted words, so Automatic results
    // only from leaving the option out.
    app.add_option("--layout", layout,
                   "wide (a grid column per tree, at most 1997 trees) or long (tree_uptake rows); "
                   "default: wide up to 1997 trees, long above")
        ->check(CLI::IsMember({"wide", "long"}));
    // A status of 0 or more ends the program with it; a negative one means carry on.
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;
    options.names = names == "codes" ? GenOptions::Names::Codes : GenOptions::Names::Numbers;
    options.layout = layout == "wide"   ? GenOptions::Layout::Wide
                     : layout == "long" ? GenOptions::Layout::Long
                                        : GenOptions::Layout::Automatic;
    // GeneratePlot has the same limit, but here the message can name the option to change. With
    // --trees 1998 a wide layout stops here, while the automatic one goes long.
    if (options.layout == GenOptions::Layout::Wide && options.trees > kMaxWideTrees)
        return ToolFailure(app, "--layout wide holds at most 1997 trees (SQLite's 2000 columns less id, x and y); "
                                "leave out --layout or give --layout long for more");

    options.progress = [](long long done, long long total) {
        // total is at least 1 because side is, so the division holds; 50 of 200 cells shows 25%.
        std::fprintf(stderr, "\rwriting cells: %3lld%%", done * 100 / total);
        if (done == total) std::fprintf(stderr, "\n");
    };
    std::string error;
    struct stat info;
    // Only a path that does not exist yet is armed for removal: an existing file is the user's,
    // and GeneratePlot will refuse it. The size test leaves room for the terminating null.
    if (out.size() < sizeof partPath && stat(out.c_str(), &info) != 0) {
        std::strcpy(partPath, out.c_str());
        writing = 1;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, RemovePartAndStop);
    }
    const bool written = GeneratePlot(options, out, error);
    // Lowered before the result is looked at, so a signal during the final messages leaves the
    // written plot in place.
    writing = 0;
    if (!written) return ToolFailure(app, error);
    std::printf("wrote %s: %d x %d cells of %g m, %d trees, seed %u%s\n", out.c_str(), options.side,
                options.rows > 0 ? options.rows : options.side, options.cell, options.trees, options.seed,
                GeneratesLongLayout(options) ? ", long layout" : "");
    return 0;
}
