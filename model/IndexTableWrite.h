#ifndef QUILLFEN_MODEL_INDEXTABLEWRITE_H
#define QUILLFEN_MODEL_INDEXTABLEWRITE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/SourceRead.h"
#include "support/ProgressMonitor.h"

// Writes the index tables a load worked out in memory (SourceShare::pending, with the cells
// they came from) on a thread and a connection of its own, all of them in one transaction:
// a kill at any moment leaves none of them, and the next open builds them again. An index
// that another program stored meanwhile (found registered, recorded for this source and
// sound once the write lock is held) is left as it is.
//
// The write may start before the load has worked out every index (Contents::Open): it
// writes what it has while the load works out the rest, and commits only once the load has
// handed that over (Complete), so that the first index's write overlaps the second's work.
class IndexTableWrite {
public:
    enum class Contents { Complete, Open };

    // Takes the pending indexes out of the share, and its cells: a copy of them while the
    // contents are open, as the load goes on working from the share's own (a write begun
    // before the load read any cells takes them at Complete).
    // Nothing runs before Start.
    IndexTableWrite(std::string path, const char* dataTable, const Query& source, const char* xColumn,
                    const char* yColumn, SourceShare& share, const ProgressMonitor& progress,
                    Contents contents = Contents::Complete);
    // Waits for the write: it is never abandoned half-way.
    ~IndexTableWrite();
    IndexTableWrite(const IndexTableWrite&) = delete;
    IndexTableWrite& operator=(const IndexTableWrite&) = delete;

    // For tests: called on the writing thread with its connection before anything is written;
    // the token turns stopped when the write is (tests holding the write let go then).
    using ConnectionHook = std::function<void(Database&, std::stop_token)>;
    void SetConnectionHook(ConnectionHook hook) { connectionHook = std::move(hook); }
    void SetConnectionHook(std::function<void(Database&)> hook) {
        connectionHook = [hook = std::move(hook)](Database& database, std::stop_token) { hook(database); };
    }
    // Called on the writing thread after each index and once the write has ended (Finished
    // is true by then): where the window takes the write's progress from, instead of a timer.
    void SetProgressCall(std::function<void()> call) { progressCall = std::move(call); }

    // Run inside the write's transaction before the first index, as soon as the write lock
    // is held: for a store that needs nothing the load works out (the long rows' SQL index),
    // so that it runs while the load still reads. Nothing it writes goes to the file before
    // the commit; a write that will keep nothing stops it. Its failure is its to log.
    void SetFirstStep(std::function<bool(Dataset&)> step) { firstStep = std::move(step); }
    void Start();
    // Ends open contents: takes the share's pending indexes (worked out from the same cells)
    // and lets the share drop its cells. With keep false (the load failed) nothing of the
    // write is stored. Does not wait; later calls do nothing.
    void Complete(SourceShare& share, bool keep);
    // Blocks until the write has ended (at once when it never started or has ended). Open
    // contents are completed first, keeping nothing, so that this never waits for ever.
    void Wait();
    // Gives the write up: the statement running stops at its next progress check and the
    // transaction rolls back, leaving the file as it was (nothing of it committed). Does not
    // wait; Wait joins. A write that has committed already is not undone.
    void Stop();
    bool Finished() const { return finished.load(); }
    // Ready once the write has ended (or the object is gone): for another thread to wait on.
    std::shared_future<void> Ended() const { return ended; }
    // The write's progress (a shared handle), readable from any thread.
    ProgressMonitor Progress() const { return progress; }
    // After the write: whether every index is stored (written now or found stored).
    bool Succeeded() const { return succeeded.load(); }

private:
    void Run(std::stop_token stop);
    // Keeps nothing and stops the connection's statements (any thread).
    void Abandon();
    // The next index to write, or null once the contents are complete and all are taken.
    const IndexContent* Next(size_t taken);

    std::string path;
    std::string dataTable;
    Query source;
    std::string xColumn, yColumn;
    std::vector<CellSums> cells;
    ProgressMonitor progress;
    ConnectionHook connectionHook;
    std::function<bool(Dataset&)> firstStep;
    std::function<void()> progressCall;
    // The write's connection watches it; Stop sets it.
    StopFlag stopFlag = std::make_shared<std::atomic<bool>>(false);

    // Filled by the load's thread, read by the writer's: a deque keeps the indexes taken
    // in place while more are added.
    std::mutex handOver;
    std::condition_variable handedOver;
    std::deque<IndexContent> contents;
    bool complete = true;
    bool keep = true;
    bool sameCells = true;
    int64_t cellsVersion;  // the share's data version when its cells were taken
    bool cellsAtEnd = false;  // the cells come with the rest of the contents (Complete)

    std::atomic<bool> finished{false};
    std::promise<void> endSignal;
    std::shared_future<void> ended = endSignal.get_future().share();
    std::atomic<bool> succeeded{false};
    // Last, so that a thread still running never outlives what it uses.
    std::jthread writer;
};

#endif
