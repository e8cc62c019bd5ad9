// Named events as locked files in the device root (see NamedEvent.h).
#include "NamedEvent.h"

#include "Device.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

Q_LOGGING_CATEGORY(lcNamedEvent, "narrel.today.event", QtWarningMsg)

namespace today {

namespace {

// "SYSTEM/ShellAPIReady" -> <root>/events/SYSTEM%2FShellAPIReady: one file per name.
fs::path EventFile(std::string_view name)
{
    std::string file;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '%') {
            static const char hex[] = "0123456789ABCDEF";
            file += '%';
            file += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            file += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            file += c;
        }
    }
    return platform::DeviceRoot() / "events" / file;
}

} // namespace

CNamedEvent::CNamedEvent(std::string_view name)
{
    const fs::path file = EventFile(name);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        qCDebug(lcNamedEvent) << "event" << file.c_str() << "is set by another program:" << std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
    } else if (m_fd < 0) {
        qCDebug(lcNamedEvent) << "cannot set the event" << file.c_str() << std::strerror(errno);
    }
}

CNamedEvent::~CNamedEvent()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock: the event is no longer set
}

bool IsNamedEventSet(std::string_view name)
{
    const int fd = ::open(EventFile(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A lock of another open file, even in this process, keeps ours from being taken.
    const bool set = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return set;
}

} // namespace today
