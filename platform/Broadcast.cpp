// Broadcast through the folder "broadcast" of Unix datagram sockets in the
// device root. Each listener binds a socket named after its process and a
// counter; a sender writes one datagram to every socket in the folder and
// removes those that nobody listens on any more.
#include "Broadcast.h"

#include "Device.h"
#include "Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char *BroadcastFolder = "broadcast";
constexpr std::string_view SocketSuffix = ".sock";
constexpr uint32_t Magic = 0x4e42524d; // identifies our datagrams
constexpr uint32_t ReplyMagic = 0x4e425250; // a listener's acknowledgement
constexpr uint32_t WantsAnswer = 1;

struct Datagram
{
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint32_t flags; // WantsAnswer: the sender waits for an acknowledgement
    uint32_t answered; // in an acknowledgement: 1 when value is an answer
    int64_t value;
};

// The address of a socket in the broadcast folder. A device root deep enough
// to overflow the address field is reached through the folder's open
// descriptor (/proc/self/fd/N/name), which the kernel resolves like the path.
bool SocketAddress(const fs::path &folder, int folderFd, const std::string &name, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string s = (folder / name).string();
    // The terminating zero is copied too, so the length must stay below the field size: with
    // Linux's 108-byte field, 107 characters fit and 108 take the detour through the descriptor.
    if (s.size() >= sizeof address.sun_path)
        s = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    if (s.size() >= sizeof address.sun_path) {
        qCDebug(lcPlatform) << "broadcast socket name too long:" << name.c_str();
        return false;
    }
    std::memcpy(address.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Sends to every socket of the folder from fd; the number reached.
int SendToListeners(int fd, const Datagram &datagram)
{
    const fs::path folder = DeviceRoot() / BroadcastFolder;
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    int reached = 0;
    while (dirent *e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (!name.ends_with(SocketSuffix))
            continue;
        const fs::path path = folder / std::string(name);
        sockaddr_un address;
        if (!SocketAddress(folder, dirfd(d), std::string(name), address))
            continue;
        ssize_t n = ::sendto(fd, &datagram, sizeof datagram, MSG_DONTWAIT | MSG_NOSIGNAL,
            reinterpret_cast<sockaddr *>(&address), sizeof address);
        if (n == static_cast<ssize_t>(sizeof datagram)) {
            ++reached;
        } else if (errno == ECONNREFUSED) {
            // Nobody is bound to it: a listener that died without cleaning up.
            ::unlinkat(dirfd(d), e->d_name, 0);
        } else {
            qCDebug(lcPlatform) << "broadcast to" << path.c_str() << "failed:" << std::strerror(errno);
        }
    }
    ::closedir(d);
    return reached;
}

} // namespace

int Broadcast(const BroadcastMessage &message)
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const Datagram datagram { Magic, message.message, message.wParam, message.lParam, 0, 0, 0 };
    const int reached = SendToListeners(fd, datagram);
    ::close(fd);
    return reached;
}

int BroadcastAndCollect(const BroadcastMessage &message, std::vector<int64_t> &answers, std::chrono::milliseconds wait)
{
    answers.clear();
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // An address of its own in the abstract namespace (the kernel picks it), so
    // the listeners can answer; it goes with the socket.
    sockaddr_un own {};
    own.sun_family = AF_UNIX;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&own), sizeof(sa_family_t)) != 0) {
        qCDebug(lcPlatform) << "cannot bind a socket for broadcast answers:" << std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const Datagram datagram { Magic, message.message, message.wParam, message.lParam, WantsAnswer, 0, 0 };
    const int reached = SendToListeners(fd, datagram);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int acknowledged = 0;
    while (acknowledged < reached) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p { fd, POLLIN, 0 };
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        Datagram reply;
        if (::recv(fd, &reply, sizeof reply, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof reply)
            || reply.magic != ReplyMagic || reply.message != message.message)
            continue;
        ++acknowledged;
        if (reply.answered)
            answers.push_back(reply.value);
    }
    if (acknowledged < reached)
        qCDebug(lcPlatform) << reached - acknowledged << "listeners did not acknowledge the broadcast";
    ::close(fd);
    return reached;
}

struct CBroadcastListener::Impl
{
    BroadcastAnswer callback;
    int socket = -1;
    int stopPipe[2] = { -1, -1 };
    fs::path path;
    std::thread thread;

    void Run()
    {
        pollfd fds[2] = { { socket, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
        for (;;) {
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN) {
                Datagram datagram;
                sockaddr_un sender {};
                socklen_t senderLength = sizeof sender;
                ssize_t n = ::recvfrom(socket, &datagram, sizeof datagram, MSG_DONTWAIT,
                    reinterpret_cast<sockaddr *>(&sender), &senderLength);
                if (n != static_cast<ssize_t>(sizeof datagram) || datagram.magic != Magic)
                    continue;
                std::optional<int64_t> answer;
                if (callback)
                    answer = callback(BroadcastMessage { datagram.message, datagram.wParam, datagram.lParam });
                if ((datagram.flags & WantsAnswer) && senderLength > sizeof(sa_family_t)) {
                    const Datagram reply { ReplyMagic, datagram.message, 0, 0, 0, answer ? 1u : 0u,
                        answer.value_or(0) };
                    ::sendto(socket, &reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr *>(&sender), senderLength);
                }
            } else if (fds[0].revents) {
                return;
            }
        }
    }
};

CBroadcastListener::CBroadcastListener(std::function<void(const BroadcastMessage &)> callback)
    : CBroadcastListener(AnsweringListener {},
        [callback = std::move(callback)](const BroadcastMessage &message) -> std::optional<int64_t> {
            if (callback)
                callback(message);
            return std::nullopt;
        })
{ }

CBroadcastListener::CBroadcastListener(AnsweringListener, BroadcastAnswer callback)
    : m_impl(std::make_unique<Impl>())
{
    static std::atomic<unsigned> counter { 0 };
    m_impl->callback = std::move(callback);
    const fs::path folder = DeviceRoot() / BroadcastFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    const std::string name
        = "listener-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(SocketSuffix);
    m_impl->path = folder / name;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address;
    if (folderFd < 0 || !SocketAddress(folder, folderFd, name, address)) {
        if (folderFd >= 0)
            ::close(folderFd);
        return;
    }
    m_impl->socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::unlink(m_impl->path.c_str()); // a leftover of an earlier process with the same pid
    const bool bound
        = m_impl->socket >= 0 && ::bind(m_impl->socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(folderFd);
    if (!bound || ::pipe2(m_impl->stopPipe, O_CLOEXEC) != 0) {
        qCDebug(lcPlatform) << "cannot listen for broadcasts at" << m_impl->path.c_str() << std::strerror(errno);
        if (m_impl->socket >= 0) {
            ::close(m_impl->socket);
            if (bound)
                ::unlink(m_impl->path.c_str());
        }
        m_impl->socket = -1;
        return;
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

CBroadcastListener::~CBroadcastListener()
{
    if (m_impl->thread.joinable()) {
        char stop = 1;
        (void)!::write(m_impl->stopPipe[1], &stop, 1);
        m_impl->thread.join();
    }
    // Only after the join, because Run uses these descriptors until it returns.
    if (m_impl->socket >= 0) {
        ::close(m_impl->socket);
        ::unlink(m_impl->path.c_str());
    }
    for (int fd : m_impl->stopPipe)
        if (fd >= 0)
            ::close(fd);
}

bool CBroadcastListener::IsListening() const
{
    return m_impl->thread.joinable();
}

} // namespace platform
