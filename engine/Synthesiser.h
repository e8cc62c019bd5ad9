// The one synthesiser of the process: espeak-ng, which keeps one global state
// per process, initialised once and used only by the holder of the turn of its
// CTurnScheduler, so that state is never shared.
//
// espeak-ng runs in synchronous mode: Synthesise returns when a piece has been
// synthesised, and the piece's listener receives the samples in buffers of at
// most kBufferMs, with the words that begin in each.
#pragma once

#include "EngineObserver.h"
#include "RenderServer.h"
#include "TurnScheduler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {

struct VoiceData;

// Length of the synthesiser's buffers and of every piece written to an output:
// an abort is heard within about this time.
constexpr int kBufferMs = 20;

// Told about one piece while it is synthesised, on the synthesising thread.
class CPieceListener
{
public:
    virtual ~CPieceListener() = default;
    // True when the piece should stop at once; asked before every buffer.
    virtual bool Stopped() const = 0;
    // A word begins in the buffer that follows, at this character of the piece.
    virtual void WordBegins(size_t character) = 0;
    // A buffer of samples (count may be 0); false stops the piece.
    virtual bool Buffer(const int16_t *samples, size_t count) = 0;
};

class CSynthesiser
{
public:
    static CSynthesiser &Instance();

    // Initialises espeak-ng on the first call (the render server is forked
    // first); false when that failed, then and on every later call.
    bool Initialise();
    // Samples per second; valid once Initialise succeeded.
    int SampleRate() const { return m_sampleRate; }
    CTurnScheduler &Turns() { return m_turns; }
    // The process that renders WAV files in workers (not running: rendered here).
    const CRenderServer &RenderServer() const { return m_renderServer; }

    // The calls below are made by the holder of the turn.
    bool SelectVoice(const VoiceData &voice);
    // espeak-ng's rate (words per minute) and pitch (0..100).
    void SetProsody(int rate, int pitch);
    // Synthesises a piece of plain UTF-8 text; nothing in it can reach the
    // synthesiser's own markup.
    void Synthesise(std::string_view utf8, CPieceListener &listener);

    // Samples handed to any channel's output so far: a channel that waits for
    // the turn tells its output watcher that the holder's output moves.
    std::atomic<uint64_t> &SamplesOut() { return m_samplesOut; }
    // Tells the diagnostic observer (EngineObserver.h) about samples handed to an output.
    void Observe(uint32_t channel, size_t samples);
    void SetObserver(AudioObserver observer);

private:
    CSynthesiser() = default;
    void InitialiseOnce();

    std::once_flag m_initOnce;
    int m_sampleRate = 0; // 0: not initialised, < 0: initialisation failed
    std::string m_loadedVoice;
    CTurnScheduler m_turns;
    CRenderServer m_renderServer;
    CPieceListener *m_active = nullptr; // the piece being synthesised; read by the callback
    std::atomic<uint64_t> m_samplesOut { 0 };
    std::mutex m_observerMutex;
    std::shared_ptr<const AudioObserver> m_observer;
};

} // namespace engine
