// Wake events (see WakeEvent.h).
#include "WakeEvent.h"

#include "Periods.h"

namespace platform {

void CWakeEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_set.notify_all();
}

bool CWakeEvent::WaitScaled(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    const bool woken = m_set.wait_for(lock, Scaled(milliseconds), [this] { return m_signalled; });
    m_signalled = false;
    return woken;
}

} // namespace platform
