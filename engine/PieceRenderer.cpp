// Render server, rendering processes and piece workers; see PieceRenderer.h.
//
// Messages. The parent sends the server one datagram per rendering (voice,
// rate, pitch) with a socket for the rendering process, which the server forks
// and which answers with its status and process id. Per group the parent sends the
// rendering process a datagram with a stream socket; it forks a worker that
// reads the group from that socket (a GroupHead: lane, core, count; then
// [uint32 length][bytes] for each piece) and writes their audio back as frames
// [int32 count][count samples], ending with a frame of count 0. A socket that
// closes before that last frame means the worker died. When its group is
// rendered the worker sends its lane as a datagram on the rendering process's
// socket, which it inherited, straight to the parent.
#include "PieceRenderer.h"

#include "EngineLog.h"
#include "TimeStretch.h"

#include "Periods.h"
#include "Registry.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {
namespace {

// The server's socket in this process; -1 while there is no server.
int g_server = -1;

constexpr char16_t kProductKey[] = u"SOFTWARE\\Korvex-GMBH\\Narrel";
constexpr char16_t kWorkersValue[] = u"ValWavWorkers";
// Audio read ahead per worker while an earlier piece is being written.
constexpr int kReadAheadSeconds = 3;
// Groups taken by the workers at most, rendering or rendered and waiting to be
// written, per worker.
constexpr size_t kGroupsInFlightPerWorker = 2;
// What one read from a worker takes at most.
constexpr size_t kReadBytes = 256 * 1024;
// How often a wait for audio looks at the cancel flag.
constexpr int kCancelPollMs = 10;
// A rendering process that does not answer within this time is taken as failed.
constexpr int kRenderingAnswerMs = 10000;
// A worker that sends no audio of the group being written for this long (a
// period, scaled like the suite's others) has stopped: the rendering fails.
// Longer than a caller's own watch over the output, which comes first.
constexpr int kWorkerSilenceMs = 60000;
// Samples a worker collects before it sends them: large frames, so that the
// parent wakes up once for every 64 KB of audio rather than for every 8 KB.
constexpr size_t kFrameSamples = 32768;

// What a worker reads first: its lane (which it names when its group is
// rendered), the core it runs on (-1: any) and the number of pieces.
struct GroupHead
{
    uint32_t lane;
    int32_t cpu;
    uint32_t count;
};

// The rendering process's answer.
struct RenderingAnswer
{
    int32_t status; // 0: the voice is selected
    int32_t pid;
};

struct RenderingRequest
{
    int32_t rate;
    int32_t pitch;
    double stretch; // below 1: speech slowed down in time after the synthesis
    char voice[64];
};

// The synthesiser's sample rate in the render server and its children.
int g_sampleRate = 0;

bool SendAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Waits until a socket takes data; false when cancel is set or the deadline passed first.
bool WaitWritable(int fd, const std::atomic<bool> *cancel, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if ((cancel && cancel->load()) || std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd p { fd, POLLOUT, 0 };
        const int ready = ::poll(&p, 1, kCancelPollMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0)
            return (p.revents & POLLOUT) != 0;
    }
}

// Sends all of a stream without blocking for longer than the deadline.
bool SendAllBefore(int fd, const char *data, size_t size, const std::atomic<bool> *cancel,
    std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable(fd, cancel, deadline))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Sends a datagram with one descriptor; with a deadline, waits no longer than that for room.
bool SendWithFd(int socket, const void *data, size_t size, int fd, const std::atomic<bool> *cancel = nullptr,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt)
{
    iovec iov { const_cast<void *>(data), size };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    ssize_t n;
    for (;;) {
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(socket, cancel, *deadline))
            continue;
        break;
    }
    return n == static_cast<ssize_t>(size);
}

// Receives a datagram with one descriptor; the size read, 0 at the end of the
// socket or on an error; fd is -1 when none came with it.
size_t ReceiveWithFd(int socket, void *data, size_t size, int &fd)
{
    fd = -1;
    iovec iov { data, size };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    return static_cast<size_t>(n);
}

// Called right after a fork in the child: the kernel kills this process as
// soon as its parent (a single-threaded process, or the thread that forked)
// ends. False when the parent has already gone.
bool TieToParent(pid_t parent)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

// --- worker: one group of pieces ------------------------------------------

int g_groupSocket = -1;
// The rendering process's socket, inherited: a worker tells the parent through
// it that its group is rendered, so that the next worker starts while this
// one's audio still waits to be written.
int g_renderingSocket = -1;
// Frames not yet taken by the parent. The worker never waits for the parent
// while it synthesises: what the socket does not take is kept here, so a
// worker whose group is not being written yet still renders at full speed.
// The frame being filled lies at its end, after g_complete.
std::string g_unsent;
size_t g_unsentAt = 0;
size_t g_complete = 0;
size_t g_frameAt = 0;
size_t g_frameSamples = 0;

// Sends what the socket takes of the complete frames, or, with wait, all of them.
void SendUnsent(bool wait)
{
    while (g_unsentAt < g_complete) {
        const ssize_t n = ::send(g_groupSocket, g_unsent.data() + g_unsentAt, g_complete - g_unsentAt,
            MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0)
            ::_exit(1); // the parent is gone or closed the rendering
        g_unsentAt += static_cast<size_t>(n);
    }
    if (g_unsentAt == g_complete) {
        // Only the frame being filled is moved.
        g_unsent.erase(0, g_complete);
        g_frameAt -= std::min(g_frameAt, g_complete);
        g_unsentAt = g_complete = 0;
    }
}

void CloseFrame()
{
    const int32_t count = static_cast<int32_t>(g_frameSamples);
    std::memcpy(g_unsent.data() + g_frameAt, &count, sizeof count);
    g_frameSamples = 0;
    g_complete = g_unsent.size();
    SendUnsent(false);
}

bool QueueSamples(const int16_t *samples, size_t count)
{
    while (count > 0) {
        if (g_frameSamples == 0) {
            g_frameAt = g_unsent.size();
            g_unsent.append(sizeof(int32_t), '\0');
        }
        const size_t take = std::min(count, kFrameSamples - g_frameSamples);
        g_unsent.append(reinterpret_cast<const char *>(samples), take * sizeof(int16_t));
        g_frameSamples += take;
        samples += take;
        count -= take;
        if (g_frameSamples == kFrameSamples)
            CloseFrame();
    }
    return true;
}

// Slow speech, stretched here piece by piece as a synthesis in the parent does.
std::unique_ptr<CTimeStretch> g_stretch;

int WorkerCallback(short *wav, int count, espeak_EVENT *)
{
    if (!wav || count <= 0)
        return 0;
    if (g_stretch)
        g_stretch->Put(wav, static_cast<size_t>(count), QueueSamples);
    else
        QueueSamples(wav, static_cast<size_t>(count));
    return 0;
}

[[noreturn]] void RunWorker(int socket, int rendering, double stretch)
{
    if (stretch < 1.0) {
        g_stretch = std::make_unique<CTimeStretch>(g_sampleRate);
        g_stretch->SetSpeed(stretch);
    }
    g_groupSocket = socket;
    g_renderingSocket = rendering;
    GroupHead head {};
    if (!ReadAll(socket, &head, sizeof head))
        ::_exit(1);
    if (head.cpu >= 0 && head.cpu < CPU_SETSIZE) {
        // Not binding: a core that cannot be had leaves the worker where it is.
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(head.cpu, &set);
        ::sched_setaffinity(0, sizeof set, &set);
    }
    const uint32_t count = head.count;
    std::vector<std::string> pieces(count);
    for (std::string &piece : pieces) {
        uint32_t length = 0;
        if (!ReadAll(socket, &length, sizeof length))
            ::_exit(1);
        piece.resize(length);
        if (!ReadAll(socket, piece.data(), length))
            ::_exit(1);
    }
    for (const std::string &piece : pieces) {
        // Plain text only: without espeakSSML and espeakPHONEMES nothing in the
        // text can reach the synthesiser's own markup.
        espeak_Synth(
            piece.c_str(), piece.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
        if (g_stretch)
            g_stretch->Flush(QueueSamples);
    }
    if (g_frameSamples > 0)
        CloseFrame();
    // The closing frame of count 0.
    g_frameAt = g_unsent.size();
    g_unsent.append(sizeof(int32_t), '\0');
    g_complete = g_unsent.size();
    ::send(g_renderingSocket, &head.lane, sizeof head.lane, MSG_NOSIGNAL);
    ::close(g_renderingSocket);
    SendUnsent(true);
    ::_exit(0);
}

// --- rendering process: one rendering -------------------------------------

[[noreturn]] void RunRendering(int socket, const RenderingRequest &request)
{
    std::string voice(request.voice, strnlen(request.voice, sizeof request.voice));
    const pid_t self = ::getpid();
    const RenderingAnswer answer { espeak_SetVoiceByName(voice.c_str()) == EE_OK ? 0 : 1, self };
    espeak_SetParameter(espeakRATE, request.rate, 0);
    espeak_SetParameter(espeakPITCH, request.pitch, 0);
    if (!SendAll(socket, &answer, sizeof answer) || answer.status != 0)
        ::_exit(0);
    while (true) {
        char tag = 0;
        int group = -1;
        if (ReceiveWithFd(socket, &tag, 1, group) == 0)
            ::_exit(0); // the rendering was closed, or its process ended: the workers go with us
        if (group < 0)
            continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!TieToParent(self))
                ::_exit(1);
            RunWorker(group, socket, request.stretch);
        }
        // A failed fork closes the group's socket unanswered: the rendering fails.
        ::close(group);
    }
}

// --- render server -----------------------------------------------------------

[[noreturn]] void RunServer(int socket, int bufferMs)
{
    // Only the server's socket stays open: descriptors of the parent (locks,
    // files) must not live on in the server.
    if (::dup2(socket, 3) < 0)
        ::_exit(1);
    ::close_range(4, ~0U, 0);
    socket = 3;
    // Ended rendering processes and workers are reaped by the kernel.
    ::signal(SIGCHLD, SIG_IGN);
    g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, bufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (g_sampleRate <= 0)
        ::_exit(1);
    espeak_SetSynthCallback(WorkerCallback);
    const pid_t self = ::getpid();
    while (true) {
        RenderingRequest request {};
        int rendering = -1;
        if (ReceiveWithFd(socket, &request, sizeof request, rendering) == 0)
            ::_exit(0); // the process that uses the engine has ended
        if (rendering < 0)
            continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!TieToParent(self))
                ::_exit(1);
            ::close(socket);
            RunRendering(rendering, request);
        }
        ::close(rendering);
    }
}

} // namespace

bool StartRenderServer(int bufferMs)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Forked by the thread that initialises the engine, which lives as
        // long as the process: see PieceRenderer.h.
        if (!TieToParent(parent))
            ::_exit(1);
        ::close(sv[0]);
        RunServer(sv[1], bufferMs);
    }
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        qCDebug(lcEngine) << "render server cannot be started:" << std::strerror(errno);
        return false;
    }
    g_server = sv[0];
    return true;
}

size_t RenderWorkerCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    platform::HKEY key = nullptr;
    uint32_t value = 0;
    if (platform::RegOpenKeyEx(kProductKey, &key) == platform::ERROR_SUCCESS) {
        uint32_t type = 0, size = sizeof value;
        if (platform::RegQueryValueEx(key, kWorkersValue, &type, reinterpret_cast<uint8_t *>(&value), &size)
                != platform::ERROR_SUCCESS
            || type != platform::REG_DWORD || size != sizeof value)
            value = 0;
        platform::RegCloseKey(key);
    }
    return value >= 1 ? std::min<size_t>(value, cores) : cores;
}

struct CPieceRenderer::Slot
{
    int fd = -1;
    std::vector<int16_t> buffered; // audio read ahead
    // The end of the last read that was cut off: part of a frame's head, or
    // the first byte of a sample.
    std::string carry;
    size_t frameLeft = 0; // samples of the current frame still to come
    bool done = false;
    bool failed = false;
    ~Slot()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::vector<std::vector<std::string_view>> GroupPieces(const std::vector<std::string_view> &pieces, size_t groupBytes)
{
    std::vector<std::vector<std::string_view>> groups;
    size_t bytes = groupBytes;
    for (std::string_view piece : pieces) {
        if (bytes >= groupBytes) {
            groups.emplace_back();
            bytes = 0;
        }
        groups.back().push_back(piece);
        bytes += piece.size();
    }
    return groups;
}

std::unique_ptr<CPieceRenderer> CPieceRenderer::Open(const std::string &voiceName, int rate, int pitch, double stretch,
    std::vector<std::vector<std::string_view>> groups, size_t workers, int sampleRate)
{
    if (g_server < 0 || voiceName.size() >= sizeof(RenderingRequest::voice))
        return nullptr;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return nullptr;
    RenderingRequest request {};
    request.rate = rate;
    request.pitch = pitch;
    request.stretch = stretch;
    std::memcpy(request.voice, voiceName.data(), voiceName.size());
    const bool sent = SendWithFd(g_server, &request, sizeof request, sv[1]);
    ::close(sv[1]);
    RenderingAnswer answer { -1, 0 };
    pollfd p { sv[0], POLLIN, 0 };
    if (!sent || ::poll(&p, 1, kRenderingAnswerMs) != 1 || ::read(sv[0], &answer, sizeof answer) != sizeof answer
        || answer.status != 0) {
        qCDebug(lcEngine) << "rendering process cannot be started for voice" << voiceName.c_str();
        ::close(sv[0]);
        return nullptr;
    }
    const size_t readAhead = static_cast<size_t>(sampleRate) * kReadAheadSeconds;
    auto renderer = std::unique_ptr<CPieceRenderer>(
        new CPieceRenderer(sv[0], std::move(groups), std::max<size_t>(workers, 1), readAhead));
    // It waits for its first group now, so the id still names it.
    renderer->m_process = static_cast<int>(::syscall(SYS_pidfd_open, answer.pid, 0));
    return renderer;
}

CPieceRenderer::CPieceRenderer(
    int rendering, std::vector<std::vector<std::string_view>> groups, size_t workers, size_t readAhead)
    : m_rendering(rendering)
    , m_groups(std::move(groups))
    , m_workers(workers)
    , m_readAhead(readAhead)
    , m_laneBusy(workers, false)
    , m_readBuffer(kReadBytes)
{
    // With a worker for every core, each worker keeps to a core of its own:
    // workers live for a few tens of milliseconds, shorter than it takes the
    // scheduler to spread two that started on the same core.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && static_cast<size_t>(CPU_COUNT(&set)) == workers)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                m_laneCpus.push_back(cpu);
}

CPieceRenderer::~CPieceRenderer()
{
    m_inFlight.clear();
    // The rendering process sees its socket close and ends; its workers end with
    // it. One that is stopped or hangs would not see it, so it is killed as well.
    ::close(m_rendering);
    if (m_process >= 0) {
        ::syscall(SYS_pidfd_send_signal, m_process, SIGKILL, nullptr, 0);
        ::close(m_process);
    }
}

bool CPieceRenderer::Submit(const std::atomic<bool> &cancel)
{
    const auto deadline = std::chrono::steady_clock::now() + platform::Scaled(kWorkerSilenceMs);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    auto slot = std::make_unique<Slot>();
    slot->fd = sv[0];
    ::fcntl(slot->fd, F_SETFL, ::fcntl(slot->fd, F_GETFL) | O_NONBLOCK);
    const char tag = 'p';
    const bool sent = SendWithFd(m_rendering, &tag, 1, sv[1], &cancel, deadline);
    ::close(sv[1]);
    if (!sent)
        return false;
    // Waits only while the worker reads a group larger than the socket's buffer.
    const auto lane
        = static_cast<uint32_t>(std::find(m_laneBusy.begin(), m_laneBusy.end(), false) - m_laneBusy.begin());
    const GroupHead head { lane, lane < m_laneCpus.size() ? m_laneCpus[lane] : -1,
        static_cast<uint32_t>(m_groups[m_next].size()) };
    std::string message(reinterpret_cast<const char *>(&head), sizeof head);
    for (std::string_view piece : m_groups[m_next]) {
        const uint32_t length = static_cast<uint32_t>(piece.size());
        message.append(reinterpret_cast<const char *>(&length), sizeof length);
        message.append(piece);
    }
    if (!SendAllBefore(slot->fd, message.data(), message.size(), &cancel, deadline))
        return false;
    ++m_next;
    if (lane < m_laneBusy.size())
        m_laneBusy[lane] = true;
    m_inFlight.push_back(std::move(slot));
    return true;
}

// Reads what the slot's worker has sent; hands the samples to sink when given
// (the piece being written), else keeps them. stopped: sink said stop.
bool CPieceRenderer::ReadSlot(Slot &slot, const Sink *sink, bool &stopped, bool &heard)
{
    // What the last read cut off goes in front. It starts where a frame's head
    // or a sample starts, at an even place in the stream (heads are 4 bytes,
    // samples 2), so the samples of the buffer stay aligned.
    const size_t carried = slot.carry.size();
    std::memcpy(m_readBuffer.data(), slot.carry.data(), carried);
    size_t room = m_readBuffer.size() - carried;
    // A slot that is read ahead takes no more than its room, frame heads aside.
    if (!sink)
        room = std::min(room, (m_readAhead - std::min(m_readAhead, slot.buffered.size())) * sizeof(int16_t) + 64);
    const ssize_t n = ::read(slot.fd, m_readBuffer.data() + carried, room);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        slot.failed = !slot.done;
        return !slot.failed;
    }
    heard = true;
    const char *at = m_readBuffer.data();
    size_t left = carried + static_cast<size_t>(n);
    while (!slot.done && left > 0) {
        if (slot.frameLeft == 0) {
            int32_t count = 0;
            if (left < sizeof count)
                break;
            std::memcpy(&count, at, sizeof count);
            at += sizeof count;
            left -= sizeof count;
            if (count < 0 || count > static_cast<int32_t>(kFrameSamples)) {
                slot.failed = true;
                return false;
            }
            if (count == 0)
                slot.done = true;
            slot.frameLeft = static_cast<size_t>(count);
            continue;
        }
        const size_t count = std::min(slot.frameLeft, left / sizeof(int16_t));
        if (count == 0)
            break;
        const auto *samples = reinterpret_cast<const int16_t *>(at);
        at += count * sizeof(int16_t);
        left -= count * sizeof(int16_t);
        slot.frameLeft -= count;
        if (sink) {
            if (!(*sink)(samples, count)) {
                stopped = true;
                break;
            }
        } else {
            slot.buffered.insert(slot.buffered.end(), samples, samples + count);
        }
    }
    slot.carry.assign(at, left);
    return true;
}

// Counts the workers that told that their group is rendered.
void CPieceRenderer::TakeRenderedNotices()
{
    while (!m_renderingGone) {
        uint32_t lane = 0;
        const ssize_t n = ::recv(m_rendering, &lane, sizeof lane, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The rendering process ended: its workers are gone, and the slots tell.
            m_renderingGone = true;
            return;
        }
        if (n == sizeof lane && lane < m_laneBusy.size())
            m_laneBusy[lane] = false;
    }
}

bool CPieceRenderer::SubmitWhileRoom(const std::atomic<bool> &cancel)
{
    TakeRenderedNotices();
    // Workers render side by side while earlier groups are still written; the
    // audio that waits is bounded by the groups in flight.
    while (std::find(m_laneBusy.begin(), m_laneBusy.end(), false) != m_laneBusy.end()
        && m_inFlight.size() < m_workers * kGroupsInFlightPerWorker && m_next < m_groups.size())
        if (!Submit(cancel))
            return false;
    return true;
}

CPieceRenderer::Result CPieceRenderer::Next(const Sink &sink, const std::atomic<bool> &cancel)
{
    if (m_broken)
        return Result::Failed;
    if (!SubmitWhileRoom(cancel)) {
        m_broken = true;
        return cancel.load() ? Result::Stopped : Result::Failed;
    }
    if (m_inFlight.empty())
        return Result::Failed;
    Slot &head = *m_inFlight.front();
    if (!head.buffered.empty()) {
        const bool go = sink(head.buffered.data(), head.buffered.size());
        std::vector<int16_t>().swap(head.buffered);
        if (!go)
            return Result::Stopped;
    }
    std::vector<pollfd> fds;
    std::vector<Slot *> polled;
    const auto silence = platform::Scaled(kWorkerSilenceMs);
    auto lastHeard = std::chrono::steady_clock::now();
    while (!head.done) {
        if (cancel.load())
            return Result::Stopped;
        if (std::chrono::steady_clock::now() - lastHeard >= silence) {
            qCWarning(lcEngine) << "a rendering worker sent no audio for" << silence.count()
                                << "ms; the rendering fails";
            m_broken = true;
            return Result::Failed;
        }
        fds.clear();
        polled.clear();
        if (!m_renderingGone) {
            fds.push_back({ m_rendering, POLLIN, 0 });
            polled.push_back(nullptr);
        }
        // The next groups are read ahead, one for each worker; the audio of
        // later ones waits in their workers.
        for (size_t i = 0; i < m_inFlight.size() && i <= m_workers; ++i) {
            Slot *slot = m_inFlight[i].get();
            if (slot->done || (slot != &head && slot->buffered.size() >= m_readAhead))
                continue;
            fds.push_back({ slot->fd, POLLIN, 0 });
            polled.push_back(slot);
        }
        const int ready = ::poll(fds.data(), fds.size(), kCancelPollMs);
        if (ready < 0 && errno != EINTR) {
            m_broken = true;
            return Result::Failed;
        }
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (!polled[i]) {
                if (!SubmitWhileRoom(cancel)) {
                    m_broken = true;
                    return cancel.load() ? Result::Stopped : Result::Failed;
                }
                continue;
            }
            bool stopped = false;
            bool heard = false;
            const bool ok = ReadSlot(*polled[i], polled[i] == &head ? &sink : nullptr, stopped, heard);
            if (heard && polled[i] == &head)
                lastHeard = std::chrono::steady_clock::now();
            if (!ok) {
                qCDebug(lcEngine) << "a rendering worker ended before its piece was complete";
                m_broken = true;
                return Result::Failed;
            }
            if (stopped)
                return Result::Stopped;
        }
    }
    m_inFlight.pop_front();
    return Result::Done;
}

} // namespace engine
