#ifndef QUILLFEN_BENCH_COMMON_GENERATEDPLOT_H
#define QUILLFEN_BENCH_COMMON_GENERATEDPLOT_H

// What the benchmarks of a generated plot share: the plot, made once per size in the work
// folder and reused by later runs, and the SQL sum of its tree columns for the reference pass.

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/Database.h"
#include "tools/gen/Generator.h"

// The plot of these options in workdir, generated when it is not there yet; "" (with the
// reason on stderr) when it cannot be made.
inline std::string CachedPlot(const std::string& workdir, const GenOptions& options) {
    std::filesystem::create_directories(workdir);
    const std::string plot =
        workdir + "/plot-" + std::to_string(options.side) + "-" + std::to_string(options.trees) + ".db";
    if (!std::filesystem::exists(plot)) {
        std::printf("generating %s ...\n", plot.c_str());
        std::fflush(stdout);
        std::string error;
        if (!GeneratePlot(options, plot, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return "";
        }
    }
    return plot;
}

// "\"1\" + \"2\" + ...": every tree column of the grid, for a pass that reads them all.
inline std::string SumOfTreeColumns(const std::string& path) {
    Database database(path.c_str());
    Statement columns(database, "SELECT * FROM grid LIMIT 1");
    std::string sum;
    for (int i = 3; i < columns.ColumnCount(); ++i) {
        if (!sum.empty()) sum += " + ";
        sum += std::string("\"") + columns.ColumnName(i) + "\"";
    }
    database.Close();
    return sum.empty() ? "0" : sum;
}

#endif
