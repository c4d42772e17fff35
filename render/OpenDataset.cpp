#include "render/OpenDataset.h"

#include <exception>
#include <system_error>
#include <utility>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/UptakeGridData.h"
#include "support/Log.h"
#include "support/Utf8.h"

namespace {

// Why the helper cannot be shown, or "" when it can. Runs on the loading thread, which
// still owns the helper's database connection. The helper has checked the file, its
// tables, its indexes and the faults its connection met (the renderer tool tells the same).
wxString LoadFailure(RenderHelper* helper) {
    if (!helper) return "The file could not be opened as a dataset.";
    if (!helper->GetLoadError().empty()) return helper->GetLoadError();
    if (!helper->IsLoaded()) return "The file holds no root and stem data.";
    return wxString();
}

bool StartJThread(std::jthread& thread, std::function<void(std::stop_token)> body) {
    try {
        thread = std::jthread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// A call handed to the owner's thread, dropped there once the owner is gone. Without a
// delivery it runs at once on the task's thread (the owner joins that thread before it goes).
std::function<void()> Delivered(const OpenDataset::Delivery& deliver, const std::shared_ptr<bool>& alive,
                                std::function<void()> call) {
    if (!call) return nullptr;
    if (!deliver) return call;
    return [deliver, alive, call = std::move(call)] {
        deliver([alive, call] {
            if (*alive) call();
        });
    };
}

}  // namespace

OpenDataset::OpenDataset(Options options) : options(std::move(options)) {}

OpenDataset::OpenDataset(std::unique_ptr<RenderHelper> made, Options options)
    : options(std::move(options)), helper(std::move(made)) {
    if (helper) path = helper->GetDatasetPath();
}

OpenDataset::~OpenDataset() {
    *alive = false;
    if (load.joinable()) {
        load.request_stop();
        load.join();
    }
    if (task.joinable()) {
        task.request_stop();
        task.join();
    }
    if (helper) helper->StopBackgroundWork();
    helper.reset();
}

bool OpenDataset::MakeTreeIndex(const wxString& name, const ProgressMonitor& progress,
                                std::function<void(bool)> done) {
    // Without a delivery there is no thread to hand the end to: the caller builds itself.
    if (!options.deliver || !helper || !helper->StemGridPending(name)) return false;
    if (task.joinable()) task.join();
    std::string source, rows;
    helper->StemGridQueries(name, source, rows);
    const std::string file = Utf8(path);
    ProgressMonitor sink(progress);
    auto body = [this, file, source, rows, progress = sink, done](std::stop_token stop) mutable {
        const std::stop_callback onStop(stop, [flag = progress.GetCancelFlag()] { flag->store(true); });
        bool made = false;
        {
            // A connection of its own: the window's may go on drawing from memory meanwhile.
            Database database(file.c_str());
            database.WatchStopFlag(progress.GetCancelFlag());
            if (options.treeIndexOpened) options.treeIndexOpened(database);
            Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
            Query rowsQuery;
            if (!rows.empty()) rowsQuery.SetQuery("%s", rows.c_str());
            UptakeGridData grid(&dataset, Query("%s", source.c_str()), "grid", "x_coord", "y_coord", progress, nullptr,
                                rowsQuery);
            made = !progress.CancelRequested() && !database.WasStopped();
        }
        progress.SetStatus(ProgressDone);
        Deliver([done, made] { done(made); });
    };
    const ThreadStarter& start = options.startThread ? options.startThread : ThreadStarter(StartJThread);
    return start(task, body);
}

RenderHelper::TaskCalls OpenDataset::Calls() {
    RenderHelper::TaskCalls calls;
    calls.loadOpened = options.loadOpened;
    calls.indexWriteStarts = options.indexWriteStarts;
    calls.treeRowsStart = options.treeRowsStart;
    calls.indexWriteMoved = Delivered(options.deliver, alive, options.indexWriteMoved);
    calls.treeRowsEnded = Delivered(options.deliver, alive, options.treeRowsEnded);
    return calls;
}

void OpenDataset::Deliver(std::function<void()> call) {
    if (std::function<void()> handed = Delivered(options.deliver, alive, std::move(call))) handed();
}

void OpenDataset::Cancel() { monitor.RequestCancel(); }

void OpenDataset::Load(const wxString& file, const ProgressMonitor& progress, std::function<void()> finished) {
    if (load.joinable() || helper) return;
    // A copy of the characters of its own for the other thread.
    path = wxString(file.wc_str());
    monitor = progress;
    done = std::move(finished);
    auto body = [this](std::stop_token stop) {
        // A stop (the owner going) is the Cancel of the progress window: every connection of
        // the load watches the monitor's flag.
        const std::stop_callback onStop(stop, [this] { monitor.RequestCancel(); });
        RunLoad();
    };
    const ThreadStarter& start = options.startThread ? options.startThread : ThreadStarter(StartJThread);
    if (!start(load, body)) {
        // Ends like any failed load: the completion closes the progress window and says why.
        Logf(LOG_ERROR, "Loading %s: the loading thread could not be started.", Utf8(path).c_str());
        failure = "The loading thread could not be started: the system is short of resources. Close "
                  "other programs and open the file again.";
        monitor.SetStatus(ProgressDone);
        Deliver(done);
    }
}

void OpenDataset::RunLoad() {
    // Whatever happens here, the monitor must end up done and the completion must run:
    // otherwise the progress window stays up and the application stays blocked.
    try {
        if (options.makeHelper)
            helper = options.makeHelper(path, monitor);
        else
            helper = std::make_unique<RenderHelper>(path, monitor, options.writing, options.rows, Calls());
        failure = LoadFailure(helper.get());
    } catch (const std::exception& error) {
        Logf(LOG_ERROR, "Loading %s stopped: %s", Utf8(path).c_str(), error.what());
        failure = wxString::Format("Loading stopped on an unexpected error: %s", wxString::FromUTF8(error.what()));
    } catch (...) {
        Logf(LOG_ERROR, "Loading %s stopped on an unknown error.", Utf8(path).c_str());
        failure = "Loading stopped on an unexpected error.";
    }
    // Read before the helper's background work is stopped, which sets the same flag.
    cancelled = monitor.CancelRequested();
    // A helper that cannot be shown goes with its background work at once, on this thread:
    // a write it started rolls back.
    if (!failure.empty() && helper) {
        helper->StopBackgroundWork();
        helper.reset();
    }
    monitor.SetStatus(ProgressDone);
    Deliver(done);
}
