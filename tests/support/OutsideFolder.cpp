#include "OutsideFolder.h"

#include <fstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

COutsideFolder::COutsideFolder()
{
    std::string pattern = (fs::temp_directory_path() / "narrel-outside-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the outside folder");
    m_path = pattern;
    std::ofstream(Secret()) << "secret";
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0 || inotify_add_watch(m_inotify, m_path.c_str(), IN_ALL_EVENTS) < 0)
        throw std::runtime_error("cannot watch the outside folder");
}

COutsideFolder::~COutsideFolder()
{
    if (m_inotify >= 0)
        close(m_inotify);
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::string> COutsideFolder::Touched()
{
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            std::string what = (e->mask & IN_OPEN)                      ? "OPEN"
                : (e->mask & IN_ACCESS)                                 ? "READ"
                : (e->mask & IN_CREATE)                                 ? "CREATE"
                : (e->mask & (IN_MODIFY | IN_ATTRIB))                   ? "CHANGE"
                : (e->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) ? "MOVE"
                : (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))       ? "CLOSE"
                                                                        : "OTHER";
            events.push_back(what + " " + (e->len ? std::string(e->name) : std::string(".")));
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return events;
}
