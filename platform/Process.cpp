// Processes of the device: start by device path without a shell, liveness,
// termination and the snapshot of programs running from this device root.
#include "Process.h"

#include "Device.h"
#include "FdIo.h"
#include "Log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr WStringView ExeSuffix = u".exe";

bool EndsWithExe(WStringView name)
{
    return name.size() >= ExeSuffix.size() && EqualsFolded(name.substr(name.size() - ExeSuffix.size()), ExeSuffix);
}

WStringView WithoutExe(WStringView name)
{
    return EndsWithExe(name) ? name.substr(0, name.size() - ExeSuffix.size()) : name;
}

bool IsRegularFile(const fs::path &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Process state letter from /proc/<pid>/stat, or 0 when it cannot be read.
char ProcessState(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name is in parentheses and may itself contain ") ".
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return 0;
    return line[close + 2];
}

} // namespace

std::optional<fs::path> ExecutableHostPath(WStringView deviceExePath)
{
    if (auto host = HostPath(deviceExePath, Resolve::Existing); host && IsRegularFile(*host))
        return host;
    if (EndsWithExe(deviceExePath)) {
        if (auto host = HostPath(WithoutExe(deviceExePath), Resolve::Existing); host && IsRegularFile(*host))
            return host;
    }
    return std::nullopt;
}

namespace {

// The program's host path when it exists and may be executed.
std::optional<fs::path> RunnableHostPath(WStringView deviceExePath)
{
    auto host = ExecutableHostPath(deviceExePath);
    if (!host) {
        qCDebug(lcPlatform) << "no program at" << QString::fromStdU16String(WString(deviceExePath));
        return std::nullopt;
    }
    if (::access(host->c_str(), X_OK) != 0) {
        qCDebug(lcPlatform) << "not executable:" << host->c_str();
        return std::nullopt;
    }
    return host;
}

// The argument vector of execv, the program first, built before fork: after
// it, only async-signal-safe calls are made.
class CArgumentVector
{
public:
    CArgumentVector(const std::string &program, const std::vector<WString> &arguments)
    {
        m_args.push_back(program);
        for (const WString &a : arguments)
            m_args.push_back(ToUtf8(a));
        for (std::string &a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
    }
    CArgumentVector(const CArgumentVector &) = delete;
    CArgumentVector &operator=(const CArgumentVector &) = delete;

    char *const *Data() const { return m_argv.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char *> m_argv;
};

// pidPipe: the middle child reports the grandchild's pid. execPipe: the
// grandchild reports errno when exec fails; its end closes on exec.
struct StartPipes
{
    int pidPipe[2] = { -1, -1 };
    int execPipe[2] = { -1, -1 };
};

bool OpenStartPipes(StartPipes &pipes)
{
    if (::pipe2(pipes.pidPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(pipes.execPipe, O_CLOEXEC) != 0) {
        ::close(pipes.pidPipe[0]);
        ::close(pipes.pidPipe[1]);
        return false;
    }
    return true;
}

// The program, with the signal mask and dispositions of a fresh process; on
// a failed exec its errno goes to the parent.
[[noreturn]] void ExecProgram(const std::string &program, const CArgumentVector &argv, int execWrite)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    for (int sig : { SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        ::sigaction(sig, &dfl, nullptr);
    ::execv(program.c_str(), argv.Data());
    int error = errno;
    (void)!::write(execWrite, &error, sizeof error);
    ::_exit(127);
}

// The middle child exits at once, so the program is re-parented and reaped
// by the system: the caller never has a zombie to collect.
[[noreturn]] void RunMiddleChild(const std::string &program, const CArgumentVector &argv, const StartPipes &pipes)
{
    ::close(pipes.pidPipe[0]);
    ::close(pipes.execPipe[0]);
    pid_t child = ::fork();
    if (child == 0)
        ExecProgram(program, argv, pipes.execPipe[1]);
    int reported = child;
    (void)!::write(pipes.pidPipe[1], &reported, sizeof reported);
    ::_exit(child < 0 ? 1 : 0);
}

// Reaps the middle child and reads what the children reported: the
// program's pid when it was executed, else 0.
int CollectStartedChild(pid_t middle, const StartPipes &pipes, const std::string &program)
{
    ::close(pipes.pidPipe[1]);
    ::close(pipes.execPipe[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    int child = -1;
    bool ok = ReadFull(pipes.pidPipe[0], &child, sizeof child) && child > 0;
    ::close(pipes.pidPipe[0]);
    int error = 0;
    if (ok && ReadFull(pipes.execPipe[0], &error, sizeof error)) {
        qCDebug(lcPlatform) << "cannot execute" << program.c_str() << std::strerror(error);
        ok = false;
    }
    ::close(pipes.execPipe[0]);
    return ok ? child : 0;
}

} // namespace

bool CreateProcess(WStringView deviceExePath, const std::vector<WString> &arguments, int *pid)
{
    if (pid)
        *pid = 0;
    const auto host = RunnableHostPath(deviceExePath);
    if (!host)
        return false;
    const std::string program = host->string();
    const CArgumentVector argv(program, arguments);
    StartPipes pipes;
    if (!OpenStartPipes(pipes))
        return false;
    pid_t middle = ::fork();
    if (middle < 0) {
        for (int fd : { pipes.pidPipe[0], pipes.pidPipe[1], pipes.execPipe[0], pipes.execPipe[1] })
            ::close(fd);
        return false;
    }
    if (middle == 0)
        RunMiddleChild(program, argv, pipes);
    const int child = CollectStartedChild(middle, pipes, program);
    if (child > 0 && pid)
        *pid = child;
    return child > 0;
}

bool ProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // An exited process that nobody has reaped yet is gone as well.
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

bool TerminateProcess(int pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    if (::kill(pid, SIGKILL) != 0) {
        qCDebug(lcPlatform) << "cannot terminate" << pid << std::strerror(errno);
        return false;
    }
    return true;
}

bool EndProcess(int pid, std::chrono::milliseconds grace)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    const auto waitGone = [pid](std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (ProcessAlive(pid)) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    if (waitGone(grace))
        return true;
    qCInfo(lcPlatform) << "process" << pid << "did not end when asked; killed";
    ::kill(pid, SIGKILL);
    return waitGone(std::chrono::seconds(5));
}

std::vector<ProcessEntry> ProcessSnapshot()
{
    std::vector<ProcessEntry> entries;
    std::error_code ec;
    const fs::path root = fs::canonical(DeviceRoot(), ec);
    if (ec)
        return entries;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return entries;
    while (dirent *e = ::readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char target[4096];
        ssize_t n = ::readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string exe(target, static_cast<size_t>(n));
        // A program whose file was replaced (renamed over) while it runs.
        constexpr std::string_view Deleted = " (deleted)";
        if (exe.ends_with(Deleted))
            exe.resize(exe.size() - Deleted.size());
        const fs::path path(exe);
        auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
        if (r != root.end() || p == path.end())
            continue;
        auto device = DevicePathOf(path);
        if (!device)
            continue;
        ProcessEntry entry;
        entry.pid = static_cast<int>(pid);
        entry.exeName = FromUtf8(path.filename().string());
        entry.devicePath = *device;
        entries.push_back(std::move(entry));
    }
    ::closedir(proc);
    // Forked helpers of a program have its executable and its process as parent.
    std::map<int, WString> paths;
    for (const ProcessEntry &entry : entries)
        paths[entry.pid] = entry.devicePath;
    std::erase_if(entries, [&](const ProcessEntry &entry) {
        std::ifstream stat("/proc/" + std::to_string(entry.pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        int ppid = 0;
        if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %*c %d", &ppid) != 1)
            return false;
        auto parent = paths.find(ppid);
        return parent != paths.end() && parent->second == entry.devicePath;
    });
    return entries;
}

bool SameExecutable(WStringView entryName, WStringView exeName)
{
    return EqualsFolded(WithoutExe(entryName), WithoutExe(exeName));
}

void NameCurrentThread(const char *name)
{
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    ::pthread_setname_np(::pthread_self(), shortName);
}

} // namespace platform
