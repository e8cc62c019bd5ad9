// Thread objects: a class derived from CThread puts its work into Run; Start
// runs it on a new detached thread. There is no joining, stopping or waiting;
// threads coordinate through flags of their own. An object may be started
// again while an earlier run is going on; its members are shared by all runs.
// The object must outlive every run of it.
#pragma once

#include <cstdint>
#include <thread>

class CThread;

// Created on the heap by every Start, handed to the new thread and deleted by
// that thread when it ends.
struct ThreadStartRecord
{
    CThread *object = nullptr;
    uint32_t stackSize = 0; // 0: the platform's default
    std::thread::id threadHandle; // set by the new thread itself
    uint32_t result = 0; // what Run returned
};

class CThread
{
public:
    virtual ~CThread();
    // The thread's work; record is this run's start record.
    virtual uint32_t Run(ThreadStartRecord *record) = 0;
    // Called after Run while the record still names this object; does nothing here.
    virtual void OnExit(ThreadStartRecord *record);
    // A further hook that does nothing and is never called.
    virtual void Reserved();

    // Starts a run on a new thread and returns at once. False when the platform
    // cannot create a thread (nothing runs then).
    bool Start();

    // The new thread's entry, given its record: 0 without a record, 1 when the
    // record names no object; otherwise runs the object, stores the result in
    // the record, calls OnExit when the record still names the same object,
    // and gives 0. The record stays the caller's.
    static uint32_t EntryProcedure(ThreadStartRecord *record);
};
