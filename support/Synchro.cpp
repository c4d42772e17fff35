#include "support/Synchro.h"

#include <cstdio>
#include <cstdlib>
#include <sched.h>

#include "support/OutOfMemory.h"

const wxEventType CALL_EVT = wxNewEventType();

namespace {

CallRecord* NewRecord(ThreadFunction function, void* argument, AsyncReturn* result) {
    CallRecord* record = static_cast<CallRecord*>(CheckedMalloc(sizeof(CallRecord)));
    record->function = function;
    record->argument = argument;
    record->result = result;
    return record;
}

// Runs a record on the current thread, hands over the result and frees the record.
void RunRecord(CallRecord* record) {
    void* value = record->function ? record->function(record->argument) : nullptr;
    if (record->result) {
        record->result->SetValue(value);
        record->result->Release();
    }
    free(record);
}

void Post(CallRecord* record) {
    if (!gDispatcher) {
        // Dropped: nothing can run it. Still let go of what the call held.
        if (record->result) record->result->Release();
        free(record);
        return;
    }
    DispatchEvent event(record);
    gDispatcher->AddPendingEvent(event);
}

}  // namespace

// ---------------------------------------------------------------------------------

AsyncReturn::AsyncReturn() : value(nullptr), hasValue(false) {
    pthread_mutex_init(&mutex, nullptr);
}

AsyncReturn::~AsyncReturn() {
    pthread_mutex_destroy(&mutex);
}

void AsyncReturn::SetValue(void* newValue) {
    pthread_mutex_lock(&mutex);
    value = newValue;
    hasValue = true;
    pthread_mutex_unlock(&mutex);
}

void* AsyncReturn::GetValue() {
    pthread_mutex_lock(&mutex);
    void* current = value;
    pthread_mutex_unlock(&mutex);
    return current;
}

bool AsyncReturn::HasValue() {
    pthread_mutex_lock(&mutex);
    bool present = hasValue;
    pthread_mutex_unlock(&mutex);
    return present;
}

void AsyncReturn::Retain() {
    holders.fetch_add(1, std::memory_order_relaxed);
}

void AsyncReturn::Release() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(DispatchEvent, wxEvent);

DispatchEvent::DispatchEvent(CallRecord* record) : wxEvent(0, CALL_EVT), record(record) {}

DispatchEvent::DispatchEvent(const DispatchEvent& other) : wxEvent(other), record(other.record) {
    SetEventType(other.GetEventType());
}

wxEvent* DispatchEvent::Clone() const {
    return new DispatchEvent(*this);
}

typedef void (wxEvtHandler::*DispatchEventFunction)(DispatchEvent&);
#define DispatchEventHandler(func) wxEVENT_HANDLER_CAST(DispatchEventFunction, func)

wxBEGIN_EVENT_TABLE(Dispatcher, wxEvtHandler)
    wx__DECLARE_EVT1(CALL_EVT, wxID_ANY, DispatchEventHandler(Dispatcher::OnCall))
wxEND_EVENT_TABLE()

void Dispatcher::OnCall(DispatchEvent& event) {
    CallRecord* record = event.GetRecord();
    if (record) RunRecord(record);
}

// Created during static initialisation so calls can be posted before the application
// object exists; it lives as long as the process.
Dispatcher* gDispatcher = new Dispatcher;

// ---------------------------------------------------------------------------------

void* _CallInNewThread(void* record) {
    RunRecord(static_cast<CallRecord*>(record));
    return nullptr;
}

bool CallInNewThread(ThreadFunction function, void* argument) {
    // Nobody can collect a new thread's result: its record is the only holder and frees it.
    CallRecord* record = NewRecord(function, argument, new AsyncReturn);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, _CallInNewThread, record) == 0) {
        pthread_detach(thread);  // nobody joins it, so its resources go when it ends
        return true;
    }
    record->result->Release();
    free(record);
    return false;
}

AsyncReturn* CallInMainThread(ThreadFunction function, void* argument) {
    AsyncReturn* result = new AsyncReturn;
    result->Retain();  // one holder for the caller, one for the pending call
    Post(NewRecord(function, argument, result));
    return result;
}

void PostToMainThread(ThreadFunction function, void* argument) {
    Post(NewRecord(function, argument, nullptr));
}

void* CallInMainThreadB(ThreadFunction function, void* argument) {
    AsyncReturn* result = CallInMainThread(function, argument);
    while (!result->HasValue()) {
        // Waits for the main thread; yielding keeps the wait from starving it on two cores.
        sched_yield();
    }
    void* value = result->GetValue();
    result->Release();
    return value;
}
