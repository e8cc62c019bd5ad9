// The platform layer's logging category and the device's log (see Log.h).
#include "Log.h"

#include "Device.h"
#include "FdIo.h"
#include "WideText.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatform, "narrel.platform", QtInfoMsg)

extern char *program_invocation_short_name;

namespace platform {

namespace {

std::mutex &LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &Program()
{
    static std::string name = program_invocation_short_name ? program_invocation_short_name : "narrel";
    return name;
}

std::set<std::string> &Logged()
{
    static std::set<std::string> keys;
    return keys;
}

// Copies the log's lines into the old file and empties the log. Emptied in
// place rather than renamed: programs whose standard error is the log (opened
// for appending) go on writing into it.
void Rotate(int fd, int rootFd)
{
    const std::string old = std::string(DeviceLogName) + ".1";
    const std::string temp = "$~$" + old;
    ::unlinkat(rootFd, temp.c_str(), 0);
    const int out = ::openat(rootFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteFull(out, buffer, static_cast<size_t>(n));
    }
    ok = ::close(out) == 0 && ok;
    if (ok && ::renameat(rootFd, temp.c_str(), rootFd, old.c_str()) == 0)
        ok = ::ftruncate(fd, 0) == 0;
    else
        ::unlinkat(rootFd, temp.c_str(), 0);
}

} // namespace

void SetLogProgram(std::string_view name)
{
    std::lock_guard lock(LogMutex());
    Program() = std::string(name);
}

std::string EscapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (c >= 0x80) {
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            if (length == 0 || i + length > text.size() || !IsValidUtf8(text.substr(i, length)))
                length = 0;
        }
        if (length == 0 || c < 0x20 || c == 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

void LogEvent(std::string_view what)
{
    const std::filesystem::path root = DeviceRoot();
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    std::string line;
    {
        std::lock_guard lock(LogMutex());
        line = std::string(stamp) + " " + Program() + ": " + EscapeForLog(what) + "\n";
    }
    // O_NONBLOCK: a FIFO planted under the name never blocks a program.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(rootFd, DeviceLogName, flags, 0600);
    if (fd < 0 && errno == ELOOP) {
        // A link planted under the log's name is replaced by the log, never followed.
        ::unlinkat(rootFd, DeviceLogName, 0);
        fd = ::openat(rootFd, DeviceLogName, flags | O_EXCL, 0600);
    }
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // One program at a time rotates and appends; a lock the log file carries.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
            if (::fstat(fd, &st) == 0 && st.st_size + static_cast<off_t>(line.size()) > DeviceLogLimit) {
                const int reader = ::openat(rootFd, DeviceLogName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (reader >= 0) {
                    Rotate(reader, rootFd);
                    ::close(reader);
                }
            }
            WriteFull(fd, line.data(), line.size());
            ::flock(fd, LOCK_UN);
        }
        ::close(fd);
    }
    ::close(rootFd);
    // Not on standard error: that of the suite's programs is the log itself.
    qCDebug(lcPlatform).noquote() << QString::fromUtf8(line.data(), static_cast<int>(line.size()) - 1);
}

bool LogEventOnce(std::string_view key, std::string_view what)
{
    {
        std::lock_guard lock(LogMutex());
        if (!Logged().emplace(key).second)
            return false;
    }
    LogEvent(what);
    return true;
}

void ForgetLogEvent(std::string_view key)
{
    std::lock_guard lock(LogMutex());
    Logged().erase(std::string(key));
}

} // namespace platform
