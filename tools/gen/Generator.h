#ifndef QUILLFEN_TOOLS_GEN_GENERATOR_H
#define QUILLFEN_TOOLS_GEN_GENERATOR_H

#include <functional>
#include <string>
#include <vector>

// Synthetic forest plots for tests, benchmarks and demonstrations. A plot is one SQLite
// file with a "stem" table (one row per tree) and a "grid" table of square cells whose tree
// columns hold a zone-of-influence uptake model. The same options always give the same file.
struct GenOptions {
    enum class Names { Numbers, Codes };  // tree names like 17, or like P017

    int side = 20;           // cells per side of the square grid
    int trees = 10;          // number of trees (grid columns after the first three)
    double cell = 1.0;       // cell size in metres (spacing of cell centres)
    unsigned int seed = 1;   // random seed; same seed, same plot
    Names names = Names::Numbers;
    // Called now and then with (cells written, cells in total); may be empty.
    std::function<void(long long done, long long total)> progress;
};

// Writes a new plot to path. Refuses to overwrite an existing file. Returns false and
// describes the problem in error when the plot could not be written (a partly written file
// is removed).
bool GeneratePlot(const GenOptions& options, const std::string& path, std::string& error);

// The tree names GeneratePlot gives for these options, in grid column order.
std::vector<std::string> GeneratedTreeNames(const GenOptions& options);

#endif
