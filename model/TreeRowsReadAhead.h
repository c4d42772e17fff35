#ifndef QUILLFEN_MODEL_TREEROWSREADAHEAD_H
#define QUILLFEN_MODEL_TREEROWSREADAHEAD_H

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class Database;

// A tree's own source ("... FROM grid WHERE <tree> != 0") is a handful of cells of a table
// with a column per tree, yet SQLite finds them only by reading every row, twice per build
// (extents, then cells). This reads the table once, on a thread and a read-only connection of
// its own, and keeps for each tree column the rows that may satisfy "<tree> != 0": every row
// whose value is not NULL and not a number equal to 0 (text and blobs are kept, since the
// column's affinity decides how SQL compares them). A tree's source can then be run on those
// rows alone (RowCondition) and gives exactly what it gives on the whole table: the source's
// own condition still decides, and a rowid IN list is walked in rowid order, the order of a
// whole-table scan.
//
// The rows are those of the table as it was read: like the grids' rasters, they are kept for
// the life of the open dataset. A tree whose rows pass a sixteenth of the table (or 2^20
// rows), or that would take the lists past 8 bytes a cell, is left out (its source reads the
// whole table as before), as are columns the source could not name.
class TreeRowsReadAhead {
public:
    // Null when the file cannot be opened a second time (a database in memory), the table
    // has no rowid or no rows, or no column can be read. `columns` are SQL expressions naming
    // a column of `table` each (quoted as the sources quote them). `before`, when given, runs
    // on the reading thread first (to wait for a write that would otherwise share its core).
    static std::shared_ptr<TreeRowsReadAhead> Start(Database& database, const std::string& table,
                                                    const std::vector<std::string>& columns,
                                                    std::function<void()> before = nullptr);
    // What the reading thread calls besides its read.
    struct Calls {
        // First, with the read's stop token (a wait there can end when the read is stopped).
        std::function<void(std::stop_token)> before;
        // Once the read has ended (Ended is true by then), also when it was stopped.
        std::function<void()> ended;
    };
    static std::shared_ptr<TreeRowsReadAhead> Start(Database& database, const std::string& table,
                                                    const std::vector<std::string>& columns, Calls calls);
    // Stops a read still going and waits for the thread.
    ~TreeRowsReadAhead();
    // Stops a read still going at its next progress check, without waiting.
    void Stop();
    TreeRowsReadAhead(const TreeRowsReadAhead&) = delete;
    TreeRowsReadAhead& operator=(const TreeRowsReadAhead&) = delete;

    // Blocks until the read has ended.
    void Wait();
    // Whether the read has ended, without waiting.
    bool Ended();
    // Once the read has ended: the SQL condition ("rowid IN (...)", with a rowid name the
    // table does not shadow) that keeps every row where the column may be other than 0.
    // False when that is not known, or not yet: a tree asked for meanwhile reads the whole
    // table (the window waits for Ended instead, so as not to do that on its own thread).
    bool RowCondition(const std::string& column, std::string& condition);
    // Once the read has gone through the whole table: the smallest and the largest number
    // other than 0 in any of the columns (text and blobs aside; smallest above largest when
    // there is none). False when that is not known, or not yet.
    bool ValueRange(double& smallest, double& largest);
    // Whether the read went through the whole table (read after Wait).
    bool Completed() const { return completed; }

    struct Impl;

private:
    TreeRowsReadAhead() = default;

    std::string rowidName;
    int64_t rowCap = 0;      // rows a tree may have and still be kept
    int64_t totalCap = 0;    // rows all trees together may have
    std::vector<std::string> columns;
    std::vector<std::vector<uint32_t>> rows;  // per column, ascending
    std::vector<bool> overflowed;
    int64_t kept = 0;
    double smallestValue = HUGE_VAL, largestValue = -HUGE_VAL;
    bool completed = false;
    bool ended = false;
    std::mutex mutex;
    std::condition_variable endedSignal;
    std::atomic<bool> stopping{false};
    std::jthread reader;
};

#endif
