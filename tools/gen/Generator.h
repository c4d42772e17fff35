#ifndef QUILLFEN_TOOLS_GEN_GENERATOR_H
#define QUILLFEN_TOOLS_GEN_GENERATOR_H

#include <functional>
#include <string>
#include <vector>

// Synthetic forest plots for tests, benchmarks and demonstrations. A plot is one SQLite
// file with a "stem" table (one row per tree) and a "grid" table of square cells; the
// uptake follows a zone-of-influence model and is stored either as one grid column per
// tree (wide) or as rows of a "tree_uptake" table (long). The same options always give the
// same file, and the two layouts of one plot hold the same stems and the same values.
struct GenOptions {
    enum class Names { Numbers, Codes };          // tree names like 17, or like P017
    enum class Layout { Automatic, Wide, Long };  // Automatic: wide while the trees fit in grid

    int side = 20;           // cells along x, and along y unless rows is set
    int rows = 0;            // cells along y; 0 for a square grid of side x side
    int trees = 10;          // number of trees
    double cell = 1.0;       // cell size in metres (spacing of cell centres)
    unsigned int seed = 1;   // random seed; same seed, same plot
    Names names = Names::Numbers;
    Layout layout = Layout::Automatic;
    // Called now and then with (cells written, cells in total); may be empty.
    std::function<void(long long done, long long total)> progress;
};

// The most trees a wide grid holds (SQLite's 2000 columns less id, x and y) and the most
// trees a plot may have.
const int kMaxWideTrees = 1997;
const int kMaxGeneratedTrees = 1000000;

// Whether GeneratePlot writes these options in the long layout.
bool GeneratesLongLayout(const GenOptions& options);

// Writes a new plot to path. Refuses to overwrite an existing file. Returns false and
// describes the problem in error when the plot could not be written (a partly written file
// is removed).
bool GeneratePlot(const GenOptions& options, const std::string& path, std::string& error);

// The tree names GeneratePlot gives for these options, in stem order (and grid column
// order in the wide layout).
std::vector<std::string> GeneratedTreeNames(const GenOptions& options);

#endif
