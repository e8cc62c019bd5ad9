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

bool CTurnScheduler::Acquire(bool urgent, const std::atomic<bool> &cancel)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    auto self = m_waiters.insert(m_waiters.end(), Waiter { ticket, urgent });
    m_changed.wait(lock, [&] { return cancel.load() || (!m_busy && IsNext(ticket)); });
    m_waiters.erase(self);
    if (cancel.load()) {
        m_changed.notify_all(); // the next waiter may now be first
        return false;
    }
    m_busy = true;
    return true;
}

void CTurnScheduler::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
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
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

} // namespace engine
