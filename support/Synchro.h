#ifndef QUILLFEN_SUPPORT_SYNCHRO_H
#define QUILLFEN_SUPPORT_SYNCHRO_H

#include <pthread.h>

#include <atomic>

#include <wx/event.h>

typedef void* (*ThreadFunction)(void*);

// Receives the result of a call made on another thread.
//
// Ownership: one made by CallInMainThread is shared by the caller and the pending call.
// The call lets go of it once the value is set; the caller lets go with Release() when it
// no longer wants the value (before or after the call has run). Whoever lets go last
// frees it. Callers that never want the value use PostToMainThread instead, which leaves
// nothing behind. One made with new by its user starts with that user as sole holder.
class AsyncReturn {
public:
    AsyncReturn();
    ~AsyncReturn();
    AsyncReturn(const AsyncReturn&) = delete;
    AsyncReturn& operator=(const AsyncReturn&) = delete;

    void SetValue(void* value);
    void* GetValue();
    bool HasValue();

    void Retain();   // one more holder
    void Release();  // this holder is done; the last one frees the object

private:
    void* value;
    bool hasValue;
    pthread_mutex_t mutex;
    std::atomic<int> holders{1};
};

struct CallRecord {
    ThreadFunction function;
    void* argument;
    AsyncReturn* result;
};

extern const wxEventType CALL_EVT;

class DispatchEvent : public wxEvent {
public:
    explicit DispatchEvent(CallRecord* record = nullptr);
    DispatchEvent(const DispatchEvent& other);
    wxEvent* Clone() const override;
    CallRecord* GetRecord() const { return record; }

private:
    CallRecord* record;
    wxDECLARE_DYNAMIC_CLASS(DispatchEvent);
};

// Runs calls posted to the main thread.
class Dispatcher : public wxEvtHandler {
public:
    void OnCall(DispatchEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

extern Dispatcher* gDispatcher;

// Runs the function on a new, detached thread; returns at once. False when the system
// could not start a thread: the function never runs and the argument stays the caller's.
bool CallInNewThread(ThreadFunction function, void* argument);
// Queues the call for the main thread; the caller holds the returned object (see above).
AsyncReturn* CallInMainThread(ThreadFunction function, void* argument);
// Queues the call for the main thread when nobody wants its result.
void PostToMainThread(ThreadFunction function, void* argument);
// Waits for the main thread's result; never call it on the main thread.
void* CallInMainThreadB(ThreadFunction function, void* argument);
void* _CallInNewThread(void* record);

#endif
