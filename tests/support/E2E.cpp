#include "E2E.h"

#include "Skip.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Spawn passes this on, so a variable set with setenv before a start, such as the device root,
// reaches the program.
extern char **environ;

namespace fs = std::filesystem;

namespace e2e {

fs::path BinDir()
{
    const char *build = std::getenv("NARREL_BUILD_DIR");
    return fs::path(build ? build : ".") / "bin";
}

fs::path SourceDir()
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    return fs::path(source ? source : ".");
}

bool HaveDisplay()
{
    const char *display = std::getenv("DISPLAY");
    return display && *display && Run("/usr/bin/xdotool", { "getdisplaygeometry" }) == 0;
}

bool HaveSoundServer()
{
    const char *server = std::getenv("PULSE_SERVER");
    return server && *server && Run("/usr/bin/pactl", { "info" }) == 0;
}

namespace {

class CNeedsCheck : public testing::Environment
{
public:
    explicit CNeedsCheck(unsigned needs)
        : m_needs(needs)
    { }
    void SetUp() override
    {
        std::string missing;
        if ((m_needs & NeedsDisplay) && !HaveDisplay())
            missing = "the display";
        if ((m_needs & NeedsSoundServer) && !HaveSoundServer())
            missing += std::string(missing.empty() ? "" : " and ") + "the sound server";
        if (missing.empty()) {
            if (m_needs & NeedsSoundServer)
                UseOwnSink();
            return;
        }
        if (testrun::EveryTestMustRun()) {
            std::fprintf(stderr,
                "Failed: needs %s of the test command; every test must run here (CI=true or NARREL_REQUIRE_ALL=1)\n",
                missing.c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        std::fprintf(stderr, "Skipped: needs %s of the test command\n", missing.c_str());
        std::fflush(nullptr);
        std::_Exit(NARREL_SKIP_CODE);
    }
    void TearDown() override
    {
        if (!m_module.empty())
            Run("/usr/bin/pactl", { "unload-module", m_module });
    }

private:
    // A null sink of this program's own, made the default sink of everything it
    // starts (PULSE_SINK) and the one CRecorder records: programs that record
    // can run beside each other without hearing each other. Without it (the
    // module does not load) the test command's shared sink is used.
    void UseOwnSink()
    {
        const std::string name = "narrel_test_" + std::to_string(::getpid());
        std::string module;
        if (Run("/usr/bin/pactl", { "load-module", "module-null-sink", "sink_name=" + name }, &module) != 0) {
            std::fprintf(stderr, "no sink of its own; recording the shared one\n");
            return;
        }
        m_module = module.substr(0, module.find_first_of("\r\n"));
        setenv("PULSE_SINK", name.c_str(), 1);
        setenv("NARREL_PULSE_MONITOR", (name + ".monitor").c_str(), 1);
    }

    unsigned m_needs;
    std::string m_module;
};

} // namespace

bool SkipProgramUnless(unsigned needs)
{
    testing::AddGlobalTestEnvironment(new CNeedsCheck(needs));
    return true;
}

namespace {

// Standard output: a descriptor, the test's own (KeepOutput) or none (QuietOutput).
constexpr int KeepOutput = -1;
// Negative values cannot clash with a real descriptor, so one parameter can carry either a
// descriptor or a mode.
constexpr int QuietOutput = -2;

int Spawn(const fs::path &program, const std::vector<std::string> &args, int stdoutFd)
{
    std::vector<std::string> argv { program.string() };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargs;
    for (auto &a : argv)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else if (stdoutFd == QuietOutput)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace

CProgram::CProgram(const fs::path &program, const std::vector<std::string> &args)
    : m_pid(Spawn(program, args, KeepOutput))
{ }

CProgram::~CProgram()
{
    // Besides killing, Stop waits for the process, so no zombie remains.
    if (m_pid > 0 && !m_exited)
        Stop(SIGKILL);
}

CProgram::CProgram(CProgram &&other) noexcept
    : m_pid(other.m_pid)
    , m_status(other.m_status)
    , m_exited(other.m_exited)
{
    other.m_pid = -1;
}

CProgram &CProgram::operator=(CProgram &&other) noexcept
{
    if (this != &other) {
        // The program held so far is ended before its id is overwritten, since nothing could reach
        // it afterwards.
        if (m_pid > 0 && !m_exited)
            Stop(SIGKILL);
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_exited = other.m_exited;
        other.m_pid = -1;
    }
    return *this;
}

// Besides answering, this collects the exit status. waitpid delivers it only once, so it is stored
// for Wait, and m_exited keeps later calls from asking again or signalling an id the system may
// have given to another process.
bool CProgram::Running()
{
    if (m_pid <= 0 || m_exited)
        return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_exited = true;
        m_status = status;
        return false;
    }
    return r == 0;
}

int CProgram::Wait(std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_pid <= 0)
        return -1;
    // An end by signal is reported as a shell does it: SIGKILL (9) gives 137. Codes are thus not
    // negative, and -1 stays free for a timeout or a program that was not started.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
}

bool CProgram::Stop(int signal, std::chrono::milliseconds wait)
{
    // A program that has already ended or was not started counts as stopped, so calling this twice
    // does no harm.
    if (!Running())
        return true;
    kill(m_pid, signal);
    if (Wait(wait) >= 0)
        return true;
    // A program that ignores the signal for the whole wait is killed and gets 5 more seconds to
    // go, so a call can last longer than the wait given.
    kill(m_pid, SIGKILL);
    return Wait(std::chrono::seconds(5)) >= 0;
}

int Run(const fs::path &program, const std::vector<std::string> &args, std::string *output)
{
    int fds[2] = { -1, -1 };
    // Close-on-exec, so programs that the started one leaves running do not hold
    // the pipe open and keep the caller waiting.
    if (output && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    int pid = Spawn(program, args, output ? fds[1] : QuietOutput);
    if (output)
        close(fds[1]);
    if (pid < 0) {
        if (output)
            close(fds[0]);
        return -1;
    }
    if (output) {
        output->clear();
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CRecorder::CRecorder()
{
    char name[] = "/tmp/narrel-rec-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    m_file = name;
    // The null sink renders nothing while no stream plays, so a recording would
    // skip the silences; a stream of zeros keeps it running and the recording
    // in step with the clock.
    m_silence = CProgram("/usr/bin/pacat",
        { "--playback", "--raw", "--format=s16le", "--rate=22050", "--channels=1", "--latency-msec=20", "/dev/zero" });
    const char *monitor = std::getenv("NARREL_PULSE_MONITOR");
    m_parec = CProgram("/usr/bin/parec",
        { "-d", monitor ? monitor : "narrel_null.monitor", "--format=s16le", "--rate=22050", "--channels=1",
            "--latency-msec=20", "--raw", m_file.string() });
    m_start = std::chrono::steady_clock::now();
    // Connected once samples arrive: the stream of zeros keeps them coming.
    WaitFor(
        [&] {
            std::error_code ec;
            return fs::file_size(m_file, ec) > 0 && !ec;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(10));
}

CRecorder::~CRecorder()
{
    std::error_code ec;
    if (std::getenv("NARREL_KEEP_RECORDING"))
        fs::copy_file(m_file, std::getenv("NARREL_KEEP_RECORDING"), fs::copy_options::overwrite_existing, ec);
    fs::remove(m_file, ec);
}

std::vector<int16_t> CRecorder::Stop()
{
    m_parec.Stop(SIGINT);
    m_silence.Stop();
    return Samples();
}

double CRecorder::Elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::vector<int16_t> CRecorder::Samples() const
{
    std::ifstream in(m_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool CRecorder::WaitForSound(double seconds, std::chrono::milliseconds timeout, int threshold) const
{
    return WaitFor([&] { return SoundSeconds(Samples(), threshold) >= seconds; }, timeout);
}

bool CRecorder::WaitForSilence(double seconds, std::chrono::milliseconds timeout, int threshold) const
{
    return WaitFor(
        [&] {
            const std::vector<int16_t> samples = Samples();
            const double recorded = static_cast<double>(samples.size()) / Rate;
            return recorded >= seconds && LastSoundBefore(samples, recorded, threshold) <= recorded - seconds;
        },
        timeout);
}

namespace {
// 22050 / 50 gives 441 samples.
constexpr size_t Window = CRecorder::Rate / 50; // 20 ms

// One sample beyond the threshold in either direction is enough; a value equal to it is still
// quiet. The second bound allows a short window at the end.
bool Loud(const std::vector<int16_t> &s, size_t from, int threshold)
{
    for (size_t i = from; i < from + Window && i < s.size(); ++i)
        if (std::abs(static_cast<int>(s[i])) > threshold)
            return true;
    return false;
}
} // namespace

double SoundSeconds(const std::vector<int16_t> &samples, int threshold)
{
    size_t loud = 0;
    for (size_t i = 0; i < samples.size(); i += Window)
        if (Loud(samples, i, threshold))
            ++loud;
    // Whole windows are counted, a short last one included: 1000 loud samples fill windows
    // starting at 0, 441 and 882, which gives 0.06 seconds.
    return loud * 0.02;
}

double LastSoundBefore(const std::vector<int16_t> &samples, double to, int threshold)
{
    double last = -1;
    // The limit applies to where a window starts. With to = 0.03 the end is sample 661, so the
    // window starting at 441 is still examined whole, and sound in it gives 882 / 22050 = 0.04.
    size_t end = std::min(samples.size(), static_cast<size_t>(to * CRecorder::Rate));
    for (size_t i = 0; i < end; i += Window)
        if (Loud(samples, i, threshold))
            last = static_cast<double>(i + Window) / CRecorder::Rate;
    return last;
}

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout, std::chrono::milliseconds step)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition comes before the clock, so it is tested at least once even with a timeout
        // of zero, and once more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(step);
    }
}

unsigned long FindWindow(const std::string &namePattern)
{
    std::string out;
    if (Run("/usr/bin/xdotool", { "search", "--onlyvisible", "--name", namePattern }, &out) != 0)
        return 0;
    std::istringstream lines(out);
    unsigned long id = 0;
    lines >> id;
    return id;
}

bool WaitForWindow(const std::string &namePattern, std::chrono::milliseconds timeout, unsigned long *window)
{
    unsigned long id = 0;
    // Each try starts a process, hence a step longer than the default. On a timeout id is 0 from
    // the last try, and that is what the caller gets.
    bool found = WaitFor([&] { return (id = FindWindow(namePattern)) != 0; }, timeout, std::chrono::milliseconds(200));
    if (window)
        *window = id;
    return found;
}

unsigned long ServiceWindow()
{
    std::string out;
    Run("/usr/bin/xdotool", { "search", "--onlyvisible", "--classname", "Narrel_Service" }, &out);
    std::istringstream lines(out);
    unsigned long id = 0;
    while (lines >> id) {
        int x = 0, y = 0, width = 0, height = 0;
        if (WindowGeometry(id, x, y, width, height) && width > 50)
            return id;
    }
    return 0;
}

bool WaitForStartupNotice(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto left
        = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()); };
    return WaitFor([] { return ServiceWindow() != 0; }, left(), std::chrono::milliseconds(50))
        && WaitFor([] { return ServiceWindow() == 0; }, left(), std::chrono::milliseconds(50));
}

void ClickInWindow(unsigned long window, int x, int y)
{
    std::string w = std::to_string(window);
    Run("/usr/bin/xdotool", { "mousemove", "--window", w, std::to_string(x), std::to_string(y) });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Run("/usr/bin/xdotool", { "click", "1" });
}

void KeyInWindow(unsigned long window, const std::string &keys)
{
    std::string w = std::to_string(window);
    Run("/usr/bin/xdotool", { "windowactivate", "--sync", w });
    Run("/usr/bin/xdotool", { "key", "--window", w, "--clearmodifiers", keys });
    // A window that closes on the key press never sees its release, and the
    // key would stay down for every later window (Escape closing each dialog
    // at once); release it in the server itself.
    Run("/usr/bin/xdotool", { "keyup", keys });
}

void TypeInWindow(unsigned long window, const std::string &text)
{
    std::string w = std::to_string(window);
    Run("/usr/bin/xdotool", { "windowactivate", "--sync", w });
    Run("/usr/bin/xdotool", { "type", "--delay", "60", text });
}

bool WindowGeometry(unsigned long window, int &x, int &y, int &width, int &height)
{
    std::string out;
    if (Run("/usr/bin/xdotool", { "getwindowgeometry", "--shell", std::to_string(window) }, &out) != 0)
        return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
    }
    return true;
}

bool Screenshot(const fs::path &png)
{
    return Run("/usr/bin/import", { "-window", "root", png.string() }) == 0;
}

} // namespace e2e
