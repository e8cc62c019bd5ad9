// The messages of the render processes; see RenderProtocol.h.
#include "RenderProtocol.h"

#include "FdIo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {
namespace {

// How often a wait for room looks at the cancel flag.
constexpr int kCancelPollMs = 10;

// Waits until a socket takes data; false when cancel is set or the deadline passed first.
bool WaitWritable(int fd, const std::atomic<bool> *cancel, Deadline deadline)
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

} // namespace

bool SendAll(int fd, const void *data, size_t size)
{
    return platform::SendFull(fd, data, size);
}

bool ReadAll(int fd, void *data, size_t size)
{
    return platform::ReadFull(fd, data, size);
}

bool SendAllBefore(int fd, const char *data, size_t size, const std::atomic<bool> *cancel, Deadline deadline)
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

bool SendWithFd(int socket, const void *data, size_t size, int fd, const std::atomic<bool> *cancel,
    std::optional<Deadline> deadline)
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

std::string EncodeGroup(const GroupHead &head, const std::vector<std::string_view> &pieces)
{
    std::string message(reinterpret_cast<const char *>(&head), sizeof head);
    for (std::string_view piece : pieces) {
        const uint32_t length = static_cast<uint32_t>(piece.size());
        message.append(reinterpret_cast<const char *>(&length), sizeof length);
        message.append(piece);
    }
    return message;
}

bool ReadGroup(int socket, GroupHead &head, std::vector<std::string> &pieces)
{
    if (!ReadAll(socket, &head, sizeof head))
        return false;
    pieces.assign(head.count, std::string());
    for (std::string &piece : pieces) {
        uint32_t length = 0;
        if (!ReadAll(socket, &length, sizeof length))
            return false;
        piece.resize(length);
        if (!ReadAll(socket, piece.data(), length))
            return false;
    }
    return true;
}

bool TieToParent(pid_t parent)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

bool CFrameWriter::SendComplete(bool wait)
{
    while (m_unsentAt < m_complete) {
        const ssize_t n = ::send(
            m_socket, m_unsent.data() + m_unsentAt, m_complete - m_unsentAt, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0)
            return false;
        m_unsentAt += static_cast<size_t>(n);
    }
    if (m_unsentAt == m_complete) {
        // Only the frame being filled is moved.
        m_unsent.erase(0, m_complete);
        m_frameAt -= std::min(m_frameAt, m_complete);
        m_unsentAt = m_complete = 0;
    }
    return true;
}

bool CFrameWriter::CloseFrame()
{
    const int32_t count = static_cast<int32_t>(m_frameSamples);
    std::memcpy(m_unsent.data() + m_frameAt, &count, sizeof count);
    m_frameSamples = 0;
    m_complete = m_unsent.size();
    return SendComplete(false);
}

bool CFrameWriter::Put(const int16_t *samples, size_t count)
{
    while (count > 0) {
        if (m_frameSamples == 0) {
            m_frameAt = m_unsent.size();
            m_unsent.append(sizeof(int32_t), '\0');
        }
        const size_t take = std::min(count, kFrameSamples - m_frameSamples);
        m_unsent.append(reinterpret_cast<const char *>(samples), take * sizeof(int16_t));
        m_frameSamples += take;
        samples += take;
        count -= take;
        if (m_frameSamples == kFrameSamples && !CloseFrame())
            return false;
    }
    return true;
}

bool CFrameWriter::PieceEnds()
{
    if (m_frameSamples > 0 && !CloseFrame())
        return false;
    const int32_t mark = kPieceEndMark;
    m_unsent.append(reinterpret_cast<const char *>(&mark), sizeof mark);
    m_complete = m_unsent.size();
    return SendComplete(false);
}

bool CFrameWriter::Finish()
{
    if (m_frameSamples > 0 && !CloseFrame())
        return false;
    m_frameAt = m_unsent.size();
    m_unsent.append(sizeof(int32_t), '\0');
    m_complete = m_unsent.size();
    return true;
}

bool CFrameReader::Take(const char *data, size_t size, const SampleSink &sink, bool &stopped)
{
    // data starts where a frame's head or a sample starts, at an even place in
    // the stream (heads are 4 bytes, samples 2), so its samples stay aligned.
    const char *at = data;
    size_t left = size;
    while (!m_done && left > 0) {
        if (m_frameLeft == 0) {
            int32_t count = 0;
            if (left < sizeof count)
                break;
            std::memcpy(&count, at, sizeof count);
            at += sizeof count;
            left -= sizeof count;
            if (count == kPieceEndMark) {
                if (!sink(nullptr, 0)) {
                    stopped = true;
                    break;
                }
                continue;
            }
            if (count < 0 || count > static_cast<int32_t>(kFrameSamples))
                return false;
            if (count == 0)
                m_done = true;
            m_frameLeft = static_cast<size_t>(count);
            continue;
        }
        const size_t count = std::min(m_frameLeft, left / sizeof(int16_t));
        if (count == 0)
            break;
        const auto *samples = reinterpret_cast<const int16_t *>(at);
        at += count * sizeof(int16_t);
        left -= count * sizeof(int16_t);
        m_frameLeft -= count;
        if (!sink(samples, count)) {
            stopped = true;
            break;
        }
    }
    m_carry.assign(at, left);
    return true;
}

} // namespace engine
