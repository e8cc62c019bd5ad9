// COutputWatch: watches work whose progress is the output it makes, a
// synthesis of the job worker. Every report of output (Moved, or the engine's
// output callback OnOutput) steps the worker's CProgress for the heartbeat and
// notes the time; a watcher thread of its own looks every `check` and, once
// nothing has moved for `limit`, calls onStall (on the watcher's thread) and
// looks no more. Time comes from the clock given, so tests move it on.
//
// Created and destroyed on the worker's thread; Moved and OnOutput from any
// thread; the destructor ends the watcher and waits for it.
#pragma once

#include "Progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class COutputWatch
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    COutputWatch(CProgress &progress, Clock clock, std::chrono::milliseconds limit, std::chrono::milliseconds check,
        std::function<void()> onStall);
    ~COutputWatch();
    COutputWatch(const COutputWatch &) = delete;
    COutputWatch &operator=(const COutputWatch &) = delete;

    void Moved();
    // The engine's output callback (TTS_OutputCallback); context: the watch.
    static void OnOutput(void *context, uint32_t samples);

    // One look of the watcher: true once nothing has moved for the limit
    // (onStall has then been called, once).
    bool Look();
    bool Stalled() const { return m_stalled.load(); }

private:
    void Run();
    int64_t Now() const { return m_clock().time_since_epoch().count(); }

    CProgress &m_progress;
    const Clock m_clock;
    const std::chrono::steady_clock::duration m_limit;
    const std::chrono::milliseconds m_check;
    const std::function<void()> m_onStall;
    std::atomic<int64_t> m_lastMoved; // the clock's ticks
    std::atomic<bool> m_stalled { false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watcher; // last: started once the rest is set
};
