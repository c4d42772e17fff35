/*
 * Cuts an index write off by having a process kill itself at a chosen inserted row. KilledInChild
 * forks and runs the work in the child, where a KillCounter hooked onto the writing connection
 * raises SIGKILL once its count is reached. The parent then learns from the wait status whether
 * the child really died that way.
 */
#include "tests/model/KillPoint.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/Database.h"
#include "tools/gen/Generator.h"

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info) { return info.param.name; }

bool GenerateKillPointPlot(const std::string& path) {
    GenOptions options;
    options.side = 30;
    options.trees = 6;
    options.seed = 5;
    std::string error;
    const bool written = GeneratePlot(options, path, error);
    if (!written) ADD_FAILURE() << error;
    return written;
}

const char* const kKillPointPlotTables[2] = {"_idx_grid_uptake_13365", "_idx_grid_neighbor_13365"};

// Both larger counts must stay within what the write inserts, or the child survives; the plot has
// 30 x 30 = 900 cells.
const KillPoint kIndexWriteKillPoints[3] = {
    {"right_after_registering", "_db_index_sources", 1},
    {"while_filling_the_uptake_table", "_idx_grid_uptake_13365", 450},
    {"while_filling_the_neighbour_table", "_idx_grid_neighbor_13365", 10},
};

void KillCounter::Watch(Database& database) { database.RegisterCallback(CB_KillAtPoint, this); }

void KillCounter::CB_KillAtPoint(void* data, int change, const char* table) {
    auto* counter = static_cast<KillCounter*>(data);
    if (change != DataInserted || std::string(table) != counter->point.table) return;
    // SIGKILL cannot be caught, so no destructor or rollback runs before the process ends.
    if (++counter->seen == counter->point.afterRows) raise(SIGKILL);
}

::testing::AssertionResult KilledInChild(const std::function<void()>& work, const char* what) {
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        work();
        // Unlike exit, _exit skips the atexit handlers and stdio buffers inherited from the
        // parent.
        _exit(0);  // the kill point was never reached
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the child was not killed mid-" << what;
    return ::testing::AssertionSuccess();
}
