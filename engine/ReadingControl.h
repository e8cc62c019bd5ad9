// Steering of a spoken channel's reading while it runs (TTS_Control): pause
// and resume, and jumps by sentence and paragraph that are carried out by the
// synthesising thread between two buffers of audio. Any thread may post; the
// synthesising thread takes the jumps in the order they were posted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace engine {

// The longest silence TTS_SetSentencePause adds after a sentence.
constexpr uint32_t kMaxSentencePauseMs = 2000;

enum class Jump : uint32_t { Previous, Next, PreviousParagraph, NextParagraph, Restart };

class CReadingControl
{
public:
    void Pause()
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
        m_attention = true;
        m_changed.notify_all();
    }
    void Resume()
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
        m_attention = !m_jumps.empty();
        m_changed.notify_all();
    }
    void Toggle()
    {
        if (Paused())
            Resume();
        else
            Pause();
    }
    void Post(Jump jump)
    {
        std::lock_guard lock(m_mutex);
        m_jumps.push_back(jump);
        m_attention = true;
        m_changed.notify_all();
    }
    bool Paused() const { return m_paused.load(); }
    // A jump waits or the reading is paused: cheap enough for every buffer.
    bool Interrupting() const { return m_attention.load(); }
    bool JumpWaiting()
    {
        std::lock_guard lock(m_mutex);
        return !m_jumps.empty();
    }
    // The oldest jump not yet carried out; false when there is none.
    bool TakeJump(Jump &jump)
    {
        std::lock_guard lock(m_mutex);
        if (m_jumps.empty())
            return false;
        jump = m_jumps.front();
        m_jumps.pop_front();
        m_attention = m_paused || !m_jumps.empty();
        return true;
    }
    // Waits while paused, until resumed, a jump is posted or stop is set
    // (whoever sets it calls Wake); calls whileWaiting (without the lock)
    // every `every` meanwhile.
    template <class F>
    void WaitWhilePaused(const std::atomic<bool> &stop, std::chrono::milliseconds every, F &&whileWaiting)
    {
        std::unique_lock lock(m_mutex);
        auto done = [&] { return !m_paused || !m_jumps.empty() || stop.load(); };
        while (!m_changed.wait_for(lock, every, done)) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    void Wake()
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    // Milliseconds of silence added after each sentence (TTS_SetSentencePause).
    std::atomic<uint32_t> sentencePauseMs { 0 };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Jump> m_jumps;
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_attention { false };
};

} // namespace engine
