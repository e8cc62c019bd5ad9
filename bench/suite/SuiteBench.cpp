// Figures of the installed, running suite on the device of $NARREL_DEVICE_ROOT
// (no assertions; run by run-benchmarks.sh after it installed and started the
// suite):
//   idle SECONDS   resident memory and CPU of each running deliverable while
//                  nothing is to be done, sampled every second
//   first-audio N  N documents dropped into KVPollingIn one after the other:
//                  time from the job's start (the busy flag set) to the first
//                  audio on the sound server's null sink, less the job's fixed
//                  wait before speech (the Cancel button shown first)
// Lines starting with "figure" are for the table of run-benchmarks.sh.
#include "Periods.h"
#include "Process.h"
#include "SettingsStore.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The service's wait between showing the Cancel button and starting the engine.
constexpr int kCancelShownBeforeSpeechMs = 250;
constexpr int kRate = 22050;
constexpr int kThreshold = 500;

pid_t Spawn(const std::vector<std::string> &args, int stdoutFd)
{
    std::vector<char *> argv;
    std::vector<std::string> copy = args;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Records the null sink's monitor and notes when the first loud sample arrived.
class CFirstSound
{
public:
    CFirstSound()
    {
        m_silence = Spawn({ "/usr/bin/pacat", "--playback", "--raw", "--format=s16le", "--rate=22050", "--channels=1",
                              "--latency-msec=10", "/dev/zero" },
            -1);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const char *monitor = std::getenv("NARREL_PULSE_MONITOR");
        m_parec = Spawn({ "/usr/bin/parec", "-d", monitor ? monitor : "narrel_null.monitor", "--format=s16le",
                            "--rate=22050", "--channels=1", "--latency-msec=10", "--raw" },
            fds[1]);
        close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] {
            int16_t buffer[512];
            ssize_t n;
            while ((n = read(m_fd, buffer, sizeof buffer)) > 0) {
                if (!m_armed.load())
                    continue;
                for (ssize_t i = 0; i < n / 2; ++i) {
                    if (std::abs(buffer[i]) > kThreshold) {
                        if (!m_heard.exchange(true))
                            m_heardAt = Clock::now();
                        break;
                    }
                }
            }
        });
        std::this_thread::sleep_for(500ms); // the streams are connected
    }
    ~CFirstSound()
    {
        Stop(m_parec);
        Stop(m_silence);
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    void Arm()
    {
        m_heard = false;
        m_armed = true;
    }
    bool Heard(Clock::time_point &at) const
    {
        if (!m_heard.load())
            return false;
        at = m_heardAt;
        return true;
    }
    void Disarm() { m_armed = false; }

private:
    pid_t m_silence = -1;
    pid_t m_parec = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_heard { false };
    Clock::time_point m_heardAt;
};

uint32_t BusyFlag()
{
    SettingsRecord r {};
    return LoadBusyFlag(r) == 0 ? r.ValDoSpeak : 0xFFFFFFFFu;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout, std::chrono::microseconds step = 1000us)
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int FirstAudio(int runs)
{
    const fs::path root = std::getenv("NARREL_DEVICE_ROOT") ? std::getenv("NARREL_DEVICE_ROOT") : ".";
    const fs::path inbox = root / "Korvex-GMBH/Quillon/KVPollingIn";
    const fs::path outbox = root / "Korvex-GMBH/Quillon/KVPollingOut";
    CFirstSound sound;
    std::vector<double> times;
    const double fixedWait = platform::Scaled(kCancelShownBeforeSpeechMs).count();
    for (int i = 0; i < runs; ++i) {
        const std::string name = "bench" + std::to_string(i) + ".txt";
        if (!WaitFor([] { return BusyFlag() == 0; }, 60s)) {
            std::printf("the service stays busy; first-audio skipped\n");
            return 1;
        }
        sound.Arm();
        {
            std::ofstream(root / "Korvex-GMBH/Quillon" / (name + ".part")) << "Guten Tag, hier ist der Bericht.\r\n";
        }
        fs::rename(root / "Korvex-GMBH/Quillon" / (name + ".part"), inbox / name);
        if (!WaitFor([] { return BusyFlag() == 1; }, 60s, 200us)) {
            std::printf("no job started for %s\n", name.c_str());
            return 1;
        }
        const auto started = Clock::now();
        Clock::time_point heard;
        if (!WaitFor([&] { return sound.Heard(heard); }, 20s)) {
            std::printf("nothing heard for %s\n", name.c_str());
            return 1;
        }
        sound.Disarm();
        times.push_back(std::chrono::duration<double, std::milli>(heard - started).count() - fixedWait);
        std::string upper = name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        WaitFor([&] { return fs::exists(outbox / upper); }, 60s, 10ms);
    }
    std::printf("first audio after the job's fixed waits (%d documents): median %.1f ms, max %.1f ms\n", runs,
        Median(times), *std::max_element(times.begin(), times.end()));
    std::printf("figure first_audio_ms %.1f\n", Median(times));
    return 0;
}

struct Sample
{
    long rssKiB = -1;
    long ticks = -1;
};

Sample Read(int pid)
{
    Sample s;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        // Fields after the command: state is field 3; utime and stime are 14 and 15.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            fields.push_back(text.substr(at, end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        if (fields.size() > 13)
            s.ticks = std::stol(fields[11]) + std::stol(fields[12]);
    }
    return s;
}

int Idle(int seconds)
{
    struct Watched
    {
        const char16_t *exe;
        const char *name;
        int pid = -1;
        Sample first {};
        Sample last {};
        long maxRss = 0;
    };
    // Narrel_Today is a library; it runs inside the device's Today screen.
    std::vector<Watched> watched;
    watched.push_back({ u"Narrel_Service.exe", "Narrel_Service" });
    watched.push_back({ u"Narrel_Monitor.exe", "Narrel_Monitor" });
    watched.push_back({ u"narrel-today.exe", "Narrel_Today" });
    for (Watched &w : watched)
        for (const platform::ProcessEntry &e : platform::ProcessSnapshot())
            if (platform::SameExecutable(e.exeName, w.exe) && platform::ProcessAlive(e.pid))
                w.pid = e.pid;
    for (Watched &w : watched)
        if (w.pid > 0)
            w.first = Read(w.pid);
    const auto start = Clock::now();
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_for(1s);
        for (Watched &w : watched)
            if (w.pid > 0)
                w.maxRss = std::max(w.maxRss, Read(w.pid).rssKiB);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (Watched &w : watched) {
        if (w.pid <= 0) {
            std::printf("%s is not running\n", w.name);
            continue;
        }
        w.last = Read(w.pid);
        const double cpu = 100.0 * static_cast<double>(w.last.ticks - w.first.ticks) / hz / wall;
        std::printf("%s idle for %.0f s: resident %.1f MB (max %.1f MB), CPU %.3f %% of a core\n", w.name, wall,
            w.last.rssKiB / 1024.0, w.maxRss / 1024.0, cpu);
        std::printf("figure idle_rss_mb_%s %.1f\n", w.name, w.maxRss / 1024.0);
        std::printf("figure idle_cpu_pct_%s %.3f\n", w.name, cpu);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0)
        return Idle(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "first-audio") == 0)
        return FirstAudio(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: %s idle SECONDS | first-audio RUNS\n", argv[0]);
    return 2;
}
