// The client of the render processes: groups of pieces handed to workers and
// their audio read back in order; see PieceRenderer.h.
#include "PieceRenderer.h"

#include "EngineLog.h"
#include "RenderProtocol.h"
#include "RenderServer.h"

#include "Periods.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {
namespace {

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

} // namespace

size_t RenderWorkerCount(uint32_t wanted)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    return wanted >= 1 ? std::min<size_t>(wanted, cores) : cores;
}

struct CPieceRenderer::Slot
{
    int fd = -1;
    std::vector<int16_t> buffered; // audio read ahead
    std::vector<size_t> pieceEnds; // where pieces end in buffered
    CFrameReader frames;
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

std::unique_ptr<CPieceRenderer> CPieceRenderer::Open(const CRenderServer &server, const std::string &voiceName,
    int rate, int pitch, double stretch, std::vector<std::vector<std::string_view>> groups, size_t workers,
    int sampleRate)
{
    if (!server.Running() || voiceName.size() >= sizeof(RenderingRequest::voice))
        return nullptr;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return nullptr;
    RenderingRequest request {};
    request.rate = rate;
    request.pitch = pitch;
    request.stretch = stretch;
    std::memcpy(request.voice, voiceName.data(), voiceName.size());
    const bool sent = SendWithFd(server.Socket(), &request, sizeof request, sv[1]);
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
    const std::string message = EncodeGroup(head, m_groups[m_next]);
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
    // What the last read cut off goes in front.
    const std::string &carry = slot.frames.Carry();
    const size_t carried = carry.size();
    std::memcpy(m_readBuffer.data(), carry.data(), carried);
    size_t room = m_readBuffer.size() - carried;
    // A slot that is read ahead takes no more than its room, frame heads aside.
    if (!sink)
        room = std::min(room, (m_readAhead - std::min(m_readAhead, slot.buffered.size())) * sizeof(int16_t) + 64);
    const ssize_t n = ::read(slot.fd, m_readBuffer.data() + carried, room);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        slot.failed = !slot.frames.Done();
        return !slot.failed;
    }
    heard = true;
    const CFrameReader::SampleSink keep = [&slot](const int16_t *samples, size_t count) {
        if (!samples)
            slot.pieceEnds.push_back(slot.buffered.size());
        else
            slot.buffered.insert(slot.buffered.end(), samples, samples + count);
        return true;
    };
    if (!slot.frames.Take(m_readBuffer.data(), carried + static_cast<size_t>(n), sink ? *sink : keep, stopped)) {
        slot.failed = true;
        return false;
    }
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
    if (!head.buffered.empty() || !head.pieceEnds.empty()) {
        // What was read ahead, with the ends of its pieces where they fell.
        bool go = true;
        size_t at = 0;
        for (size_t end : head.pieceEnds) {
            if (end > at)
                go = sink(head.buffered.data() + at, end - at);
            go = go && sink(nullptr, 0);
            at = end;
            if (!go)
                break;
        }
        if (go && at < head.buffered.size())
            go = sink(head.buffered.data() + at, head.buffered.size() - at);
        std::vector<int16_t>().swap(head.buffered);
        std::vector<size_t>().swap(head.pieceEnds);
        if (!go)
            return Result::Stopped;
    }
    std::vector<pollfd> fds;
    std::vector<Slot *> polled;
    const auto silence = platform::Scaled(kWorkerSilenceMs);
    auto lastHeard = std::chrono::steady_clock::now();
    while (!head.frames.Done()) {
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
            if (slot->frames.Done() || (slot != &head && slot->buffered.size() >= m_readAhead))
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
