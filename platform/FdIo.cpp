// Reads and writes of host file descriptors through interruptions (see FdIo.h).
#include "FdIo.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

ssize_t ReadSome(int fd, void *buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t WriteSome(int fd, const void *data, size_t size)
{
    ssize_t n;
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool ReadFull(int fd, void *buffer, size_t size)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ReadSome(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Hands all of data to one output call (write or send), through partial writes.
template <class Output> bool OutputFull(Output output, const void *data, size_t size)
{
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = output(p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFull(int fd, const void *data, size_t size)
{
    return OutputFull([fd](const char *p, size_t n) { return WriteSome(fd, p, n); }, data, size);
}

bool SendFull(int fd, const void *data, size_t size)
{
    return OutputFull(
        [fd](const char *p, size_t n) {
            ssize_t sent;
            do
                sent = ::send(fd, p, n, MSG_NOSIGNAL);
            while (sent < 0 && errno == EINTR);
            return sent;
        },
        data, size);
}

} // namespace platform
