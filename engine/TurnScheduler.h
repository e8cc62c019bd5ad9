// Turns at the one synthesiser of the process. A channel holds the turn for one
// piece (about a sentence, a recording or a pause) and gives it up between
// pieces; the next turn goes to the longest-waiting urgent channel, else to the
// longest-waiting channel. A holder that is not urgent is asked to give up its
// turn at once while an urgent caller waits (UrgentWaiting). After an urgent
// turn, callers that are not urgent wait a moment longer (the urgent hold), so
// typed texts handed over one after another are all heard before a document
// goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace engine {

class CTurnScheduler
{
public:
    // Waits for the turn. Returns false, without the turn, as soon as cancel is set
    // (Wake must then be called by whoever sets it). While it waits, whileWaiting
    // (when given) is called every `every`, without the scheduler's lock.
    bool Acquire(bool urgent, const std::atomic<bool> &cancel, const std::function<void()> &whileWaiting = {},
        std::chrono::milliseconds every = std::chrono::milliseconds(250));
    // Takes the turn only when it is free and nobody waits for it.
    bool TryAcquire();
    void Release();
    // True while an urgent caller waits for the turn; cheap enough to ask for
    // every buffer of samples.
    bool UrgentWaiting() const { return m_urgentWaiting.load() > 0; }
    // How long callers that are not urgent keep waiting after an urgent turn.
    void SetUrgentHold(std::chrono::milliseconds hold);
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
    bool m_holderUrgent = false;
    std::atomic<int> m_urgentWaiting { 0 };
    std::chrono::milliseconds m_urgentHold { 300 };
    std::chrono::steady_clock::time_point m_heldUntil {};
};

// RAII holder of a turn.
class CTurn
{
public:
    CTurn(CTurnScheduler &scheduler, bool urgent, const std::atomic<bool> &cancel,
        const std::function<void()> &whileWaiting = {})
        : m_scheduler(scheduler)
        , m_held(scheduler.Acquire(urgent, cancel, whileWaiting))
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
