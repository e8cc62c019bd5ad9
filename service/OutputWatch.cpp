// The watch over a synthesis's output; see OutputWatch.h.
#include "OutputWatch.h"

COutputWatch::COutputWatch(CProgress &progress, Clock clock, std::chrono::milliseconds limit,
    std::chrono::milliseconds check, std::function<void()> onStall)
    : m_progress(progress)
    , m_clock(std::move(clock))
    , m_limit(limit)
    , m_check(check)
    , m_onStall(std::move(onStall))
    , m_lastMoved(Now())
    , m_watcher([this] { Run(); })
{ }

COutputWatch::~COutputWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_watcher.join();
}

void COutputWatch::Moved()
{
    m_lastMoved = Now();
    m_progress.Step();
}

void COutputWatch::OnOutput(void *context, uint32_t)
{
    static_cast<COutputWatch *>(context)->Moved();
}

bool COutputWatch::Look()
{
    if (m_stalled.load())
        return true;
    if (Now() - m_lastMoved.load() < m_limit.count())
        return false;
    if (!m_stalled.exchange(true) && m_onStall)
        m_onStall();
    return true;
}

void COutputWatch::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_done) {
        m_wake.wait_for(lock, m_check, [this] { return m_done; });
        if (m_done)
            return;
        lock.unlock();
        const bool stalled = Look();
        lock.lock();
        if (stalled)
            return;
    }
}
