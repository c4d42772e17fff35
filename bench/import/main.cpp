// Import benchmark: a generated grid CSV (250,000 cells x 200 trees by default) imported
// by quillfen's importer and by the sqlite3 shell's own .import into an empty table.
// Prints both wall times and their ratio. With --long, a plot of quillfen-gen in the long
// layout (1000 x 500 cells, 100,000 trees by default) is generated (timed), written out as
// a long grid CSV and imported the same two ways. Run by hand:
//   build/bin/bench_import [--rows N] [--trees N] [--dir FOLDER] [--keep]
//   build/bin/bench_import --long [--side N] [--height N] [--trees N] [--dir FOLDER] [--keep]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data/DatasetImport.h"
#include "data/Database.h"
#include "data/DecimalText.h"
#include "tools/gen/Generator.h"

namespace {

// Elapsed seconds on the steady clock, so a change of the system time during a run can't distort a
// measurement.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes the wide layout: one line per cell and one column per tree, T1 to T<trees>, the same
// names WriteStem gives its stems. The process exits with status 1 if the file can't be opened, so
// the caller gets no result to check.
void WriteGrid(const std::string& path, long rows, int trees) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) {
        perror(path.c_str());
        exit(1);
    }
    // The 1 MiB buffer has to be set before the first output to the stream. It keeps the many
    // small writes below from each costing a system call.
    setvbuf(file, nullptr, _IOFBF, 1 << 20);
    fputs("gridcell_id,x_coord,y_coord", file);
    for (int tree = 1; tree <= trees; ++tree) fprintf(file, ",T%d", tree);
    fputc('\n', file);
    // The fixed seed makes the file repeatable for the same rows and trees. The choice of zero or
    // not and the value itself draw from this one generator, so an added or reordered draw changes
    // all later values.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> uptake(0.0, 2.0);
    // Cells run along x in lines of 500, with coordinates at the cell centres. Cell index 1234
    // gets id 1235, x 234 + 0.5 = 234.5 and y 2 + 0.5 = 2.5.
    const long side = 500;
    for (long cell = 0; cell < rows; ++cell) {
        fprintf(file, "%ld,%.1f,%.1f", cell + 1, (cell % side) + 0.5, (cell / side) + 0.5);
        // About one value in four is non-zero, so with 200 trees a line holds around 50 uptakes
        // and 150 plain zeros.
        for (int tree = 0; tree < trees; ++tree) {
            // Most trees draw nothing from most cells.
            if (random() % 4 == 0)
                fprintf(file, ",%.6f", uptake(random));
            else
                fputs(",0", file);
        }
        fputc('\n', file);
    }
    fclose(file);
}

void WriteStem(const std::string& path, int trees) {
    FILE* file = fopen(path.c_str(), "w");
    fputs("Tree,Xrot0,Yrot0,Crown_d_m,dbh\n", file);
    // Values are derived from the tree number alone. Tree 7 becomes T7,7.5,3.5,5.0,27: 7 % 500, 7
    // / 2 rounded down, 3 + 7 % 5 and 20 + 7 % 30.
    for (int tree = 1; tree <= trees; ++tree) fprintf(file, "T%d,%d.5,%d.5,%d.0,%d\n", tree, tree % 500, tree / 2, 3 + tree % 5, 20 + tree % 30);
    fclose(file);
}

// The plot's rows as a long grid CSV and its stems as a stem CSV, numbers exactly.
bool WriteLongFiles(const std::string& plot, const std::string& grid, const std::string& stem) {
    Database database(plot.c_str());
    FILE* out = fopen(grid.c_str(), "w");
    if (!out) return false;
    setvbuf(out, nullptr, _IOFBF, 1 << 20);
    fputs("gridcell_id,x_coord,y_coord,Tree,uptake\n", out);
    {
        // The generator numbers its cells by rowid.
        Statement rows(database, "SELECT u.gridcell_id, g.x_coord, g.y_coord, u.Tree, u.uptake FROM tree_uptake u "
                                 "JOIN grid g ON g.rowid = u.gridcell_id ORDER BY u.rowid");
        // Rows are streamed one at a time in the order they are stored, so memory use doesn't grow
        // with the plot.
        while (rows.Step())
            fprintf(out, "%lld,%s,%s,%s,%s\n", static_cast<long long>(rows.ColumnInt(0)),
                    FormatDecimal(rows.ColumnDouble(1)).c_str(), FormatDecimal(rows.ColumnDouble(2)).c_str(),
                    rows.ColumnText(3), FormatDecimal(rows.ColumnDouble(4)).c_str());
    }
    fclose(out);
    out = fopen(stem.c_str(), "w");
    if (!out) return false;
    fputs("Tree,Xrot0,Yrot0,dbh\n", out);
    {
        Statement stems(database, "SELECT Tree, Xrot0, Yrot0, dbh FROM stem ORDER BY rowid");
        while (stems.Step())
            fprintf(out, "%s,%s,%s,%s\n", stems.ColumnText(0), FormatDecimal(stems.ColumnDouble(1)).c_str(),
                    FormatDecimal(stems.ColumnDouble(2)).c_str(), FormatDecimal(stems.ColumnDouble(3)).c_str());
    }
    fclose(out);
    // Both statements live in inner blocks, so they are destroyed before the connection closes.
    database.Close();
    return true;
}

// Rows and their uptakes' sum, to see that the import holds what was generated.
std::string Summary(const std::string& path) {
    Database database(path.c_str());
    std::string summary;
    {
        // total() gives 0.0 for an empty table where sum() would give NULL, so the text always has
        // a number to format.
        Statement sums(database, "SELECT count(*), total(uptake) FROM tree_uptake");
        if (sums.Step())
            summary = std::to_string(sums.ColumnInt(0)) + " rows, total " + FormatDecimal(sums.ColumnDouble(1));
    }
    database.Close();
    return summary;
}

}  // namespace

// Exit status: 0 when the import keeps within the limit, 1 for wrong usage or a failed step, 2
// when it is slower than the limit.
int main(int argc, char** argv) {
    long rows = 250000;
    int trees = 200;
    bool longLayout = false;
    int side = 1000, height = 500;
    // Tells a given --trees from the default of 200, because the long layout has a default of its
    // own, 100000.
    bool treesGiven = false;
    std::string folder = "/tmp";
    bool keep = false;
    // An option that lacks its value fails the i + 1 < argc test and ends in the usage message.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--rows") && i + 1 < argc) rows = atol(argv[++i]);
        else if (!strcmp(argv[i], "--trees") && i + 1 < argc) {
            trees = atoi(argv[++i]);
            treesGiven = true;
        }
        else if (!strcmp(argv[i], "--dir") && i + 1 < argc) folder = argv[++i];
        else if (!strcmp(argv[i], "--keep")) keep = true;
        else if (!strcmp(argv[i], "--long")) longLayout = true;
        else if (!strcmp(argv[i], "--side") && i + 1 < argc) side = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--height") && i + 1 < argc) height = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: bench_import [--rows N] [--trees N] [--dir FOLDER] [--keep]\n"
                            "       bench_import --long [--side N] [--height N] [--trees N] [--dir FOLDER] [--keep]\n");
            return 1;
        }
    }
    // Checked before any file is generated, so a missing shell is reported at once.
    if (system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        fprintf(stderr, "bench_import: the sqlite3 shell is needed for the comparison (apt-get install sqlite3)\n");
        return 1;
    }

    // The process id keeps the files of simultaneous runs apart.
    std::string work = folder + "/quillfen-bench-import-" + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    std::string grid = work + "/grid.csv", stem = work + "/stem.csv";
    std::string ours = work + "/ours.db", shell = work + "/shell.db";

    auto start = std::chrono::steady_clock::now();
    const std::string plot = work + "/plot.db";
    if (longLayout) {
        GenOptions options;
        // Here --side and --height set the cell counts; --rows applies to the wide layout only.
        options.side = side;
        options.rows = height;
        options.trees = treesGiven ? trees : 100000;
        options.layout = GenOptions::Layout::Long;
        std::string error;
        if (!GeneratePlot(options, plot, error)) {
            fprintf(stderr, "bench_import: %s\n", error.c_str());
            return 1;
        }
        printf("quillfen-gen --side %d --rows %d --trees %d --layout long: %s in %.2f s\n", side, height,
               options.trees, Summary(plot).c_str(), Seconds(start));
        fflush(stdout);
        // Restarted so that the time printed for the CSV leaves out the generation and its
        // summary.
        start = std::chrono::steady_clock::now();
        if (!WriteLongFiles(plot, grid, stem)) {
            fprintf(stderr, "bench_import: cannot write %s\n", grid.c_str());
            return 1;
        }
    } else {
        WriteGrid(grid, rows, trees);
        WriteStem(stem, trees);
    }
    struct stat info;
    stat(grid.c_str(), &info);
    if (longLayout)
        printf("wrote its long grid CSV: %.1f MB in %.1f s\n", info.st_size / 1e6, Seconds(start));
    else
        printf("generated %ld rows x %d trees: %.1f MB in %.1f s\n", rows, trees, info.st_size / 1e6, Seconds(start));
    fflush(stdout);

    // Read the file once so that neither run pays for the first read from disk.
    std::string warm = "cat '" + grid + "' > /dev/null";
    if (system(warm.c_str()) != 0) return 1;

    start = std::chrono::steady_clock::now();
    // The -cmd option switches to CSV mode before .import runs. As the new database has no grid
    // table, the shell creates one with column names from the header line.
    std::string command = "sqlite3 '" + shell + "' -cmd '.mode csv' '.import " + grid + " grid'";
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "bench_import: the sqlite3 shell failed\n");
        return 1;
    }
    double shellSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    // This timing covers the stem CSV as well as the grid, while the shell imports the grid alone.
    DatasetImport import(grid, stem, ours);
    if (!import.Run()) {
        fprintf(stderr, "bench_import: %s\n", import.Error().c_str());
        return 1;
    }
    double ourSeconds = Seconds(start);

    // The two summaries are printed for comparison by eye; a difference doesn't affect the exit
    // status.
    if (longLayout) printf("imported: %s (generated: %s)\n", Summary(ours).c_str(), Summary(plot).c_str());
    printf("sqlite3 shell .import : %8.2f s\n", shellSeconds);
    printf("quillfen-import       : %8.2f s\n", ourSeconds);
    printf("ratio (ours / shell)  : %8.2f (limit 3.00)\n", ourSeconds / shellSeconds);

    if (!keep) {
        std::string cleanup = "rm -rf '" + work + "'";
        if (system(cleanup.c_str()) != 0) fprintf(stderr, "bench_import: could not remove %s\n", work.c_str());
    } else {
        printf("files kept in %s\n", work.c_str());
    }
    // With a shell time of 10 s, 30 s still returns 0 and 31 s returns 2.
    return ourSeconds <= 3.0 * shellSeconds ? 0 : 2;
}
