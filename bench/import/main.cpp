// Import benchmark: a generated grid CSV (250,000 cells x 200 trees by default) imported
// by quillfen's importer and by the sqlite3 shell's own .import into an empty table.
// Prints both wall times and their ratio. Run by hand:
//   build/bin/bench_import [--rows N] [--trees N] [--dir FOLDER] [--keep]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data/DatasetImport.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each cell goes out as one line, in cell order. The random generator has a fixed seed, so the
// same rows and trees give the same values on each run. A file that cannot be opened ends the
// whole program with status 1.
void WriteGrid(const std::string& path, long rows, int trees) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) {
        perror(path.c_str());
        exit(1);
    }
    // The large buffer has to be set before anything is written to the stream, and it spares a
    // system call for every few values.
    setvbuf(file, nullptr, _IOFBF, 1 << 20);
    fputs("gridcell_id,x_coord,y_coord", file);
    for (int tree = 1; tree <= trees; ++tree) fprintf(file, ",T%d", tree);
    fputc('\n', file);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> uptake(0.0, 2.0);
    const long side = 500;
    for (long cell = 0; cell < rows; ++cell) {
        // The id counts from 1 while the position comes from the zero-based cell number: cell 0
        // gives "1,0.5,0.5" and cell 501 gives "502,1.5,1.5". A row of cells is 500 wide whatever
        // the row count, so more rows only extend y.
        fprintf(file, "%ld,%.1f,%.1f", cell + 1, (cell % side) + 0.5, (cell / side) + 0.5);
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

// The names T1, T2 and so on have to match the tree columns that WriteGrid puts in its header. The
// other values follow from the tree number alone: tree 7 gives "T7,7.5,3.5,5.0,27", where 7 / 2 is
// an integer division.
void WriteStem(const std::string& path, int trees) {
    FILE* file = fopen(path.c_str(), "w");
    fputs("Tree,Xrot0,Yrot0,Crown_d_m,dbh\n", file);
    for (int tree = 1; tree <= trees; ++tree) fprintf(file, "T%d,%d.5,%d.5,%d.0,%d\n", tree, tree % 500, tree / 2, 3 + tree % 5, 20 + tree % 30);
    fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 250000;
    int trees = 200;
    std::string folder = "/tmp";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--rows") && i + 1 < argc) rows = atol(argv[++i]);
        else if (!strcmp(argv[i], "--trees") && i + 1 < argc) trees = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--dir") && i + 1 < argc) folder = argv[++i];
        else if (!strcmp(argv[i], "--keep")) keep = true;
        else {
            fprintf(stderr, "usage: bench_import [--rows N] [--trees N] [--dir FOLDER] [--keep]\n");
            return 1;
        }
    }
    // Tested before the grid is generated, so that a missing shell is reported at once.
    if (system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        fprintf(stderr, "bench_import: the sqlite3 shell is needed for the comparison (apt-get install sqlite3)\n");
        return 1;
    }

    // The process id keeps the folders of simultaneous runs apart.
    std::string work = folder + "/quillfen-bench-import-" + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    std::string grid = work + "/grid.csv", stem = work + "/stem.csv";
    std::string ours = work + "/ours.db", shell = work + "/shell.db";

    auto start = std::chrono::steady_clock::now();
    WriteGrid(grid, rows, trees);
    WriteStem(stem, trees);
    struct stat info;
    stat(grid.c_str(), &info);
    printf("generated %ld rows x %d trees: %.1f MB in %.1f s\n", rows, trees, info.st_size / 1e6, Seconds(start));
    // The commands run below may write to the same output, so this line is flushed first to keep
    // the order.
    fflush(stdout);

    // Read the file once so that neither run pays for the first read from disk.
    std::string warm = "cat '" + grid + "' > /dev/null";
    if (system(warm.c_str()) != 0) return 1;

    start = std::chrono::steady_clock::now();
    // The shell runs -cmd before the command in its last argument, so CSV mode is already set when
    // .import starts. The database is new, so .import creates the table and takes its column names
    // from the header line.
    std::string command = "sqlite3 '" + shell + "' -cmd '.mode csv' '.import " + grid + " grid'";
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "bench_import: the sqlite3 shell failed\n");
        return 1;
    }
    double shellSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    DatasetImport import(grid, stem, ours);
    if (!import.Run()) {
        fprintf(stderr, "bench_import: %s\n", import.Error().c_str());
        return 1;
    }
    double ourSeconds = Seconds(start);

    printf("sqlite3 shell .import : %8.2f s\n", shellSeconds);
    printf("quillfen-import       : %8.2f s\n", ourSeconds);
    printf("ratio (ours / shell)  : %8.2f (limit 3.00)\n", ourSeconds / shellSeconds);

    if (!keep) {
        std::string cleanup = "rm -rf '" + work + "'";
        if (system(cleanup.c_str()) != 0) fprintf(stderr, "bench_import: could not remove %s\n", work.c_str());
    } else {
        printf("files kept in %s\n", work.c_str());
    }
    // Status 2 means that the import worked but took too long, while 1 is kept for failures. With
    // the shell at 10 s, 30 s still returns 0 and 31 s returns 2.
    return ourSeconds <= 3.0 * shellSeconds ? 0 : 2;
}
