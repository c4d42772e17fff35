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

// Changes the body under its lock; a monitor without a body ignores the change.
template <typename Change>
void Update(ProgressRef* body, Change change) {
    if (!body) return;
    BodyLock lock(body);
    change(*body);
}

// Reads the body under its lock; a monitor without a body gives the fallback.
template <typename Value, typename Read>
Value ReadBody(ProgressRef* body, Value fallback, Read read) {
    if (!body) return fallback;
    BodyLock lock(body);
    return read(*body);
}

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
    return ReadBody(ref, static_cast<int>(ProgressNoMonitor), [](const ProgressRef& body) { return body.status; });
}

void ProgressMonitor::SetDescription(const char* text) {
    if (!ref) return;
    OmniString description;  // appended, not formatted: the text may hold '%'
    description.Append(text ? text : "");
    BodyLock lock(ref);
    ref->description = description;
}

void ProgressMonitor::SetDescription(const OmniString& description) {
    Update(ref, [&](ProgressRef& body) { body.description = description; });
}

OmniString ProgressMonitor::GetDescription() const {
    return ReadBody(ref, OmniString(), [](const ProgressRef& body) { return body.description; });
}

void ProgressMonitor::SetTarget(double target) {
    Update(ref, [=](ProgressRef& body) { body.target = target; });
}

void ProgressMonitor::IncTarget(double delta) {
    Update(ref, [=](ProgressRef& body) { body.target += delta; });
}

void ProgressMonitor::SetProgress(double progress) {
    Update(ref, [=](ProgressRef& body) { body.progress = progress; });
}

void ProgressMonitor::IncProgress(double delta) {
    Update(ref, [=](ProgressRef& body) { body.progress += delta; });
}

double ProgressMonitor::GetTarget() const {
    return ReadBody(ref, 0.0, [](const ProgressRef& body) { return body.target; });
}

double ProgressMonitor::GetProgress() const {
    return ReadBody(ref, 0.0, [](const ProgressRef& body) { return body.progress; });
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

void ProgressMonitor::RequestCancel() {
    if (ref) ref->cancel->store(true);
}

bool ProgressMonitor::CancelRequested() const { return ref && ref->cancel->load(); }

std::shared_ptr<std::atomic<bool>> ProgressMonitor::GetCancelFlag() const {
    return ref ? ref->cancel : nullptr;
}
