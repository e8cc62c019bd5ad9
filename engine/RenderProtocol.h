// The messages between the process that renders a WAV channel's text, the
// render server, the rendering processes and the workers (PieceRenderer.h), in
// one place: what each message holds, how it is framed, and the socket calls
// that move it.
//
//   parent → server       RenderingRequest datagram, with the rendering's socket
//   rendering → parent    RenderingAnswer (status and process id)
//   parent → rendering    one byte per group, with the group's stream socket
//   parent → worker       GroupHead, then [uint32 length][bytes] per piece
//   worker → parent       frames [int32 count][count samples], a head of count -1
//                         where a piece ends, then a frame of count 0
//   worker → parent       its lane (uint32) on the rendering's socket once its group is rendered
//
// A group's socket that closes before the frame of count 0 means that its
// worker died.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Samples a worker collects before it sends them: large frames, so that the
// parent wakes up once for every 64 KB of audio rather than for every 8 KB.
constexpr size_t kFrameSamples = 32768;
// The head that marks the end of a piece in a group's audio.
constexpr int32_t kPieceEndMark = -1;

// What the parent asks of the render server for a rendering.
struct RenderingRequest
{
    int32_t rate;
    int32_t pitch;
    double stretch; // below 1: speech slowed down in time after the synthesis
    char voice[64];
};

// The rendering process's answer.
struct RenderingAnswer
{
    int32_t status; // 0: the voice is selected
    int32_t pid;
};

// What a worker reads first: its lane (which it names when its group is
// rendered), the core it runs on (-1: any) and the number of pieces.
struct GroupHead
{
    uint32_t lane;
    int32_t cpu;
    uint32_t count;
};

using Deadline = std::chrono::steady_clock::time_point;

// Writes or reads all of size bytes, blocking; false when the socket failed or closed.
bool SendAll(int fd, const void *data, size_t size);
bool ReadAll(int fd, void *data, size_t size);
// Sends all of a stream without blocking for longer than the deadline; false
// when cancel is set (it may be null) or the deadline passed first.
bool SendAllBefore(int fd, const char *data, size_t size, const std::atomic<bool> *cancel, Deadline deadline);
// Sends a datagram with one descriptor; with a deadline, waits no longer than that for room.
bool SendWithFd(int socket, const void *data, size_t size, int fd, const std::atomic<bool> *cancel = nullptr,
    std::optional<Deadline> deadline = std::nullopt);
// Receives a datagram with one descriptor; the size read, 0 at the end of the
// socket or on an error; fd is -1 when none came with it.
size_t ReceiveWithFd(int socket, void *data, size_t size, int &fd);

// A group as the parent sends it to its worker.
std::string EncodeGroup(const GroupHead &head, const std::vector<std::string_view> &pieces);
// Reads what EncodeGroup wrote; false when the socket ended before it was whole.
bool ReadGroup(int socket, GroupHead &head, std::vector<std::string> &pieces);

// Called right after a fork in the child: the kernel kills this process as
// soon as the thread of its parent that forked ends. False when the parent
// has already gone.
bool TieToParent(pid_t parent);

// The worker's side of a group's audio: samples collected into frames. The
// worker never waits for the parent while it synthesises: what the socket
// does not take is kept here, so a worker whose group is not being written yet
// still renders at full speed.
class CFrameWriter
{
public:
    explicit CFrameWriter(int socket)
        : m_socket(socket)
    { }
    // Adds samples; a full frame is sent as far as the socket takes it. False
    // when the parent is gone or closed the rendering.
    bool Put(const int16_t *samples, size_t count);
    // Closes the frame being filled and adds the mark that a piece ends here
    // (a head of count kPieceEndMark), sending what the socket takes.
    bool PieceEnds();
    // Closes the frame being filled and adds the frame of count 0, without waiting.
    bool Finish();
    // Sends what the socket takes of the complete frames, or, with wait, all of them.
    bool SendComplete(bool wait);

private:
    bool CloseFrame();
    int m_socket;
    // Frames not yet taken; the frame being filled lies at its end, after m_complete.
    std::string m_unsent;
    size_t m_unsentAt = 0;
    size_t m_complete = 0;
    size_t m_frameAt = 0;
    size_t m_frameSamples = 0;
};

// The parent's side of a group's audio: the frames read from its socket, in
// reads of any size.
class CFrameReader
{
public:
    // Receives samples in order, and (nullptr, 0) where a piece ends; false stops the reading.
    using SampleSink = std::function<bool(const int16_t *samples, size_t count)>;

    // What the last read cut off (part of a frame's head, or the first byte of
    // a sample): the next read's bytes go after it.
    const std::string &Carry() const { return m_carry; }
    // Takes data, which starts with Carry(), and hands its samples to sink.
    // stopped: sink said stop. False when a frame's head is not valid.
    bool Take(const char *data, size_t size, const SampleSink &sink, bool &stopped);
    // The frame of count 0 has come.
    bool Done() const { return m_done; }

private:
    std::string m_carry;
    size_t m_frameLeft = 0; // samples of the current frame still to come
    bool m_done = false;
};

} // namespace engine
