/*
 * Creates a uniquely named folder, points the environment variable at it and undoes both at the
 * end. The variable belongs to the whole process, so nested objects must go in reverse order of
 * creation for each to restore the value it found. Host maps device paths into the folder, and the
 * read and write helpers go through it.
 */
#include "TempDevice.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

CTempDevice::CTempDevice()
{
    std::string pattern = (fs::temp_directory_path() / "narrel-test-XXXXXX").string();
    // mkdtemp fills in the name in place, so m_root is taken from the pattern afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary device root");
    m_root = pattern;
    if (const char *old = std::getenv("NARREL_DEVICE_ROOT")) {
        m_hadPrevious = true;
        m_previous = old;
    }
    setenv("NARREL_DEVICE_ROOT", m_root.c_str(), 1);
}

CTempDevice::~CTempDevice()
{
    if (m_hadPrevious)
        setenv("NARREL_DEVICE_ROOT", m_previous.c_str(), 1);
    else
        unsetenv("NARREL_DEVICE_ROOT");
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

fs::path CTempDevice::Host(const std::string &devicePath) const
{
    std::string rel = devicePath;
    for (char &c : rel)
        if (c == '\\')
            c = '/';
    // Joining a path that starts with a slash would discard the root, so "\A\b.txt" becomes
    // "A/b.txt" first.
    while (!rel.empty() && rel.front() == '/')
        rel.erase(rel.begin());
    return m_root / rel;
}

void CTempDevice::WriteHostFile(const std::string &devicePath, const std::string &bytes) const
{
    fs::path p = Host(devicePath);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CTempDevice::ReadHostFile(const std::string &devicePath) const
{
    std::ifstream in(Host(devicePath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
