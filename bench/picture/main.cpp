// bench_picture: quillfen-render on a fresh plot (no index tables yet), timed from outside:
// when the picture is on disk (the output file appears: it is renamed into place whole) and
// when the process is done (index tables stored), against the lower bound of one sqlite3
// pass that reads every cell and sums its tree columns. Targets: picture <= 1.0 x, done
// <= 2.0 x that pass. Each render runs on a fresh copy of the plot, synced to disk first;
// the fastest of the repeats counts, and the pass takes the fastest of three, warm.
//
//   xvfb-run -a bench_picture [--side N] [--trees T] [--repeat N] [--workdir DIR]
//                             [--render PATH] [--size WxH]
//
// Default: 1000 x 1000 cells, 100 trees, 3 repeats, at 1200x900 pixels, the quillfen-render
// beside this program. The plot is generated once into DIR (default bench-picture-data).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "tools/gen/Generator.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double picture = -1;  // seconds until the output file appeared; -1: never
    double done = 0;      // seconds until the process ended
    double cpu = 0;       // user + system
    bool ok = false;
};

double CpuSeconds(const struct rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Runs a program; watched, when given, is polled every 2 ms for the moment it appears.
Timing Run(const std::vector<std::string>& arguments, const std::string& watched = "") {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Timing timing;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    for (;;) {
        const pid_t ended = wait4(child, &status, watched.empty() ? 0 : WNOHANG, &usage);
        if (ended == child) break;
        if (ended < 0) return timing;
        struct stat info;
        if (timing.picture < 0 && stat(watched.c_str(), &info) == 0)
            timing.picture = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    timing.done = std::chrono::duration<double>(Clock::now() - start).count();
    struct stat info;
    if (!watched.empty() && timing.picture < 0 && stat(watched.c_str(), &info) == 0) timing.picture = timing.done;
    timing.cpu = CpuSeconds(usage);
    timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return timing;
}

void SyncFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

long long StoredIndexes(const std::string& path) {
    Database database(path.c_str());
    Statement count(database, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB '_idx_grid_*'");
    const long long found = count.Ok() && count.Step() ? count.ColumnInt(0) : -1;
    database.Close();
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    GenOptions options;
    options.side = 1000;
    options.trees = 100;
    options.seed = 2026;
    std::string workdir = "bench-picture-data";
    std::string render =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "quillfen-render").string();
    std::string size = "1200x900";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--side") == 0 && more) {
            options.side = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--trees") == 0 && more) {
            options.trees = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--repeat") == 0 && more) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--workdir") == 0 && more) {
            workdir = argv[++i];
        } else if (std::strcmp(argv[i], "--render") == 0 && more) {
            render = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && more) {
            size = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_picture [--side N] [--trees T] [--repeat N] [--workdir DIR] [--render PATH] "
                         "[--size WxH]\n");
            return 2;
        }
    }
    const std::string plot = CachedPlot(workdir, options);
    if (plot.empty()) return 1;
    std::printf("plot: %d x %d cells, %d trees (%s, %.0f MB); %s at %s\n", options.side, options.side, options.trees,
                plot.c_str(), std::filesystem::file_size(plot) / 1e6, render.c_str(), size.c_str());
    std::fflush(stdout);

    const std::string sql = "SELECT sum(total) FROM (SELECT " + SumOfTreeColumns(plot) + " AS total FROM grid)";
    Timing pass;
    for (int i = 0; i < 3; ++i) {
        const Timing run = Run({"sqlite3", plot, sql});
        if (!run.ok) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        if (i == 0 || run.done < pass.done) pass = run;
    }

    const std::string fresh = workdir + "/fresh.db", picture = workdir + "/picture.png";
    Timing best;
    for (int i = 0; i < repeat; ++i) {
        std::filesystem::copy_file(plot, fresh, std::filesystem::copy_options::overwrite_existing);
        SyncFile(fresh);
        std::filesystem::remove(picture);
        const Timing run = Run({render, fresh, picture, "--size", size}, picture);
        if (!run.ok || run.picture < 0) {
            std::fprintf(stderr, "quillfen-render failed (run it by hand on %s to see why)\n", fresh.c_str());
            return 1;
        }
        if (StoredIndexes(fresh) != 2) {
            std::fprintf(stderr, "quillfen-render ended without both index tables stored\n");
            return 1;
        }
        std::printf("render %d: picture %.3f s, done %.3f s\n", i + 1, run.picture, run.done);
        std::fflush(stdout);
        if (i == 0 || run.done < best.done) best = run;
    }
    std::filesystem::remove(fresh);
    std::filesystem::remove(picture);

    std::printf("                                        wall     ratio  target\n");
    std::printf("one sqlite3 pass over the grid:     %8.3f s\n", pass.done);
    std::printf("quillfen-render, picture on disk:   %8.3f s  %6.2f x  <= 1.0 x\n", best.picture,
                best.picture / pass.done);
    std::printf("quillfen-render, process done:      %8.3f s  %6.2f x  <= 2.0 x  (cpu %.3f s)\n", best.done,
                best.done / pass.done, best.cpu);
    return 0;
}
