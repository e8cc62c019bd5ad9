// Turns at the synthesiser; see TurnScheduler.h.
#include "TurnScheduler.h"

#include <algorithm>

namespace engine {

bool CTurnScheduler::IsNext(uint64_t ticket) const
{
    // Urgent waiters first, each group in the order of arrival.
    auto best = std::min_element(m_waiters.begin(), m_waiters.end(),
        [](const Waiter &a, const Waiter &b) { return a.urgent != b.urgent ? a.urgent : a.ticket < b.ticket; });
    return best != m_waiters.end() && best->ticket == ticket;
}

bool CTurnScheduler::Acquire(bool urgent, const std::atomic<bool> &cancel, const std::function<void()> &whileWaiting,
    std::chrono::milliseconds every)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    auto self = m_waiters.insert(m_waiters.end(), Waiter { ticket, urgent });
    if (urgent)
        ++m_urgentWaiting;
    auto tick = std::chrono::steady_clock::now() + every;
    for (;;) {
        if (whileWaiting && std::chrono::steady_clock::now() >= tick) {
            lock.unlock();
            whileWaiting();
            lock.lock();
            tick = std::chrono::steady_clock::now() + every;
            continue; // the turn may have come meanwhile
        }
        if (cancel.load() || (!m_busy && IsNext(ticket))) {
            if (cancel.load() || urgent || std::chrono::steady_clock::now() >= m_heldUntil)
                break;
            m_changed.wait_until(lock, whileWaiting ? std::min(m_heldUntil, tick) : m_heldUntil); // the urgent hold
        } else if (whileWaiting) {
            m_changed.wait_until(lock, tick);
        } else {
            m_changed.wait(lock);
        }
    }
    m_waiters.erase(self);
    if (urgent)
        --m_urgentWaiting;
    if (cancel.load()) {
        m_changed.notify_all(); // the next waiter may now be first
        return false;
    }
    m_busy = true;
    m_holderUrgent = urgent;
    return true;
}

bool CTurnScheduler::TryAcquire()
{
    std::lock_guard lock(m_mutex);
    if (m_busy || !m_waiters.empty())
        return false;
    m_busy = true;
    m_holderUrgent = false;
    return true;
}

void CTurnScheduler::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        if (m_holderUrgent)
            m_heldUntil = std::chrono::steady_clock::now() + m_urgentHold;
    }
    m_changed.notify_all();
}

void CTurnScheduler::SetUrgentHold(std::chrono::milliseconds hold)
{
    std::lock_guard lock(m_mutex);
    m_urgentHold = hold;
}

bool CTurnScheduler::HasWaiters()
{
    std::lock_guard lock(m_mutex);
    return !m_waiters.empty();
}

size_t CTurnScheduler::Waiting()
{
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

void CTurnScheduler::Wake()
{
    {
        // The empty lock waits out a waiter that has checked its cancel flag but is not yet
        // asleep; without it the notification could be lost.
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

} // namespace engine
