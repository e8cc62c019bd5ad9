// CProgress: whether one of the service's loops is still getting on with its
// work, for the heartbeat. A loop counts a step at every point it passes; a
// wait that is work too (a dialog waiting for the user's answer, a sleep of the
// loop, a document being read) is marked with CProgressWait, and counts as
// progress for as long as it lasts. Speech is not such a wait: it steps for
// every chunk of audio that reaches the output (COutputWatch), so a synthesis
// that hangs in the engine stops the loop too. A loop that is active but has
// neither stepped nor waited since the last look has stopped: a deadlock, a
// stopped thread, a stalled engine. Lock-free; any thread.
#pragma once

#include <atomic>
#include <cstdint>

class CProgress
{
public:
    void SetActive(bool active)
    {
        m_active = active;
        Step();
    }
    bool Active() const { return m_active; }
    void Step() { m_steps.fetch_add(1, std::memory_order_relaxed); }

    // True when the loop is idle, waiting on marked work, or has stepped since
    // the last call.
    bool MovedSinceLastLook()
    {
        const uint32_t steps = m_steps.load();
        const bool moved = !m_active || m_waits.load() > 0 || steps != m_lastSeen;
        m_lastSeen = steps;
        return moved;
    }

private:
    friend class CProgressWait;
    std::atomic<bool> m_active { false };
    std::atomic<uint32_t> m_steps { 0 };
    std::atomic<int> m_waits { 0 };
    uint32_t m_lastSeen = UINT32_MAX; // only the heartbeat's thread looks
};

class CProgressWait
{
public:
    explicit CProgressWait(CProgress &progress)
        : m_progress(progress)
    {
        ++m_progress.m_waits;
    }
    ~CProgressWait()
    {
        --m_progress.m_waits;
        m_progress.Step();
    }
    CProgressWait(const CProgressWait &) = delete;
    CProgressWait &operator=(const CProgressWait &) = delete;

private:
    CProgress &m_progress;
};
