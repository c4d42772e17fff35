#include "support/ProgressMonitor.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/OutOfMemory.h"

namespace {

// Holds the body's mutex for one read or write.
class BodyLock {
public:
    explicit BodyLock(ProgressRef* body) : body(body) { pthread_mutex_lock(&body->mutex); }
    ~BodyLock() { pthread_mutex_unlock(&body->mutex); }
    BodyLock(const BodyLock&) = delete;
    BodyLock& operator=(const BodyLock&) = delete;

private:
    ProgressRef* body;
};

}  // namespace

ProgressMonitor::ProgressMonitor(double target, double progress) : ref(NewBody<ProgressRef>()) {
    pthread_mutex_init(&ref->mutex, nullptr);
    ref->target = target;
    ref->progress = progress;
    ref->status = ProgressRunning;
    ref->count = 1;
}

ProgressMonitor::ProgressMonitor(const ProgressMonitor& other) : ref(other.ref) {
    if (ref) {
        BodyLock lock(ref);
        ++ref->count;
    }
}

ProgressMonitor& ProgressMonitor::operator=(const ProgressMonitor& other) {
    if (this == &other || ref == other.ref) return *this;
    Release();
    ref = other.ref;
    if (ref) {
        BodyLock lock(ref);
        ++ref->count;
    }
    return *this;
}

ProgressMonitor::~ProgressMonitor() {
    Release();
}

void ProgressMonitor::Release() {
    if (!ref) return;
    bool last;
    {
        BodyLock lock(ref);
        last = --ref->count == 0;
    }
    if (last) {
        pthread_mutex_destroy(&ref->mutex);
        delete ref;  // releases the description with it
    }
    ref = nullptr;
}

void ProgressMonitor::SetStatus(int status) {
    if (!ref || (status != ProgressRunning && status != ProgressDone)) return;
    BodyLock lock(ref);
    ref->status = status;
}

int ProgressMonitor::GetStatus() const {
    if (!ref) return ProgressNoMonitor;
    BodyLock lock(ref);
    return ref->status;
}

void ProgressMonitor::SetDescription(const char* text) {
    if (!ref) return;
    OmniString description;  // appended, not formatted: the text may hold '%'
    description.Append(text ? text : "");
    BodyLock lock(ref);
    ref->description = description;
}

void ProgressMonitor::SetDescription(const OmniString& description) {
    if (!ref) return;
    BodyLock lock(ref);
    ref->description = description;
}

OmniString ProgressMonitor::GetDescription() const {
    if (!ref) return OmniString();
    BodyLock lock(ref);
    return ref->description;
}

void ProgressMonitor::SetTarget(double target) {
    if (!ref) return;
    BodyLock lock(ref);
    ref->target = target;
}

void ProgressMonitor::IncTarget(double delta) {
    if (!ref) return;
    BodyLock lock(ref);
    ref->target += delta;
}

void ProgressMonitor::SetProgress(double progress) {
    if (!ref) return;
    BodyLock lock(ref);
    ref->progress = progress;
}

void ProgressMonitor::IncProgress(double delta) {
    if (!ref) return;
    BodyLock lock(ref);
    ref->progress += delta;
}

double ProgressMonitor::GetTarget() const {
    if (!ref) return 0.0;
    BodyLock lock(ref);
    return ref->target;
}

double ProgressMonitor::GetProgress() const {
    if (!ref) return 0.0;
    BodyLock lock(ref);
    return ref->progress;
}

int ProgressMonitor::GetPercentage() const {
    if (!ref) return 0;
    double progress, target;
    {
        BodyLock lock(ref);
        progress = ref->progress;
        target = ref->target;
    }
    if (target == 0.0) return 0;
    double percentage = progress / target * 100.0;
    // Truncation toward zero; values an int cannot hold are clamped instead of undefined.
    if (percentage != percentage) return 0;
    if (percentage >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (percentage <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(percentage);
}
