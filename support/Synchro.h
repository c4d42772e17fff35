#ifndef QUILLFEN_SUPPORT_SYNCHRO_H
#define QUILLFEN_SUPPORT_SYNCHRO_H

#include <pthread.h>

#include <wx/event.h>

typedef void* (*ThreadFunction)(void*);

// Receives the result of a call made on another thread.
class AsyncReturn {
public:
    AsyncReturn();
    ~AsyncReturn();
    AsyncReturn(const AsyncReturn&) = delete;
    AsyncReturn& operator=(const AsyncReturn&) = delete;

    void SetValue(void* value);
    void* GetValue();
    bool HasValue();

private:
    void* value;
    bool hasValue;
    pthread_mutex_t mutex;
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

void CallInNewThread(ThreadFunction function, void* argument);
AsyncReturn* CallInMainThread(ThreadFunction function, void* argument);
void* CallInMainThreadB(ThreadFunction function, void* argument);
void* _CallInNewThread(void* record);

#endif
