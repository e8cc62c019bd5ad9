// Parallel rendering of the pieces of a WAV channel's text in worker processes.
//
// espeak-ng keeps waveform state from one synthesis to the next that no call
// resets, so a piece sounds slightly different depending on the pieces a
// process synthesised before it. Here every piece starts from the same state: a
// render server (RenderServer.h), forked before this process initialises
// espeak-ng, initialises espeak-ng and never synthesises; for each rendering it
// forks a rendering process (RenderingProcess.h) that selects the voice and the
// settings; it forks one short-lived worker (RenderWorker.h) per group of
// consecutive pieces. Each group starts from the same state and groups depend
// on the text alone, so a file is the same for any number of workers, and
// workers render side by side on every core. (A fork and the copy-on-write
// faults after it cost a few milliseconds where page tables are virtualised, as
// much as synthesising a short sentence, hence groups of about kGroupBytes of
// text rather than one process a piece.) Their messages are in
// RenderProtocol.h; this unit is the parent's side, the client.
//
//   process that uses the engine
//     └─ render server      (espeak-ng initialised, nothing synthesised)
//          └─ rendering     (one per rendering: voice, rate and pitch set)
//               └─ worker   (one per group; at most `workers` rendering at a time)
//
// Lanes. A rendering has one lane per worker. A group is handed to a free lane;
// its worker tells the parent as soon as the group is rendered, and the lane
// takes the next group while that worker's audio still waits to be written.
// So a core never idles because an earlier group takes longer than a later
// one. With a lane for every core, each lane's workers keep to a core of their
// own: a worker lives for some tens of milliseconds, less than the scheduler
// needs to spread two workers forked onto the same core.
//
// Forks and threads. A forked child has only the thread that forked; a lock
// that another thread held at that moment stays taken in the child. The render
// server is forked by the first TTS_InitAPI, before this process initialises
// espeak-ng; the suite's programs call it before they start threads, and until
// it runs espeak_Initialize the server calls only the C library, whose
// allocator glibc makes usable in the child of a threaded parent. The render
// server is not single-threaded itself: espeak_Initialize starts espeak-ng's
// command thread even in synchronous mode. That thread serves only the
// asynchronous modes, which the server never uses, so it waits for a command
// that never comes and holds none of espeak-ng's state while it waits. The
// rendering processes are forked by the server's main thread, and the workers
// by the one thread of their rendering process, between syntheses: each finds
// espeak-ng's state whole, and each has just the one thread.
//
// Ending. Every process of the tree asks the kernel to kill it when its parent
// ends (PR_SET_PDEATHSIG). That signal follows the thread that forked, not the
// process, so the render server is forked by the thread that initialises the
// engine (TTS_InitAPI on the main thread, which lives as long as the process),
// and the rendering processes and the workers by the main thread of their
// parent. When the process that uses the engine ends in any way, the whole tree
// ends with it at once. Besides, a rendering process ends when its rendering is
// closed (and is killed then, in case it is stopped or hangs) and the render
// server when its socket closes. No process is left as a zombie (the server and
// the rendering processes let the kernel reap their children).
//
// Memory: a worker holds its group and the group's audio that the parent has
// not taken yet (a group is about kGroupBytes of text, about a minute of
// audio); at most two groups per worker are in flight, rendering or waiting to
// be written; the parent reads ahead at most kReadAheadSeconds of audio for
// each of the next `workers` groups; the pieces themselves are views into the
// caller's text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class CRenderServer;

// Text per group of pieces rendered by one worker process.
constexpr size_t kGroupBytes = 1000;

// Groups consecutive pieces into groups of at least groupBytes of text (the
// last one may be smaller); a piece is never split.
std::vector<std::vector<std::string_view>> GroupPieces(
    const std::vector<std::string_view> &pieces, size_t groupBytes = kGroupBytes);

// Number of worker processes a rendering uses: the cores this process may run
// on, lowered to wanted when it is 1 or more (0: all of them).
size_t RenderWorkerCount(uint32_t wanted);

class CPieceRenderer
{
public:
    enum class Result { Done, Stopped, Failed };
    // Receives samples of the current group in order, and (nullptr, 0) where
    // each of its pieces ends; false stops the rendering.
    using Sink = std::function<bool(const int16_t *samples, size_t count)>;

    // Opens a rendering with a voice ("de" or "de+f3"), espeak-ng's rate and
    // pitch and the time stretch of slow speech (CTimeStretch; 1: none). groups: groups of pieces (GroupPieces), each
    // rendered from the synthesiser's freshly initialised state; the pieces are UTF-8 texts, views that must stay valid
    // while the renderer lives. Nothing when the render server is not running or the voice cannot be selected.
    static std::unique_ptr<CPieceRenderer> Open(const CRenderServer &server, const std::string &voiceName, int rate,
        int pitch, double stretch, std::vector<std::vector<std::string_view>> groups, size_t workers, int sampleRate);
    // Ends the rendering process and with it every worker still running.
    ~CPieceRenderer();
    CPieceRenderer(const CPieceRenderer &) = delete;
    CPieceRenderer &operator=(const CPieceRenderer &) = delete;

    // Hands the audio of the next group, in order, to sink. Stopped when sink
    // returned false or cancel was set (looked at every few milliseconds);
    // Failed when a worker or the rendering process ended before its group was complete,
    // when the group's worker sent nothing for a minute (scaled by the period
    // scale), or there is no next group. No wait on a worker lasts longer.
    Result Next(const Sink &sink, const std::atomic<bool> &cancel);

private:
    struct Slot;
    CPieceRenderer(int rendering, std::vector<std::vector<std::string_view>> groups, size_t workers, size_t readAhead);
    bool Submit(const std::atomic<bool> &cancel);
    bool SubmitWhileRoom(const std::atomic<bool> &cancel);
    void TakeRenderedNotices();
    bool ReadSlot(Slot &slot, const Sink *sink, bool &stopped, bool &heard);

    int m_rendering; // socket to the rendering process
    int m_process = -1; // its process (a pidfd), killed with the renderer
    bool m_renderingGone = false;
    std::vector<std::vector<std::string_view>> m_groups;
    size_t m_next = 0; // next group to submit
    size_t m_workers;
    size_t m_readAhead; // samples read ahead per worker at most
    // Per worker lane: whether a group is being rendered in it, and the core of
    // its workers (none: the scheduler places them).
    std::vector<bool> m_laneBusy;
    std::vector<int> m_laneCpus;
    std::vector<char> m_readBuffer;
    std::deque<std::unique_ptr<Slot>> m_inFlight; // in piece order
    bool m_broken = false;
};

} // namespace engine
