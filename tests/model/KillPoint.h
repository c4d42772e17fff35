#ifndef QUILLFEN_TESTS_MODEL_KILLPOINT_H
#define QUILLFEN_TESTS_MODEL_KILLPOINT_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

class Database;

// A moment at which an index write is cut off by SIGKILL: the process dies when a row goes
// into the table for the afterRows-th time.
struct KillPoint {
    const char* name;
    const char* table;
    int afterRows;
};

void PrintTo(const KillPoint& point, std::ostream* out);
// The test name of a kill point parameter.
std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info);

// The plot the kill points are chosen for, generated (30 x 30 cells, 6 trees, seed 5) at
// path; false (with the generator's error reported) when it cannot be written.
bool GenerateKillPointPlot(const std::string& path);
// The index tables its load builds.
extern const char* const kKillPointPlotTables[2];

// The points of an index write of that plot worth dying at: right after the index
// is registered, and in the middle of filling each of its two tables.
extern const KillPoint kIndexWriteKillPoints[3];

// Counts the rows written through a connection and kills the process at the kill point.
class KillCounter {
public:
    explicit KillCounter(const KillPoint& point) : point(point) {}
    // Hooks the counter onto the connection's changes; the counter must outlive them.
    void Watch(Database& database);

private:
    static void CB_KillAtPoint(void* data, int change, const char* table);
    const KillPoint& point;
    int seen = 0;
};

// Runs work in a child process and checks that the child died from SIGKILL before work
// returned (what names the work in the failure message).
::testing::AssertionResult KilledInChild(const std::function<void()>& work, const char* what);

#endif
