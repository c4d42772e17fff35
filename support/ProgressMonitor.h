#ifndef QUILLFEN_SUPPORT_PROGRESSMONITOR_H
#define QUILLFEN_SUPPORT_PROGRESSMONITOR_H

#include <atomic>
#include <functional>
#include <memory>

#include "data/OmniString.h"

enum {
    ProgressRunning = 1,
    ProgressDone = 2,
    ProgressNoMonitor = 3,
};

struct ProgressRef;

// Shared, locked record of a long operation's progress (a handle: copies share one body,
// whose fields are guarded by a mutex, so handles may live on any thread).
//
// A part of the work reports into a range of its parent's: Range(begin, end) gives a child
// whose own progress runs from 0 to its own target (1 unless set) and lands, scaled, between
// begin and end of the parent's units. The child shares the parent's description, cancel
// flag and listener; its status is its own, so a part that is done ends nothing shown.
class ProgressMonitor {
public:
    ProgressMonitor(double target, double progress);
    virtual ~ProgressMonitor();
    ProgressMonitor(const ProgressMonitor& other) = default;
    ProgressMonitor& operator=(const ProgressMonitor& other) = default;

    void SetStatus(int status);
    int GetStatus() const;
    void SetDescription(const char* text);
    void SetDescription(const OmniString& description);
    OmniString GetDescription() const;
    void SetTarget(double target);
    void IncTarget(double delta);
    void SetProgress(double progress);
    void IncProgress(double delta);
    double GetTarget() const;
    double GetProgress() const;
    int GetPercentage() const;

    // A child reporting into [begin, end] of this monitor's progress.
    ProgressMonitor Range(double begin, double end) const;

    // Called after every change of the outermost monitor's progress, target, description or
    // status, on the thread that made it and with no lock held: it must be quick (whoever
    // shows the progress queues a look for its own thread). One listener per monitor
    // family; an empty one removes it.
    using Listener = std::function<void()>;
    void SetListener(Listener listener);

    // Asks the work to stop; the work ends as it does on a failure, leaving nothing written.
    void RequestCancel();
    bool CancelRequested() const;
    // The flag itself, for a connection to watch (null without a monitor).
    std::shared_ptr<std::atomic<bool>> GetCancelFlag() const;

private:
    explicit ProgressMonitor(std::shared_ptr<ProgressRef> body);
    std::shared_ptr<ProgressRef> ref;
};

#endif
