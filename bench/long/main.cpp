// The long uptake layout at census size, against one sqlite3 scan of its rows
// ("SELECT gridcell_id, Tree, uptake FROM tree_uptake"):
//   first picture   a first open as the viewer does it (index tables worked out in memory,
//                   written on a thread of their own) until the uptake blocks are drawn;
//   stored          the same open until the index tables and the rows' SQL index are in the
//                   file; and quillfen-render's wall time on a fresh copy;
//   reopen          a second open of the stored file until the uptake blocks are drawn;
//   tree            a tree's own blocks, first draw, once the plot is shown (reopened file);
// and the peak resident memory of the first open. Each open runs in a child process of its
// own; the fastest of `repeat` runs counts.
//
// usage: bench_long [--trees N] [--repeat N] [--workdir DIR]   (needs X: xvfb-run -a)
//   default 100000 trees on 1000 x 500 cells of 1 m, each tree's uptake over 8 x 8 cells
//   (about 6.4 million rows), written once into the work folder and kept for later runs.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchSupport.h"
#include "data/Untrusted.h"
#include "model/IndexTableWrite.h"
#include "render/RenderHelper.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kColumns = 1000, kRows = 500, kReach = 4;  // a tree's cells: kReach on either side

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "bench_long: %s: %s\n", sql, message ? message : "");
    sqlite3_free(message);
    return false;
}

std::string TreeName(int tree) {
    char name[16];
    std::snprintf(name, sizeof name, "T%06d", tree + 1);
    return name;
}

// The plot in the long layout, each cell's rows in the stems' order, as a wide plot of the
// same trees would hold them in its column order.
bool WritePlot(const std::string& path, int trees) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok = Exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
                       "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL, Crown_d_m REAL, Height_m REAL, Age REAL);"
                       "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL);"
                       "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL);");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> across(kReach, kColumns - kReach), up(kReach, kRows - kReach), unit(0, 1);
    std::vector<double> sx(static_cast<size_t>(trees)), sy(static_cast<size_t>(trees));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO stem VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert, nullptr);
    for (int t = 0; ok && t < trees; ++t) {
        sx[static_cast<size_t>(t)] = std::round(across(random) * 10000) / 10000;
        sy[static_cast<size_t>(t)] = std::round(up(random) * 10000) / 10000;
        const double dbh = std::round((0.05 + 0.5 * unit(random)) * 10000) / 10000;
        const std::string name = TreeName(t);
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, sx[static_cast<size_t>(t)]);
        sqlite3_bind_double(insert, 3, sy[static_cast<size_t>(t)]);
        sqlite3_bind_double(insert, 4, dbh);
        sqlite3_bind_double(insert, 5, std::round(dbh * 60) / 10);
        sqlite3_bind_double(insert, 6, std::round(50 + 300 * dbh) / 10);
        sqlite3_bind_double(insert, 7, std::floor(20 + 250 * dbh));
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "INSERT INTO grid VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (int cell = 0; ok && cell < kColumns * kRows; ++cell) {
        sqlite3_bind_int64(insert, 1, cell + 1);
        sqlite3_bind_double(insert, 2, cell % kColumns + 0.5);
        sqlite3_bind_double(insert, 3, cell / kColumns + 0.5);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Each cell's trees, in the stems' order: a counting pass, then the lists.
    auto cellsOf = [&](int t, const std::function<void(int)>& visit) {
        const int cx = static_cast<int>(sx[static_cast<size_t>(t)]), cy = static_cast<int>(sy[static_cast<size_t>(t)]);
        for (int row = cy - kReach; row < cy + kReach; ++row)
            for (int column = cx - kReach; column < cx + kReach; ++column)
                if (row >= 0 && row < kRows && column >= 0 && column < kColumns) visit(row * kColumns + column);
    };
    std::vector<uint32_t> start(static_cast<size_t>(kColumns * kRows) + 1, 0);
    for (int t = 0; t < trees; ++t) cellsOf(t, [&](int cell) { ++start[static_cast<size_t>(cell) + 1]; });
    for (size_t c = 0; c + 1 < start.size(); ++c) start[c + 1] += start[c];
    std::vector<int32_t> treeAt(start.back());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (int t = 0; t < trees; ++t) cellsOf(t, [&](int cell) { treeAt[next[static_cast<size_t>(cell)]++] = t; });
    }
    sqlite3_prepare_v2(db, "INSERT INTO tree_uptake VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (int cell = 0; ok && cell < kColumns * kRows; ++cell)
        for (uint32_t k = start[static_cast<size_t>(cell)]; ok && k < start[static_cast<size_t>(cell) + 1]; ++k) {
            const int t = treeAt[k];
            const double dx = cell % kColumns + 0.5 - sx[static_cast<size_t>(t)];
            const double dy = cell / kColumns + 0.5 - sy[static_cast<size_t>(t)];
            const std::string name = TreeName(t);
            sqlite3_bind_int64(insert, 1, cell + 1);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, std::round(10000.0 / (1.0 + dx * dx + dy * dy)) / 10000 + 0.0001);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT;");
    sqlite3_close(db);
    return ok;
}

bool Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::remove(to, error);
    std::filesystem::remove(to + "-journal", error);
    return std::filesystem::copy_file(from, to, error);
}

// Runs the work in a child process; its figures come back through a pipe. The peak resident
// memory of the child, in MiB, is added last.
std::vector<double> InChild(const std::function<std::vector<double>()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::vector<double> figures = work();
        const ssize_t bytes = static_cast<ssize_t>(figures.size() * sizeof(double));
        const bool sent = write(channel[1], figures.data(), static_cast<size_t>(bytes)) == bytes;
        close(channel[1]);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::vector<double> figures;
    double value;
    while (read(channel[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) figures.push_back(value);
    close(channel[0]);
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    figures.push_back(usage.ru_maxrss / 1024.0);
    return figures;
}

// One open in the viewer's way: {first picture, stored, a tree's first draw} in seconds.
std::vector<double> OpenAndDraw(const std::string& path, char* argv0, int tree) {
    DrawingToolkit toolkit("bench_long", argv0);
    if (!toolkit.Ok()) return {};
    const Clock::time_point start = Clock::now();
    wxString file = wxString::FromUTF8(path.c_str());
    RenderHelper helper(file, ProgressMonitor(0, 0), RenderHelper::IndexWriting::InBackground);
    if (!helper.IsLoaded()) {
        std::fprintf(stderr, "bench_long: %s\n", static_cast<const char*>(helper.GetLoadError().utf8_str()));
        return {};
    }
    helper.getbitmap(LayerUptakeBlocks, 1200, 900);
    const double first = Seconds(start);
    if (std::shared_ptr<IndexTableWrite> write = helper.GetIndexWrite()) write->Wait();
    const double stored = Seconds(start);
    // The plot is shown: the file's check before its first write, begun by the load on a
    // thread of its own, has had time to end while the user looks (timed apart).
    const Clock::time_point checking = Clock::now();
    if (std::shared_ptr<SoundnessCheck> check = SoundnessCheck::For(path.c_str())) check->Await();
    const double check = Seconds(checking);
    const Clock::time_point drawing = Clock::now();
    helper.getStemBitmap(StemLayerBlocks, wxString::FromUTF8(TreeName(tree).c_str()), 1200, 900);
    return {first, stored, Seconds(drawing), check};
}

double ScanSeconds(const std::string& path) {
    const Clock::time_point start = Clock::now();
    const std::string command = "sqlite3 '" + path + "' 'SELECT gridcell_id, Tree, uptake FROM tree_uptake' > /dev/null";
    if (std::system(command.c_str()) != 0) return NAN;
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int trees = 100000, repeat = 2;
    std::string workdir = "bench-long-work";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--trees" && i + 1 < argc) trees = std::atoi(argv[++i]);
        else if (option == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (option == "--workdir" && i + 1 < argc) workdir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_long [--trees N] [--repeat N] [--workdir DIR]\n");
            return 2;
        }
    }
    std::filesystem::create_directories(workdir);
    const std::string plot = workdir + "/long-" + std::to_string(trees) + ".db";
    if (!std::filesystem::exists(plot)) {
        std::printf("writing %s ...\n", plot.c_str());
        const Clock::time_point start = Clock::now();
        if (!WritePlot(plot + ".part", trees)) return 1;
        std::filesystem::rename(plot + ".part", plot);
        std::printf("written in %.1f s\n", Seconds(start));
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(plot.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM tree_uptake", -1, &count, nullptr);
        sqlite3_step(count);
        std::printf("plot: %d x %d cells of 1 m, %d trees, %lld uptake rows\n", kColumns, kRows, trees,
                    static_cast<long long>(sqlite3_column_int64(count, 0)));
        sqlite3_finalize(count);
        sqlite3_close(db);
    }

    double scan = HUGE_VAL, first = HUGE_VAL, stored = HUGE_VAL, reopen = HUGE_VAL, tree = HUGE_VAL, memory = 0,
           render = HUGE_VAL, check = HUGE_VAL;
    const std::string fresh = workdir + "/fresh.db";
    const std::string tool = std::filesystem::path(argv[0]).parent_path().string() + "/quillfen-render";
    for (int run = 0; run < repeat; ++run) {
        scan = std::min(scan, ScanSeconds(plot));
        if (!Copy(plot, fresh)) return 1;
        const std::vector<double> opened = InChild([&] { return OpenAndDraw(fresh, argv[0], 17); });
        if (opened.size() != 5) return 1;
        first = std::min(first, opened[0]);
        stored = std::min(stored, opened[1]);
        memory = std::max(memory, opened[4]);
        const std::vector<double> again = InChild([&] { return OpenAndDraw(fresh, argv[0], 4242 + run); });
        if (again.size() != 5) return 1;
        reopen = std::min(reopen, again[0]);
        tree = std::min(tree, again[2]);
        check = std::min(check, again[3]);
        if (!Copy(plot, fresh)) return 1;
        const Clock::time_point start = Clock::now();
        const std::string command = "'" + tool + "' --layers uptake-blocks '" + fresh + "' '" + workdir +
                                    "/out.png' > /dev/null 2>&1";
        if (std::system(command.c_str()) == 0) render = std::min(render, Seconds(start));
    }
    std::printf("\n%-44s %10s %10s %8s\n", "", "seconds", "x scan", "target");
    std::printf("%-44s %10.3f %10s %8s\n", "sqlite3 scan of tree_uptake (reference)", scan, "1.00", "");
    std::printf("%-44s %10.3f %10.2f %8s\n", "first open, first picture", first, first / scan, "<= 1.0");
    std::printf("%-44s %10.3f %10.2f %8s\n", "first open, everything stored", stored, stored / scan, "<= 2.0");
    std::printf("%-44s %10.3f %10.2f %8s\n", "quillfen-render, fresh file", render, render / scan, "<= 2.0");
    std::printf("%-44s %10.3f %10.2f %8s\n", "reopen, first picture", reopen, reopen / scan, "<= 0.15");
    std::printf("%-44s %10.3f %10.2f %8s\n", "reopen, rest of the file's check (background)", check, check / scan, "");
    std::printf("%-44s %10.1f %10s %8s\n", "a tree's own blocks, first draw (ms)", tree * 1000, "", "<= 30");
    std::printf("%-44s %10.0f %10s %8s\n", "peak memory of the first open (MiB)", memory, "", "<= 1024");
    return 0;
}
