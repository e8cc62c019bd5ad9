// The host's processes from /proc (see HostProcesses.h).
#include "HostProcesses.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace e2e {

namespace {

// The whole of a small /proc file, empty when the process is gone.
std::string ReadProcFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

} // namespace

bool ReadHostProcess(int pid, HostProcess &process)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string stat = ReadProcFile(folder + "/stat");
    // The name in parentheses may hold anything, so the fields are read after the last ')'.
    const size_t close = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return false;
    process.pid = pid;
    process.parent = parent;
    process.state = state;
    char target[4096];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    process.exe = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    if (process.exe.ends_with(" (deleted)"))
        process.exe.resize(process.exe.size() - 10);
    return true;
}

std::vector<HostProcess> HostProcesses()
{
    std::vector<HostProcess> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        HostProcess process;
        if (ReadHostProcess(std::stoi(name), process))
            processes.push_back(std::move(process));
    }
    ::closedir(proc);
    return processes;
}

bool ProcessEnded(int pid)
{
    HostProcess process;
    return !ReadHostProcess(pid, process) || process.state == 'Z';
}

int ParentOf(int pid)
{
    HostProcess process;
    return ReadHostProcess(pid, process) ? process.parent : -1;
}

std::vector<int> ProcessesOf(const std::string &exe)
{
    std::vector<int> pids;
    for (const HostProcess &process : HostProcesses())
        if (process.state != 'Z' && process.exe == exe)
            pids.push_back(process.pid);
    return pids;
}

} // namespace e2e
