#ifndef QUILLFEN_SUPPORT_PROGRESSMONITOR_H
#define QUILLFEN_SUPPORT_PROGRESSMONITOR_H

#include <pthread.h>

#include <atomic>
#include <memory>

#include "data/OmniString.h"

enum {
    ProgressRunning = 1,
    ProgressDone = 2,
    ProgressNoMonitor = 3,
};

struct ProgressRef {
    pthread_mutex_t mutex;
    double target;
    double progress;
    OmniString description;
    int status;
    int count;
    // Set by whoever shows the operation (a Cancel button); read by the work, also through
    // connections that watch it, without taking the mutex.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Shared, locked record of a long operation's progress (shared-body handle whose body
// guards its count and fields with a mutex, so handles may live on any thread).
class ProgressMonitor {
public:
    ProgressMonitor(double target, double progress);
    ProgressMonitor(const ProgressMonitor& other);
    ProgressMonitor& operator=(const ProgressMonitor& other);
    virtual ~ProgressMonitor();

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

    // Asks the work to stop; the work ends as it does on a failure, leaving nothing written.
    void RequestCancel();
    bool CancelRequested() const;
    // The flag itself, for a connection to watch (null without a monitor).
    std::shared_ptr<std::atomic<bool>> GetCancelFlag() const;

private:
    void Release();
    ProgressRef* ref;
};

#endif
