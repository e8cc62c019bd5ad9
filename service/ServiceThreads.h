// The service's small thread objects: the heartbeat, the keep-awake loop of a
// job, and the job pickup loop (which runs on a thread of its own, because the
// main thread serves the windows).
#pragma once

#include "ServiceState.h"
#include "Thread.h"

#include <functional>

// Writes ValAlive every 13150 ms, for ever, while the service's work goes on
// (CServiceState::AllMoving): a service whose pickup loop or job worker has
// stopped gets no heartbeat, so the monitor replaces it. Each beat is also
// broadcast (platform::HeartbeatMessage), which needs no free space on the disk.
class CHeartbeatThread : public CThread
{
public:
    // The registry's save (0 on success) and the datagram's send; tests put their own.
    using SaveFunction = std::function<int(const SettingsRecord &)>;
    using SendFunction = std::function<void(uint32_t seconds)>;
    CHeartbeatThread(
        CServiceState &state, platform::ClockFunction clock,
        SaveFunction saveAlive = [](const SettingsRecord &r) { return SaveAlive(r); },
        SendFunction sendBeat = BroadcastBeat)
        : m_state(state)
        , m_clock(std::move(clock))
        , m_saveAlive(std::move(saveAlive))
        , m_sendBeat(std::move(sendBeat))
    { }
    uint32_t Run(ThreadStartRecord *record) override;
    // ValAlive saved and the beat broadcast; a save that fails is logged once
    // until one succeeds again.
    void Beat();
    // One look: beats and returns true when the work has gone on since the last look.
    bool BeatIfMoving();
    static void BroadcastBeat(uint32_t seconds);

private:
    CServiceState &m_state;
    platform::ClockFunction m_clock;
    SaveFunction m_saveAlive;
    SendFunction m_sendBeat;
    bool m_stoppedLogged = false;
};

// Keeps the device awake every 5149 ms while jobRunning is set.
class CKeepAwakeThread : public CThread
{
public:
    CKeepAwakeThread(CServiceState &state, std::function<void()> keepAwake)
        : m_state(state)
        , m_keepAwake(std::move(keepAwake))
    { }
    uint32_t Run(ThreadStartRecord *record) override;

private:
    CServiceState &m_state;
    std::function<void()> m_keepAwake;
};

// The job pickup loop: waits while a job runs, polls for work, starts the next
// job's keep-awake thread and worker.
class CJobPickup
{
public:
    // startJob starts the keep-awake thread and the job worker; false when the
    // worker's thread could not be started.
    CJobPickup(CServiceState &state, bool readingDisabled, std::function<bool()> startJob)
        : m_state(state)
        , m_readingDisabled(readingDisabled)
        , m_startJob(std::move(startJob))
    { }
    // Step 1: waits while jobRunning or readingActive is set.
    void WaitWhileBusy();
    // Step 2: one pass of the search for work; true when work was found.
    bool SearchPass();
    // Steps 3 to 6. False when the worker could not be started: the flags are
    // reset and the job stays queued for the next pass.
    bool StartJob();
    // For ever.
    void Loop();

private:
    // A sleep of the loop, which counts as its progress.
    void Sleep(int milliseconds);
    // The same, ended early by a broadcast of changed settings.
    void Pause(int milliseconds);
    CServiceState &m_state;
    bool m_readingDisabled;
    std::function<bool()> m_startJob;
    // The search that found the work took up a hand-over: its job starts without the pause.
    bool m_handedOver = false;
};

// Runs the start-up's last steps (the notice's wait, the idle look) and then
// the pickup loop, on a thread of its own.
class CPickupThread : public CThread
{
public:
    CPickupThread(CServiceState &state, CJobPickup &pickup, std::function<void()> setIdleLook)
        : m_state(state)
        , m_pickup(pickup)
        , m_setIdleLook(std::move(setIdleLook))
    { }
    uint32_t Run(ThreadStartRecord *record) override;

private:
    CServiceState &m_state;
    CJobPickup &m_pickup;
    std::function<void()> m_setIdleLook;
};
