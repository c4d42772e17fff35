#ifndef QUILLFEN_APP_FILEJOBS_H
#define QUILLFEN_APP_FILEJOBS_H

#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "support/ProgressMonitor.h"

class wxWindow;

// The file jobs of one main window (import, exports, Delete Index Tables), each on a thread
// this object owns, behind an application-modal progress window with Cancel. The window's
// Cancel (or Esc) and the thread's stop token both set the job's monitor's cancel flag,
// which the work watches between rows and its connections watch inside a statement. The
// result comes back to the main thread through the owner's CallAfter; the thread is joined
// there, and in the destructor (which asks every running job to stop first).
class FileJobs {
public:
    // Returns "" or why the job failed.
    using Work = std::function<std::string(ProgressMonitor&)>;
    // On the main thread once the job is over, whatever happened; cancelled when it failed
    // after a cancel was asked for.
    using Finish = std::function<void(const std::string& failure, bool cancelled)>;
    // Starts a thread running the body; throws (std::system_error) when it cannot.
    using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;

    explicit FileJobs(wxWindow* owner);
    ~FileJobs();
    FileJobs(const FileJobs&) = delete;
    FileJobs& operator=(const FileJobs&) = delete;

    // Shows the progress window and starts the work. A thread that cannot start is the job's
    // failure: the window closes and finish hears why.
    void Start(const char* description, Work work, Finish finish);
    // How the threads are started (tests hold a job back, or fail its start).
    void SetThreadStarter(ThreadStarter starter);
    bool Running() const { return !jobs.empty(); }

private:
    struct Job;
    void Finished(Job* job);

    wxWindow* owner;
    ThreadStarter starter;
    std::list<std::unique_ptr<Job>> jobs;
    // What a queued completion reaches this object through: gone with it, so a completion
    // still queued on an owner that outlives it finds nothing (main thread only).
    std::shared_ptr<FileJobs*> self;
};

#endif
