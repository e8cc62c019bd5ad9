/*
 * Takes a non-blocking exclusive flock in the constructor; if the open fails or another holder has
 * the lock, m_fd stays -1 and Held() is false.
 */
#include "InstanceLock.h"

#include "Device.h"
#include "Log.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

CInstanceLock::CInstanceLock(WStringView name)
{
    std::error_code ec;
    std::filesystem::path folder = DeviceRoot() / "locks";
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path file = folder / (ToUtf8(FoldCase(name)) + ".lock");
    // Close-on-exec keeps a program started by this process from inheriting the descriptor and the
    // lock with it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCDebug(lcPlatform) << "cannot open lock file" << file.c_str();
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
