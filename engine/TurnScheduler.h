// Turns at the one synthesiser of the process. A channel holds the turn for one
// piece (about a sentence, a recording or a pause) and gives it up between
// pieces; the next turn goes to the longest-waiting urgent channel, else to the
// longest-waiting channel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace engine {

class CTurnScheduler
{
public:
    // Waits for the turn. Returns false, without the turn, as soon as cancel is set
    // (Wake must then be called by whoever sets it).
    bool Acquire(bool urgent, const std::atomic<bool> &cancel);
    void Release();
    // True while another caller waits for the turn.
    bool HasWaiters();
    size_t Waiting();
    // Lets waiters look at their cancel flags again.
    void Wake();

private:
    struct Waiter
    {
        uint64_t ticket;
        bool urgent;
    };
    bool IsNext(uint64_t ticket) const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Waiter> m_waiters;
    uint64_t m_nextTicket = 0;
    bool m_busy = false;
};

// RAII holder of a turn.
class CTurn
{
public:
    CTurn(CTurnScheduler &scheduler, bool urgent, const std::atomic<bool> &cancel)
        : m_scheduler(scheduler)
        , m_held(scheduler.Acquire(urgent, cancel))
    { }
    ~CTurn()
    {
        if (m_held)
            m_scheduler.Release();
    }
    CTurn(const CTurn &) = delete;
    CTurn &operator=(const CTurn &) = delete;
    explicit operator bool() const { return m_held; }

private:
    CTurnScheduler &m_scheduler;
    bool m_held;
};

} // namespace engine
