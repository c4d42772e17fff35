#include "support/ProgressMonitor.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

struct ProgressRef {
    std::mutex mutex;
    double target = 0;
    double progress = 0;
    OmniString description;  // the outermost body's only: what is shown
    int status = ProgressRunning;
    // Set by whoever shows the operation (a Cancel button); read by the work, also through
    // connections that watch it, without taking the mutex. One flag for a whole family.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<const ProgressMonitor::Listener> listener;  // the outermost body's only

    // A child's place in its parent (null for the outermost body), in the parent's units.
    std::shared_ptr<ProgressRef> parent;
    double begin = 0, end = 0;
};

namespace {

ProgressRef* Root(ProgressRef* body) {
    while (body->parent) body = body->parent.get();
    return body;
}

// Where a child's progress lands in its parent: its share of its target, never outside its
// range, so that a part reporting too much cannot walk into the next part's.
double InParent(const ProgressRef& child) {
    double share = child.target != 0.0 ? child.progress / child.target : 0.0;
    if (share != share) share = 0.0;
    share = std::clamp(share, 0.0, 1.0);
    return child.begin + (child.end - child.begin) * share;
}

void Notify(ProgressRef* body) {
    ProgressRef* root = Root(body);
    std::shared_ptr<const ProgressMonitor::Listener> listener;
    {
        std::lock_guard<std::mutex> lock(root->mutex);
        listener = root->listener;
    }
    if (listener && *listener) (*listener)();
}

// Changes the body's progress or target under its lock, then carries the result up through
// its parents (one lock at a time, child first), then tells the listener the outermost body
// holds.
template <typename Change>
void ChangeProgress(ProgressRef* body, Change change) {
    if (!body) return;
    std::shared_ptr<const ProgressMonitor::Listener> listener;
    double landed;
    {
        std::lock_guard<std::mutex> lock(body->mutex);
        change(*body);
        landed = InParent(*body);
        if (!body->parent) listener = body->listener;
    }
    for (ProgressRef* child = body; child->parent; child = child->parent.get()) {
        ProgressRef* parent = child->parent.get();
        std::lock_guard<std::mutex> lock(parent->mutex);
        parent->progress = landed;
        landed = InParent(*parent);
        if (!parent->parent) listener = parent->listener;
    }
    if (listener && *listener) (*listener)();
}

template <typename Value, typename Read>
Value ReadBody(ProgressRef* body, Value fallback, Read read) {
    if (!body) return fallback;
    std::lock_guard<std::mutex> lock(body->mutex);
    return read(*body);
}

}  // namespace

ProgressMonitor::ProgressMonitor(double target, double progress) : ref(std::make_shared<ProgressRef>()) {
    ref->target = target;
    ref->progress = progress;
    ref->cancel = std::make_shared<std::atomic<bool>>(false);
}

ProgressMonitor::ProgressMonitor(std::shared_ptr<ProgressRef> body) : ref(std::move(body)) {}

ProgressMonitor::~ProgressMonitor() = default;

ProgressMonitor ProgressMonitor::Range(double begin, double end) const {
    if (!ref) return ProgressMonitor(nullptr);
    auto child = std::make_shared<ProgressRef>();
    child->target = 1.0;
    child->cancel = ref->cancel;
    child->parent = ref;
    child->begin = begin;
    child->end = end;
    return ProgressMonitor(std::move(child));
}

void ProgressMonitor::SetListener(Listener listener) {
    if (!ref) return;
    ProgressRef* root = Root(ref.get());
    auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    std::lock_guard<std::mutex> lock(root->mutex);
    root->listener = std::move(shared);
}

void ProgressMonitor::SetStatus(int status) {
    if (!ref || (status != ProgressRunning && status != ProgressDone)) return;
    {
        std::lock_guard<std::mutex> lock(ref->mutex);
        ref->status = status;
    }
    if (!ref->parent) Notify(ref.get());
}

int ProgressMonitor::GetStatus() const {
    return ReadBody(ref.get(), static_cast<int>(ProgressNoMonitor), [](const ProgressRef& body) { return body.status; });
}

void ProgressMonitor::SetDescription(const char* text) {
    OmniString description;  // appended, not formatted: the text may hold '%'
    description.Append(text ? text : "");
    SetDescription(description);
}

void ProgressMonitor::SetDescription(const OmniString& description) {
    if (!ref) return;
    ProgressRef* root = Root(ref.get());
    {
        std::lock_guard<std::mutex> lock(root->mutex);
        root->description = description;
    }
    Notify(root);
}

OmniString ProgressMonitor::GetDescription() const {
    return ref ? ReadBody(Root(ref.get()), OmniString(), [](const ProgressRef& body) { return body.description; })
               : OmniString();
}

void ProgressMonitor::SetTarget(double target) {
    ChangeProgress(ref.get(), [=](ProgressRef& body) { body.target = target; });
}

void ProgressMonitor::IncTarget(double delta) {
    ChangeProgress(ref.get(), [=](ProgressRef& body) { body.target += delta; });
}

void ProgressMonitor::SetProgress(double progress) {
    ChangeProgress(ref.get(), [=](ProgressRef& body) { body.progress = progress; });
}

void ProgressMonitor::IncProgress(double delta) {
    ChangeProgress(ref.get(), [=](ProgressRef& body) { body.progress += delta; });
}

double ProgressMonitor::GetTarget() const {
    return ReadBody(ref.get(), 0.0, [](const ProgressRef& body) { return body.target; });
}

double ProgressMonitor::GetProgress() const {
    return ReadBody(ref.get(), 0.0, [](const ProgressRef& body) { return body.progress; });
}

int ProgressMonitor::GetPercentage() const {
    if (!ref) return 0;
    double progress, target;
    {
        std::lock_guard<std::mutex> lock(ref->mutex);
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
