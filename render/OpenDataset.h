#ifndef QUILLFEN_RENDER_OPENDATASET_H
#define QUILLFEN_RENDER_OPENDATASET_H

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include <wx/string.h>

#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"

class Database;

// One open dataset and every background task it runs: the load (on a thread of its own,
// whose connections include the second-half reader and the raster reads), and once it has
// loaded the index write, the stems' rows reader and the long layout's cells' rowids reader
// its helper starts. It starts, stops and joins them all; results reach the caller's thread
// only through Options::deliver, so the owner needs no GUI type.
//
// Created, used and destroyed on one thread (the viewer's main thread). Destroying it stops
// and joins everything, in this order:
//   1. no delivery queued but not yet run reaches its callback any more;
//   2. the load: its stop token is stopped, which sets the load's cancel flag, so the
//      statement running fails at its next progress check (its second-half reader and
//      raster reads watch the same flag); then the thread is joined, and with it a write
//      the load had started, which rolls back;
//   3. a tree's first index (MakeTreeIndex): stopped (rolled back) and joined;
//   4. the helper's background work (RenderHelper::StopBackgroundWork): the stems' rows
//      reader, then the index write (rolled back unless committed), then the companions of
//      its connection;
//   5. the helper itself.
class OpenDataset {
public:
    // Hands a call to the thread that owns this object (the viewer: CallAfter). Called from
    // any task's thread.
    using Delivery = std::function<void(std::function<void()>)>;
    // Starts body on thread; false when no thread could be started (the load then fails).
    using ThreadStarter = std::function<bool(std::jthread& thread, std::function<void(std::stop_token)> body)>;
    // Makes the helper on the loading thread instead of the RenderHelper constructor (tests:
    // failures a file cannot cause).
    using HelperFactory =
        std::function<std::unique_ptr<RenderHelper>(wxString& path, const ProgressMonitor& monitor)>;

    struct Options {
        // Empty: calls run at once on the task's thread.
        Delivery deliver;
        // Empty: a std::jthread, false when the system refuses one.
        ThreadStarter startThread;
        HelperFactory makeHelper;
        RenderHelper::IndexWriting writing = RenderHelper::IndexWriting::InBackground;
        RenderHelper::TreeRows rows = RenderHelper::TreeRows::ReadAhead;
        // Test hooks, run on the task's own thread (see RenderHelper::TaskCalls).
        std::function<void(Database&)> loadOpened;
        std::function<void(Database&, std::stop_token)> indexWriteStarts;
        std::function<void(std::stop_token)> treeRowsStart;
        // On a tree index's thread with its connection, before it reads.
        std::function<void(Database&)> treeIndexOpened;
        // Delivered: the background index write stored a table or ended; the stems' rows
        // read ended.
        std::function<void()> indexWriteMoved;
        std::function<void()> treeRowsEnded;
    };

    explicit OpenDataset(Options options);
    // A helper made elsewhere (tests, a tool), owned from now on.
    OpenDataset(std::unique_ptr<RenderHelper> helper, Options options);
    ~OpenDataset();
    OpenDataset(const OpenDataset&) = delete;
    OpenDataset& operator=(const OpenDataset&) = delete;

    // Starts loading path on a thread of its own, reporting through monitor (whose cancel
    // flag stops it). done is delivered once the load has ended, also when its thread could
    // not be started; then Loaded, Helper and Failure tell the result. Once per object.
    void Load(const wxString& path, const ProgressMonitor& monitor, std::function<void()> done);
    // Asks the load to stop, as its progress window's Cancel does; does not wait.
    void Cancel();
    // Builds the index table of a tree's own layers (the first time one is shown) on a
    // thread and a connection of its own, reporting through monitor, whose cancel flag (or
    // the owner going) stops it: the build's transaction then rolls back. done is delivered
    // with whether the table was made; false from here when there is nothing to build or no
    // thread could start, or without Options::deliver (the helper then builds as ever, on
    // the caller's thread).
    bool MakeTreeIndex(const wxString& name, const ProgressMonitor& monitor, std::function<void(bool made)> done);

    // After done: whether the load ended with a helper that can be shown.
    bool Loaded() const { return helper && failure.empty(); }
    RenderHelper* Helper() const { return helper.get(); }
    // Why the load failed ("" when it did not); after a cancel, whatever the stop left.
    const wxString& Failure() const { return failure; }
    // After done: whether the load had been asked to stop when it ended.
    bool Cancelled() const { return cancelled; }
    const wxString& Path() const { return path; }

private:
    // What a delivery carries: calls queued for a destroyed owner are dropped.
    void Deliver(std::function<void()> call);
    void RunLoad();
    RenderHelper::TaskCalls Calls();

    Options options;
    wxString path;
    ProgressMonitor monitor{0, 0};
    std::function<void()> done;
    // Set on the loading thread, read on the owner's once done has been delivered (or the
    // thread has been joined).
    std::unique_ptr<RenderHelper> helper;
    wxString failure;
    bool cancelled = false;
    // Owner's thread only: turned false first thing in the destructor.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::jthread load;
    std::jthread task;
};

#endif
