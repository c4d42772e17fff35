// Measures what opening a dataset costs below the user interface, against the lower bound
// of one sqlite3 pass that reads every cell and sums its tree columns:
//   (a) that lower bound, with the sqlite3 shell;
//   (b) a first open of a fresh copy: readers, both grids worked out in memory, stems and
//       the rasters on a thread of its own as in the viewer (the first picture), then the
//       index tables written on another thread;
//   (c) a reopen of the same file, where the indexes are found and their rasters read;
// and the peak resident memory of (b). Each open runs in a child process of its own; wall
// and CPU time (user + system, steadier on a busy machine) are both printed, with ratios.
// Stage times of each open go to standard error.
//
// usage: bench_load [--large] [--repeat N] [--workdir DIR]
//   default plot 500 x 500 cells, 200 trees; --large 1000 x 1000 cells, 100 trees.
//   Each open is run `repeat` times (default 3) and the fastest counts; the plot is
//   generated once into the work folder and kept for later runs.
// bench_load --open FILE | --open-in-thread FILE
//   One open of FILE with its stage times, on the main thread or, as the viewer does it,
//   on a thread of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/GeneratedPlot.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "model/IndexRasterReads.h"
#include "model/IndexTableWrite.h"
#include "model/NeighborGridData.h"
#include "model/Pointdata.h"
#include "model/RootDataReader.h"
#include "model/StemDataReader.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeGridData.h"
#include "model/SourceRead.h"
#include "render/StemSql.h"
#include "support/ProgressMonitor.h"
#include "tools/gen/Generator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Everything the viewer's dataset load does below the window: the same objects, in order.
// As in the viewer, a first open works the index tables out in memory, reads both grids'
// rasters (the view can draw from then on: "first picture") and writes the tables on a
// thread of its own ("written"); both moments, in seconds from the start, are appended to
// `moments` when given.
int OpenDataset(const char* path, const char* moments) {
    const Clock::time_point start = Clock::now();
    Database database(path);
    if (database.GetStatus() != DatabaseOpen) return 1;
    // As the viewer: the bookkeeping tables come with the first index write.
    Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
    ProgressMonitor monitor(0, 0);
    Clock::time_point last = Clock::now();
    // Stage times on standard error, to see where an open spends its time.
    auto stage = [&last](const char* name) {
        const Clock::time_point now = Clock::now();
        std::fprintf(stderr, "    %-10s %7.3f s\n", name, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    SourceShare share;  // as the render helper's load
    share.deferWrites = dataset.IsWritable();
    share.rasterReads = StartStoredRasterReads(dataset, "grid", "SELECT * FROM grid", "x_coord", "y_coord");
    if (!share.rasterReads) database.StartSoundnessCheck();
    if (!dataset.HasTable("grid") || !dataset.HasTable("stem")) return 1;
    stage("tables");
    RootDataReader roots(&dataset, "grid", monitor, &share);
    stage("roots");
    StemDataReader stems(&dataset, "stem", ProgressMonitor(0, 0));
    stage("stems");
    // As the viewer: the write starts as soon as the first index is worked out in memory.
    std::unique_ptr<IndexTableWrite> write;
    std::unique_ptr<ReadLock> loadReading;
    share.pendingAdded = [&] {
        if (write) return;
        loadReading.reset(new ReadLock(database));
        write.reset(new IndexTableWrite(path, "grid", Query("SELECT * FROM grid"), "x_coord", "y_coord", share,
                                        ProgressMonitor(0, 0), IndexTableWrite::Contents::Open));
        write->Start();
    };
    UptakeGridData uptake(&dataset, Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor, &share);
    stage("uptake");
    NeighborGridData neighbors(&dataset, Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor, &share);
    stage("neighbors");
    Query stemQuery("SELECT * FROM stem");
    PointData points(&dataset, stemQuery, "Tree", "Xrot0", "Yrot0", monitor);
    stage("points");
    uptake.Raster();
    stage("raster");
    const double firstPicture = std::chrono::duration<double>(Clock::now() - start).count();
    neighbors.Raster();  // read on the other connection meanwhile
    stage("2nd raster");
    loadReading.reset();
    if (write) write->Complete(share, true);
    // As the viewer does once loaded: where each stem's own source has its rows is read on a
    // connection and thread of its own, alongside the write.
    std::vector<std::string> stemColumns;
    for (points.firstPoint(PointData::Walk::All); points.hasMorePoints(); points.nextPoint())
        stemColumns.push_back(SqlBackquotedName(points.getPointName()));
    points.end();
    std::shared_ptr<TreeRowsReadAhead> treeRows = TreeRowsReadAhead::Start(database, "grid", stemColumns);
    if (write) {
        write->Wait();
        if (!write->Succeeded()) return 1;
        stage("write");
    }
    const double written = std::chrono::duration<double>(Clock::now() - start).count();
    if (treeRows) {
        treeRows->Wait();
        stage("tree rows");
    }
    if (moments) {
        if (FILE* out = std::fopen(moments, "a")) {
            std::fprintf(out, "%.6f %.6f\n", firstPicture, written);
            std::fclose(out);
        }
    }
    std::printf("  cells x %g..%g y %g..%g, grid size %g, uptake %g..%g, trees drawing %g..%g, %d stems\n",
                uptake.getXMin(), uptake.getXMax(), uptake.getYMin(), uptake.getYMax(), uptake.getGridSize(),
                uptake.getMinimumValue(), uptake.getMaximumValue(), neighbors.getMinimumValue(),
                neighbors.getMaximumValue(), stems.getNumberOfTrees());
    database.Close();
    return 0;
}

// Puts a fresh copy on the disk before it is timed: otherwise writing it back would fall into
// the first open's commit, which syncs the file.
void SyncFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

struct Run {
    double firstPicture = 0;  // from the child's own clock: rasters read, the view can draw
    double written = 0;       // ... and every index table written
    double seconds = 0;
    double cpuSeconds = 0;  // user + system: steadier than wall time on a busy machine
    long peakKilobytes = 0;
    bool ok = false;
};

// Runs a program to completion; wall time and the child's peak resident memory.
Run RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// One open in a child process, with the moments it reports of itself.
Run OpenAndTime(const std::string& self, const std::string& file, const std::string& moments) {
    std::filesystem::remove(moments);
    Run run = RunProgram({self, "--open-in-thread", file, moments});
    if (FILE* in = std::fopen(moments.c_str(), "r")) {
        if (std::fscanf(in, "%lf %lf", &run.firstPicture, &run.written) != 2) run.ok = false;
        std::fclose(in);
    } else {
        run.ok = false;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return OpenDataset(argv[2], nullptr);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--open-in-thread") == 0) {
        // As the viewer does it: the load runs on a thread of its own.
        int status = 1;
        std::thread loader([&] { status = OpenDataset(argv[2], argc == 4 ? argv[3] : nullptr); });
        loader.join();
        return status;
    }

    GenOptions options;
    options.side = 500;
    options.trees = 200;
    options.seed = 2026;
    std::string workdir = "bench-load-data";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            options.side = 1000;
            options.trees = 100;
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
            workdir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_load [--large] [--repeat N] [--workdir DIR]\n");
            return 2;
        }
    }
    const std::string plot = CachedPlot(workdir, options);
    if (plot.empty()) return 1;
    std::printf("plot: %d x %d cells, %d trees (%s, %.0f MB)\n", options.side, options.side, options.trees,
                plot.c_str(), std::filesystem::file_size(plot) / 1e6);

    // (a) Lower bound, warm cache: the best of five passes.
    const std::string sql = "SELECT sum(total) FROM (SELECT " + SumOfTreeColumns(plot) + " AS total FROM grid)";
    Run lower;
    for (int i = 0; i < 5; ++i) {
        Run run = RunProgram({"sqlite3", plot, sql});
        if (!run.ok) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        if (i == 0 || run.seconds < lower.seconds) lower = run;
    }

    // (b) First open of a fresh copy; (c) reopen of the same copy. Best of `repeat` each.
    const std::string fresh = workdir + "/fresh.db";
    const std::string moments = workdir + "/moments.txt";
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    Run first, again;
    for (int i = 0; i < repeat; ++i) {
        std::filesystem::copy_file(plot, fresh, std::filesystem::copy_options::overwrite_existing);
        SyncFile(fresh);
        std::printf("first open %d:\n", i + 1);
        std::fflush(stdout);
        const Run run = OpenAndTime(self, fresh, moments);
        if (!run.ok) {
            std::fprintf(stderr, "opening the plot failed\n");
            return 1;
        }
        if (i == 0 || run.seconds < first.seconds) first = run;
    }
    for (int i = 0; i < repeat; ++i) {
        std::printf("reopen %d:\n", i + 1);
        std::fflush(stdout);
        const Run run = OpenAndTime(self, fresh, moments);
        if (!run.ok) {
            std::fprintf(stderr, "reopening the plot failed\n");
            return 1;
        }
        if (i == 0 || run.seconds < again.seconds) again = run;
    }
    std::filesystem::remove(fresh);
    std::filesystem::remove(moments);

    std::printf("                                      wall      cpu   wall ratio  cpu ratio  peak RSS\n");
    std::printf("(a) lower bound, one sqlite3 pass: %8.3f s %7.3f s\n", lower.seconds, lower.cpuSeconds);
    std::printf("(b) first open:                    %8.3f s %7.3f s  %8.2f  %9.2f  %6.1f MB\n", first.seconds,
                first.cpuSeconds, first.seconds / lower.seconds, first.cpuSeconds / lower.cpuSeconds,
                first.peakKilobytes / 1024.0);
    std::printf("(c) reopen:                        %8.3f s %7.3f s  %8.2f  %9.2f  %6.1f MB\n", again.seconds,
                again.cpuSeconds, again.seconds / lower.seconds, again.cpuSeconds / lower.cpuSeconds,
                again.peakKilobytes / 1024.0);
    std::printf("first open, first picture (rasters ready): %7.3f s  %5.2f x the lower bound\n", first.firstPicture,
                first.firstPicture / lower.seconds);
    std::printf("first open, index tables written:          %7.3f s  %5.2f x the lower bound\n", first.written,
                first.written / lower.seconds);
    std::printf("reopen, first picture (rasters ready):     %7.3f s  %5.2f x the lower bound\n", again.firstPicture,
                again.firstPicture / lower.seconds);
    return 0;
}
