#ifndef QUILLFEN_MODEL_INDEXTABLEWRITE_H
#define QUILLFEN_MODEL_INDEXTABLEWRITE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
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

    // For tests: called on the writing thread with its connection before anything is written.
    void SetConnectionHook(std::function<void(Database&)> hook) { connectionHook = std::move(hook); }

    // Run inside the write's transaction once every index is written, before the commit
    // (storing what else the load wants kept with the indexes); its failure is its to log.
    void SetFinalStep(std::function<bool(Dataset&)> step) { finalStep = std::move(step); }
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
    bool Finished() const { return finished.load(); }
    // Ready once the write has ended (or the object is gone): for another thread to wait on.
    std::shared_future<void> Ended() const { return ended; }
    // The write's progress (a shared handle), readable from any thread.
    ProgressMonitor Progress() const { return progress; }
    // After the write: whether every index is stored (written now or found stored).
    bool Succeeded() const { return succeeded.load(); }

private:
    void Run();
    // The next index to write, or null once the contents are complete and all are taken.
    const IndexContent* Next(size_t taken);

    std::string path;
    std::string dataTable;
    Query source;
    std::string xColumn, yColumn;
    std::vector<CellSums> cells;
    ProgressMonitor progress;
    std::function<void(Database&)> connectionHook;
    std::function<bool(Dataset&)> finalStep;
    std::function<bool(Dataset&)> firstStep;
    // Set once the write is to keep nothing: stops the statement the writer runs.
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    std::thread writer;

    // Filled by the load's thread, read by the writer's: a deque keeps the indexes taken
    // in place while more are added.
    std::mutex handOver;
    std::condition_variable handedOver;
    std::deque<IndexContent> contents;
    bool complete = true;
    bool keep = true;
    bool sameCells = true;
    int64_t cellsVersion;  // the share's data version when its cells were taken

    std::atomic<bool> finished{false};
    std::promise<void> endSignal;
    std::shared_future<void> ended = endSignal.get_future().share();
    std::atomic<bool> succeeded{false};
};

#endif
