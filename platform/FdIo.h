// Reading and writing a host file descriptor through interruptions: a call
// that a signal cut short (EINTR) is made again, in one place for the layer.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace platform {

// One read() or write(), repeated while a signal interrupts it; otherwise what
// the system call returned (errno set when negative).
ssize_t ReadSome(int fd, void *buffer, size_t size);
ssize_t WriteSome(int fd, const void *data, size_t size);

// Exactly size bytes. False on an error, and when reading, at the end of the
// file before size bytes came; what was read or written so far stays.
bool ReadFull(int fd, void *buffer, size_t size);
bool WriteFull(int fd, const void *data, size_t size);
// WriteFull on a socket whose peer may be gone: send() without SIGPIPE (EPIPE instead).
bool SendFull(int fd, const void *data, size_t size);

} // namespace platform
