// The installed suite on a temporary device: see SuiteDevice.h.
#include "SuiteDevice.h"

#include "DeviceProcesses.h"
#include "E2E.h"
#include "JobRecord.h"
#include "Process.h"
#include "SettingsStore.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace suite {

namespace {

// The target appears in one step: the bytes go to the aside file first, and the rename then
// replaces whatever had the target's name. Only the aside file's folder is created here, so the
// target's folder must exist already, and both have to lie on one file system for the rename to
// work.
void WriteAsideAndMove(const fs::path &aside, const fs::path &target, const std::string &bytes)
{
    fs::create_directories(aside.parent_path());
    {
        // The inner block closes the stream, and so flushes it, before the rename; otherwise the
        // target could appear with its last bytes still in the buffer.
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(aside, target);
}

// Runs a program with its output in a file; no other descriptor of ours is
// inherited, so a program it leaves running (the monitor) holds nothing open.
int RunLogged(const std::vector<std::string> &arguments, const fs::path &log)
{
    // execv wants writable char pointers, so the arguments are copied. argv points into the
    // strings of args, which therefore must not change or go before the child has called execv.
    // Both are built before the fork, which leaves the child little more than system calls to do.
    std::vector<std::string> args = arguments;
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child's own failures use exit codes 126 (log cannot be opened) and 127 (program
        // cannot be started). The caller sees them as ordinary codes, while -1 stands for a failed
        // fork or wait, or an end by signal.
        if (fd < 0)
            _exit(126);
        // Both outputs share one open file and its offset, so normal and error messages land in
        // the log in the order written instead of overwriting each other.
        dup2(fd, 1);
        dup2(fd, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        dup2(null, 0);
        ::close_range(3, ~0U, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that is missing or cannot be opened gives an empty string, so callers can ask for a log
// before it exists.
std::string ReadText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

CInstalledSuite::CInstalledSuite(double periodScale, uint32_t speed, uint64_t deviceBytes)
    : m_scale(periodScale)
{
    if (deviceBytes > 0) {
        const std::string options = "size=" + std::to_string(deviceBytes) + ",mode=0700";
        if (::mount("narrel-device", m_device.Root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_failure = "cannot mount a file system for the device: " + std::string(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    setenv("NARREL_PERIOD_SCALE", std::to_string(periodScale).c_str(), 1);
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    const char *build = std::getenv("NARREL_BUILD_DIR");
    if (!source || !build) {
        m_failure = "NARREL_SOURCE_DIR and NARREL_BUILD_DIR are not set (run the test through ctest)";
        return;
    }

    // A user's earlier settings: German, read without asking, a short start-up delay.
    SettingsRecord record {};
    record.ValSpeak = settings::DefaultValSpeak;
    settings::speak::readWithoutAsking.Set(record.ValSpeak, 1);
    settings::speak::speedHalf.Set(record.ValSpeak, speed / 2);
    record.ValUsedLang = settings::DefaultValUsedLang;
    record.ValWaitStart = 5;
    record.FontSize = 10;
    if (SaveSettings(record) != 0) {
        m_failure = "settings cannot be saved";
        return;
    }

    const fs::path log = m_device.Root().parent_path() / (m_device.Root().filename().string() + "-install.log");
    const int rc
        = RunLogged({ "/bin/bash", std::string(source) + "/scripts/install-suite.sh", std::string(build) }, log);
    const std::string output = ReadText(log);
    fs::remove(log);
    if (rc != 0) {
        m_failure = "install-suite.sh failed: " + output;
        return;
    }
    if (WaitForService(std::chrono::milliseconds(static_cast<int>(60000 + 20000 * periodScale))) < 0)
        m_failure = "the monitor did not start the service; log:\n" + Log();
}

CInstalledSuite::~CInstalledSuite()
{
    // Everything started from this device goes before its root does.
    e2e::EndDeviceProcesses();
    if (m_mounted)
        ::umount2(m_device.Root().c_str(), MNT_DETACH);
    unsetenv("NARREL_PERIOD_SCALE");
}

fs::path CInstalledSuite::Host(const std::string &relativeToHome) const
{
    return m_device.Host(std::string(Home) + relativeToHome);
}

void CInstalledSuite::Drop(const std::string &name, const std::string &bytes) const
{
    // The aside file lies in the home folder, so the polled folder sees neither the ".part" name
    // nor a half-written document.
    WriteAsideAndMove(Host(name + ".part"), Host("KVPollingIn/" + name), bytes);
}

void CInstalledSuite::PutDocument(const std::string &name, const std::string &bytes) const
{
    WriteAsideAndMove(Host(name + ".part"), Host("NarrelData/" + name), bytes);
}

void CInstalledSuite::WriteConversionJobFile(const std::string &name, const std::vector<std::string> &baseNames) const
{
    WriteJobFile(name, JobTypeConvert, baseNames);
}

// The name the service gives its job worker's thread (CJobWorkerThread::kThreadName).
constexpr char kJobWorkerThread[] = "job worker";

bool CInstalledSuite::StopWorkerWhileItReads(
    int servicePid, const std::string &document, std::chrono::milliseconds timeout) const
{
    std::string wanted = document;
    for (char &c : wanted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const fs::path task = "/proc/" + std::to_string(servicePid) + "/task";
    while (std::chrono::steady_clock::now() < deadline) {
        // Its position is recorded when the worker has begun to speak it, past
        // every dialog and sleep.
        std::string record = ReadText(Host("NarrelPosition.dat"));
        for (char &c : record)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::error_code ec;
        for (fs::directory_iterator it(task, ec), end; !ec && record.find(wanted) != std::string::npos && it != end;
             it.increment(ec)) {
            std::string name = ReadText(it->path() / "comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            if (name != kJobWorkerThread)
                continue;
            // A stop signal would stop every thread of the service; a tracer
            // stops this one alone, as a deadlock would, for as long as the
            // thread lives. A thread of its own reaps it once it has ended.
            const pid_t tid = std::stoi(it->path().filename().string());
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0
                || ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0)
                return false;
            std::thread([tid] {
                int status = 0;
                while (::waitpid(tid, &status, __WALL) == tid && !WIFEXITED(status) && !WIFSIGNALED(status)) { }
            }).detach();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void CInstalledSuite::WriteJobFile(
    const std::string &name, uint32_t type, const std::vector<std::string> &baseNames) const
{
    std::string bytes;
    for (const std::string &base : baseNames) {
        JobRecord job;
        job.type = type;
        job.language = 1;
        SetJobField(job.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
        SetJobField(job.baseName, platform::WString(base.begin(), base.end()));
        SetJobField(job.extension, u"TXT");
        const JobRecordBytes record = SerializeJobRecord(job);
        bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
    }
    WriteAsideAndMove(Host(name + ".part"), Host(name), bytes);
}

std::vector<int> CInstalledSuite::Pids(const char16_t *exeName) const
{
    return e2e::RunningOnDevice(exeName);
}

int CInstalledSuite::ServicePid() const
{
    const std::vector<int> pids = Pids(u"Narrel_Service.exe");
    // Two services at once count as none. While an old and a new one overlap, the answer is -1
    // rather than an arbitrary one of them.
    return pids.size() == 1 ? pids[0] : -1;
}

int CInstalledSuite::MonitorPid() const
{
    const std::vector<int> pids = Pids(u"Narrel_Monitor.exe");
    return pids.size() == 1 ? pids[0] : -1;
}

// After a service with id 812 was killed, passing 812 as notThis keeps the wait going until a
// different one runs alone. With the default -1 the first single service will do.
int CInstalledSuite::WaitForService(std::chrono::milliseconds timeout, int notThis) const
{
    int pid = -1;
    e2e::WaitFor(
        [&] {
            pid = ServicePid();
            return pid > 0 && pid != notThis;
        },
        timeout);
    // The test is repeated because after a timeout pid still holds the last value seen, which may
    // be the excluded service.
    return pid > 0 && pid != notThis ? pid : -1;
}

std::vector<std::string> CInstalledSuite::Names(const std::string &folder) const
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list instead of an exception. The order of the
    // names is whatever the file system delivers, so callers must not rely on it.
    for (const auto &entry : fs::directory_iterator(Host(folder), ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> CInstalledSuite::InFlightFiles() const
{
    std::vector<std::string> found;
    std::error_code ec;
    // The suite may create and delete files during the walk, so the iterator advances with an
    // error code instead of throwing. An error ends the walk, and the names found up to then are
    // returned.
    for (auto it = fs::recursive_directory_iterator(m_device.Root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        // rfind with position 0 can match only at the start, which makes it a prefix test. Names
        // alone are compared, so a folder with such a name is listed too.
        if (name.rfind("$~$", 0) == 0 || name.rfind(kTemporaryPrefix, 0) == 0)
            found.push_back(it->path().lexically_relative(m_device.Root()).string());
    }
    return found;
}

std::string CInstalledSuite::Log() const
{
    // The Today screen's log holds the messages of the monitor and the services it started.
    return ReadText(m_device.Root() / "today.log") + ReadText(m_device.Root() / "monitor.log");
}

long ResidentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // A line such as "VmRSS:   5120 kB" gives 5120: strtol starts after the six characters of the
    // label, skips the blanks and stops at the unit. A process that has ended but was not yet
    // waited for has no such line and gives -1.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool ValidWav(const fs::path &path, double minSeconds, double *seconds)
{
    SF_INFO info {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    // Every frame the header promises must be there.
    std::vector<short> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(std::max(info.channels, 1)));
    const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    const double s = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
    if (seconds)
        *seconds = s;
    return read == info.frames && info.channels == 1 && s >= minSeconds;
}

bool WaitForBusyFlag(uint32_t value, std::chrono::milliseconds timeout)
{
    return e2e::WaitFor(
        [&] {
            SettingsRecord r {};
            return LoadBusyFlag(r) == 0 && r.ValDoSpeak == value;
        },
        timeout, 20ms);
}

} // namespace suite
