// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "Files.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

CDeviceFile::~CDeviceFile()
{
    Close();
}

bool CDeviceFile::Open(WStringView path, Mode)
{
    std::string host = std::getenv("NARREL_DEVICE_ROOT") ? std::getenv("NARREL_DEVICE_ROOT") : "/nonexistent";
    for (char16_t c : path)
        host.push_back(c == u'\\' ? '/' : static_cast<char>(c));
    m_fd = ::open(host.c_str(), O_RDONLY);
    return m_fd >= 0;
}

void CDeviceFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int64_t CDeviceFile::Read(void *buffer, size_t count)
{
    return ::read(m_fd, buffer, count);
}

int64_t CDeviceFile::Length() const
{
    off_t here = lseek(m_fd, 0, SEEK_CUR);
    off_t end = lseek(m_fd, 0, SEEK_END);
    lseek(m_fd, here, SEEK_SET);
    return end;
}


} // namespace platform
