// An event that ends a fixed wait early: a loop waits for its period, and
// another thread (a broadcast listener, say) sets the event to wake it at once.
// Setting it while nobody waits makes the next wait return at once; every
// return clears it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

class CWakeEvent
{
public:
    void Set();
    // Waits for Scaled(milliseconds) or until the event is set; true when it was set.
    bool WaitScaled(int milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_set;
    bool m_signalled = false;
};

} // namespace platform
