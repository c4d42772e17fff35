#ifndef QUILLFEN_MODEL_INDEXTABLEWRITE_H
#define QUILLFEN_MODEL_INDEXTABLEWRITE_H

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "data/Database.h"
#include "model/SourceRead.h"
#include "support/ProgressMonitor.h"

// Writes the index tables a load worked out in memory (SourceShare::pending, with the cells
// they came from) on a thread and a connection of its own, all of them in one transaction:
// a kill at any moment leaves none of them, and the next open builds them again. An index
// that another program stored meanwhile (found registered, recorded for this source and
// sound once the write lock is held) is left as it is.
class IndexTableWrite {
public:
    // Takes the cells and the pending indexes out of the share. Nothing runs before Start.
    IndexTableWrite(std::string path, const char* dataTable, const Query& source, const char* xColumn,
                    const char* yColumn, SourceShare& share, const ProgressMonitor& progress);
    // Waits for the write: it is never abandoned half-way.
    ~IndexTableWrite();
    IndexTableWrite(const IndexTableWrite&) = delete;
    IndexTableWrite& operator=(const IndexTableWrite&) = delete;

    // For tests: called on the writing thread with its connection before anything is written.
    void SetConnectionHook(std::function<void(Database&)> hook) { connectionHook = std::move(hook); }

    void Start();
    // Blocks until the write has ended (at once when it never started or has ended).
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

    std::string path;
    std::string dataTable;
    Query source;
    std::string xColumn, yColumn;
    std::vector<CellSums> cells;
    std::vector<IndexContent> contents;
    ProgressMonitor progress;
    std::function<void(Database&)> connectionHook;
    std::thread writer;
    std::atomic<bool> finished{false};
    std::promise<void> endSignal;
    std::shared_future<void> ended = endSignal.get_future().share();
    std::atomic<bool> succeeded{false};
};

#endif
