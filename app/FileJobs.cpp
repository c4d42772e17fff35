#include "app/FileJobs.h"

#include <exception>
#include <utility>

#include <wx/weakref.h>
#include <wx/window.h>

#include "app/ProgressWindow.h"

struct FileJobs::Job {
    ProgressMonitor monitor{100, 0};
    Work work;
    Finish finish;
    std::string failure;  // written by the thread before it queues its completion
    wxWeakRef<ProgressWindow> progress;
    std::jthread thread;
};

namespace {

std::jthread StartThread(std::function<void(std::stop_token)> body) { return std::jthread(std::move(body)); }

}  // namespace

FileJobs::FileJobs(wxWindow* owner) : owner(owner), starter(StartThread), self(std::make_shared<FileJobs*>(this)) {}

FileJobs::~FileJobs() {
    // Stops every job (its stop callback sets the cancel flag its work watches) before the
    // threads are joined, one by one, with their jobs.
    for (std::unique_ptr<Job>& job : jobs) job->thread.request_stop();
    jobs.clear();
}

void FileJobs::SetThreadStarter(ThreadStarter chosen) { starter = chosen ? std::move(chosen) : StartThread; }

void FileJobs::Start(const char* description, Work work, Finish finish) {
    jobs.push_back(std::make_unique<Job>());
    Job* job = jobs.back().get();
    job->work = std::move(work);
    job->finish = std::move(finish);
    job->monitor.SetDescription(description);
    ProgressWindow* progress = new ProgressWindow(owner, false, true);
    progress->SetProgressMonitor(job->monitor);
    job->progress = progress;

    wxWindow* window = owner;
    std::weak_ptr<FileJobs*> jobs = self;
    auto body = [job, window, jobs](std::stop_token stop) {
        const std::stop_callback cancel(stop, [flag = job->monitor.GetCancelFlag()] { flag->store(true); });
        try {
            job->failure = job->work(job->monitor);
        } catch (const std::exception& error) {
            job->failure = std::string("stopped on an unexpected error: ") + error.what();
        } catch (...) {
            job->failure = "stopped on an unexpected error";
        }
        // Queued before the thread ends, so the destructor's join comes after it; a queued
        // call for a window being deleted goes with it, and one for this object once it is
        // gone finds nothing.
        window->CallAfter([job, jobs] {
            if (std::shared_ptr<FileJobs*> alive = jobs.lock()) (*alive)->Finished(job);
        });
    };
    try {
        job->thread = starter(std::move(body));
    } catch (const std::exception& error) {
        job->failure = std::string("the work could not be started: ") + error.what();
        Finished(job);
    }
}

void FileJobs::Finished(Job* job) {
    auto found = jobs.begin();
    while (found != jobs.end() && found->get() != job) ++found;
    if (found == jobs.end()) return;
    std::unique_ptr<Job> done = std::move(*found);
    jobs.erase(found);
    if (done->thread.joinable()) done->thread.join();
    // A message box must not open under an application-modal progress window.
    if (ProgressWindow* progress = done->progress.get()) progress->Destroy();
    // A cancel that came after the work was done changes nothing.
    const bool cancelled = !done->failure.empty() && done->monitor.CancelRequested();
    done->finish(done->failure, cancelled);
}
