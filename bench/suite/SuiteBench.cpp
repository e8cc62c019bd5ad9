// Figures of the installed, running suite on the device of $NARREL_DEVICE_ROOT
// (no assertions; run by run-benchmarks.sh after it installed and started the
// suite):
//   idle SECONDS   resident memory and CPU of each running deliverable while
//                  nothing is to be done, sampled every second
//   first-audio N  N documents dropped into KVPollingIn one after the other:
//                  time from the job's start (the busy flag set) to the first
//                  audio on the sound server's null sink, less the job's fixed
//                  wait before speech (the Cancel button shown first)
//   typed N        while a long document is read aloud, N texts handed over on
//                  the clipboard channel one after the other (each a short
//                  tone recording, so it can be told from the document at the
//                  null sink): time from the hand-over to the tone's first
//                  sound at the sound server
//   resume         a document is killed at about 60 % (the service process,
//                  SIGKILL) and the service started again: the sentence the
//                  reading goes on at (from the position record) against the
//                  sentence that was being heard at the kill (counted in the
//                  recording by the pauses between sentences)
//   stop N COMMAND N long documents, each stopped by the stop command COMMAND
//                  (narrel-stop) while it is spoken: time from starting the
//                  command to the last audio on the null sink
//   selection N COMMAND  text selected in a terminal on the display, N times
//                  read by COMMAND (narrel-read-selection, what its key
//                  starts): time from starting it to the first audio
// Lines starting with "figure" are for the table of run-benchmarks.sh.
#include "BenchSupport.h"
#include "Clipboard.h"
#include "Periods.h"
#include "Process.h"
#include "SettingsStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;
using namespace std::chrono_literals;

namespace {

// The service's wait between showing the Cancel button and starting the engine.
constexpr int kCancelShownBeforeSpeechMs = 250;
constexpr int kRate = 22050;
// Samples are 16 bit, so this is about 1.5 % of full scale.
constexpr int kThreshold = 500;

void Stop(pid_t pid)
{
    // The check matters: kill with -1 would signal every process this user may signal, and with 0
    // the whole process group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Returns once the process has ended, and clears its entry from the process table.
    waitpid(pid, nullptr, 0);
}

// The null sink's monitor as a stream of samples, handed block by block to
// `onSamples` on a reader thread of its own; a silent stream is played beside
// it so that the sink runs when nothing else plays.
class CSinkStream
{
public:
    using Handler = std::function<void(const int16_t *samples, size_t count)>;
    explicit CSinkStream(Handler onSamples)
        : m_onSamples(std::move(onSamples))
    {
        m_silence = Spawn({ "/usr/bin/pacat", "--playback", "--raw", "--format=s16le", "--rate=22050", "--channels=1",
            "--latency-msec=10", "/dev/zero" });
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
            while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
                m_onSamples(buffer, static_cast<size_t>(n / 2));
        });
        std::this_thread::sleep_for(500ms); // the streams are connected
    }
    ~CSinkStream()
    {
        Stop(m_parec);
        Stop(m_silence);
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    CSinkStream(const CSinkStream &) = delete;
    CSinkStream &operator=(const CSinkStream &) = delete;

private:
    Handler m_onSamples;
    pid_t m_silence = -1;
    pid_t m_parec = -1;
    int m_fd = -1;
    std::thread m_reader;
};

// Records the null sink's monitor and notes when the first loud sample arrived.
class CFirstSound
{
public:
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
    // When the last loud sample arrived (while armed).
    Clock::time_point LastLoud() const { return Clock::time_point(Clock::duration(m_lastLoud.load())); }

private:
    void OnSamples(const int16_t *samples, size_t count)
    {
        if (!m_armed.load())
            return;
        for (size_t i = 0; i < count; ++i) {
            if (std::abs(samples[i]) > kThreshold) {
                const Clock::time_point now = Clock::now();
                m_lastLoud.store(now.time_since_epoch().count());
                if (!m_heard.exchange(true))
                    m_heardAt = now;
                return;
            }
        }
    }

    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_heard { false };
    Clock::time_point m_heardAt;
    std::atomic<Clock::rep> m_lastLoud { 0 };
    // Last, so that its reader ends before the state it writes goes away.
    CSinkStream m_stream { [this](const int16_t *samples, size_t count) { OnSamples(samples, count); } };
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

// The selection of a terminal read aloud: N times narrel-read-selection
// (COMMAND, what the read-selection key starts) with text selected in an xterm
// on the display: time from starting the command to the first audio, reading
// without asking. The command and the terminal use the X display; the
// service needs none for this.
int SelectionLatency(int runs, const char *command)
{
    const fs::path root = std::getenv("NARREL_DEVICE_ROOT") ? std::getenv("NARREL_DEVICE_ROOT") : ".";
    const fs::path script = root / "selection-source.sh";
    WriteFile(script,
        "printf '%s\\n' 'Guten Tag, hier ist der Bericht vom Montag, und die Sonne scheint.'\nexec sleep 600\n");
    const pid_t terminal = Spawn({ "/usr/bin/xterm", "-title", "narrel-bench-selection", "-geometry", "80x10+0+0", "-e",
        "/bin/sh", script.string() });
    std::string window;
    WaitFor(
        [&] {
            const fs::path out = root / "selection-window.txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const pid_t search = Spawn({ "/usr/bin/xdotool", "search", "--name", "narrel-bench-selection" }, fd);
            close(fd);
            if (search > 0)
                waitpid(search, nullptr, 0);
            window = ReadFile(out);
            return !window.empty();
        },
        20s, 100ms);
    if (window.empty()) {
        std::printf("no terminal window; selection skipped\n");
        kill(terminal, SIGTERM);
        return 1;
    }
    window = window.substr(0, window.find('\n'));
    Run({ "/usr/bin/xdotool", "windowactivate", "--sync", window });
    Run({ "/usr/bin/xdotool", "mousemove", "--window", window, "30", "8" });
    Run({ "/usr/bin/xdotool", "click", "--repeat", "3", "--delay", "80", "1" });
    CFirstSound sound;
    std::vector<double> times;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (int i = 0; i < runs; ++i) {
        if (!WaitFor([] { return BusyFlag() == 0; }, 60s)) {
            std::printf("the service stays busy; selection skipped\n");
            break;
        }
        std::this_thread::sleep_for(500ms);
        sound.Arm();
        const auto started = Clock::now();
        Run({ command });
        Clock::time_point heard;
        if (!WaitFor([&] { return sound.Heard(heard); }, 20s)) {
            std::printf("nothing heard for selection %d\n", i);
            break;
        }
        sound.Disarm();
        times.push_back(std::chrono::duration<double, std::milli>(heard - started).count());
        WaitFor([] { return BusyFlag() == 1; }, 5s, 1ms);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kill(terminal, SIGTERM);
    waitpid(terminal, nullptr, 0);
    if (times.empty())
        return 1;
    std::printf("selection command to first audio (%zu runs): median %.1f ms, max %.1f ms\n", times.size(),
        Median(times), *std::max_element(times.begin(), times.end()));
    std::printf("figure selection_ms %.1f\nfigure selection_max_ms %.1f\n", Median(times),
        *std::max_element(times.begin(), times.end()));
    return 0;
}

// The tone of the typed texts: 2205 Hz, exactly 20 periods in a block of 200
// samples, so one block of the recording tells whether it is the tone.
constexpr int kToneBlock = 200;
constexpr double kToneHz = 2205.0;

// Writes a 16-bit mono WAV file of the tone.
bool WriteTone(const fs::path &path, int milliseconds)
{
    const uint32_t frames = static_cast<uint32_t>(kRate) * milliseconds / 1000;
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * kToneHz * i / kRate));
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(frames * 2);
    out.write(reinterpret_cast<const char *>(samples.data()), frames * 2);
    return static_cast<bool>(out);
}

// Watches the null sink block by block: when the tone was first heard after
// Arm, and how many pauses between sentences (runs of at least 250 ms of
// silence after sound) it has heard since CountFrom.
class CSinkWatch
{
public:
    void Arm()
    {
        m_toneHeard = false;
        m_armed = true;
    }
    bool ToneHeard(Clock::time_point &at)
    {
        if (!m_toneHeard.load())
            return false;
        std::lock_guard lock(m_mutex);
        at = m_toneAt;
        return true;
    }
    void CountFrom()
    {
        m_pauses = 0;
        m_soundSeen = false;
        m_counting = true;
    }
    int Pauses() const { return m_pauses.load(); }
    bool SoundSeen() const { return m_soundSeen.load(); }

private:
    void OnSamples(const int16_t *samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            m_block.push_back(samples[i]);
            if (m_block.size() < kToneBlock)
                continue;
            double energy = 0, re = 0, im = 0;
            int peak = 0;
            for (size_t k = 0; k < m_block.size(); ++k) {
                energy += static_cast<double>(m_block[k]) * m_block[k];
                re += m_block[k] * std::cos(2 * M_PI * kToneHz * k / kRate);
                im += m_block[k] * std::sin(2 * M_PI * kToneHz * k / kRate);
                peak = std::max(peak, std::abs(static_cast<int>(m_block[k])));
            }
            const double toneShare = energy > 0 ? 2 * (re * re + im * im) / (kToneBlock * energy) : 0;
            const bool loud = peak > kThreshold;
            if (m_armed.load() && loud && toneShare > 0.7 && !m_toneHeard.load()) {
                {
                    std::lock_guard lock(m_mutex);
                    m_toneAt = Clock::now();
                }
                m_toneHeard = true;
                m_armed = false;
            }
            if (m_counting.load()) {
                if (loud) {
                    // 28 blocks of 9 ms: a pause of at least 250 ms ends a sentence.
                    if (m_soundSeen.load() && m_quietBlocks >= 28)
                        ++m_pauses;
                    m_soundSeen = true;
                    m_quietBlocks = 0;
                } else {
                    ++m_quietBlocks;
                }
            }
            m_block.clear();
        }
    }

    // Written by the reader thread only.
    std::vector<int16_t> m_block;
    int m_quietBlocks = 0;
    std::mutex m_mutex;
    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_toneHeard { false };
    Clock::time_point m_toneAt;
    std::atomic<bool> m_counting { false };
    std::atomic<bool> m_soundSeen { false };
    std::atomic<int> m_pauses { 0 };
    // Last, so that its reader ends before the state it writes goes away.
    CSinkStream m_stream { [this](const int16_t *samples, size_t count) { OnSamples(samples, count); } };
};

fs::path DeviceRootFolder()
{
    return std::getenv("NARREL_DEVICE_ROOT") ? std::getenv("NARREL_DEVICE_ROOT") : ".";
}

void DropDocument(const std::string &name, const std::string &text)
{
    const fs::path home = DeviceRootFolder() / "Korvex-GMBH/Quillon";
    {
        std::ofstream(home / (name + ".part"), std::ios::binary) << text;
    }
    fs::rename(home / (name + ".part"), home / "KVPollingIn" / name);
}

void SetReadState(uint32_t value)
{
    SettingsRecord r {};
    r.ValRdState = value;
    SaveReadState(r);
}

// Sentences of the documents: no commas, so the only pauses are between sentences.
std::string BenchSentence(int i)
{
    static const char *const words[] = { "Heute", "scheint", "die", "Sonne", "hell", "über", "dem", "kleinen", "Garten",
        "am", "Rand", "der", "alten", "Stadt" };
    std::string s;
    const int count = 7 + i % 5;
    for (int w = 0; w < count; ++w)
        s += std::string(words[(i * 3 + w) % 14]) + (w == count - 1 ? ". " : " ");
    return s;
}

int Typed(int runs)
{
    CSinkWatch sink;
    const fs::path tone = DeviceRootFolder() / "Korvex-GMBH/Quillon/benchtone.wav";
    if (!WriteTone(tone, 300)) {
        std::printf("the tone cannot be written; typed skipped\n");
        return 1;
    }
    if (!WaitFor([] { return BusyFlag() == 0; }, 60s)) {
        std::printf("the service stays busy; typed skipped\n");
        return 1;
    }
    SetReadState(1); // as the text input page does while it is shown
    std::string document;
    for (int i = 0; i < 40; ++i)
        document += BenchSentence(i);
    DropDocument("benchtyped.txt", document);
    if (!WaitFor([] { return BusyFlag() == 1; }, 60s, 1ms)) {
        std::printf("no job started for the document\n");
        return 1;
    }
    std::this_thread::sleep_for(2s);
    const std::string text = "<play file=\"\\Korvex-GMBH\\Quillon\\benchtone.wav\"></play>";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Somewhere inside a sentence of the document.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100 + 137 * (i % 7)));
        if (BusyFlag() != 1) {
            std::printf("the document ended before hand-over %d\n", i + 1);
            break;
        }
        sink.Arm();
        const auto handedOver = Clock::now();
        platform::ClipboardPut(std::string(text.c_str(), text.size() + 1));
        Clock::time_point heard;
        if (!WaitFor([&] { return sink.ToneHeard(heard); }, 10s, 200us)) {
            std::printf("hand-over %d not heard\n", i + 1);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(heard - handedOver).count());
    }
    SetReadState(0);
    if (times.empty())
        return 1;
    const double max = *std::max_element(times.begin(), times.end());
    std::printf("each hand-over (ms):");
    for (double t : times)
        std::printf(" %.0f", t);
    std::printf("\n");
    std::printf("typed text during a document (%zu hand-overs): median %.1f ms, max %.1f ms\n", times.size(),
        Median(times), max);
    std::printf("figure typed_median_ms %.1f\nfigure typed_max_ms %.1f\nfigure typed_runs %zu\n", Median(times), max,
        times.size());
    WaitFor([] { return BusyFlag() == 0; }, 180s, 50ms); // the document read to its end
    return 0;
}

// The offset of the position record; -1 when there is none.
long RecordedOffset()
{
    std::ifstream in(DeviceRootFolder() / "Korvex-GMBH/Quillon/NarrelPosition.dat");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("offset=", 0) == 0)
            return std::strtol(line.c_str() + 7, nullptr, 10);
    return -1;
}

int ServicePid()
{
    for (const platform::ProcessEntry &e : platform::ProcessSnapshot())
        if (platform::SameExecutable(e.exeName, u"Narrel_Service.exe") && platform::ProcessAlive(e.pid))
            return e.pid;
    return -1;
}

int Resume()
{
    CSinkWatch sink;
    if (!WaitFor([] { return BusyFlag() == 0; }, 180s)) {
        std::printf("the service stays busy; resume skipped\n");
        return 1;
    }
    const int sentences = 16;
    std::string document;
    std::vector<size_t> starts;
    for (int i = 0; i < sentences; ++i) {
        starts.push_back(document.size());
        document += BenchSentence(i);
    }
    sink.CountFrom();
    DropDocument("benchresume.txt", document);
    if (!WaitFor([] { return BusyFlag() == 1; }, 60s, 1ms) || !WaitFor([&] { return sink.SoundSeen(); }, 20s)) {
        std::printf("the document was not read\n");
        return 1;
    }
    // At about 60 %: inside the tenth of sixteen sentences.
    const int killAt = sentences * 6 / 10;
    if (!WaitFor([&] { return sink.Pauses() >= killAt - 1; }, 120s, 1ms)) {
        std::printf("the reading did not get far enough\n");
        return 1;
    }
    std::this_thread::sleep_for(800ms);
    const int heard = sink.Pauses() + 1; // the sentence being heard, counted from 1
    const int pid = ServicePid();
    if (pid <= 0 || kill(pid, SIGKILL) != 0) {
        std::printf("no service to kill\n");
        return 1;
    }
    const long atKill = RecordedOffset();
    WaitFor([pid] { return !platform::ProcessAlive(pid); }, 5s);
    // Started again as the monitor would, without waiting for its watch cycles.
    SettingsRecord busy {};
    SaveBusyFlag(busy);
    if (!platform::CreateProcess(u"\\Korvex-GMBH\\Quillon\\Narrel_Service.exe")) {
        std::printf("the service cannot be started again\n");
        return 1;
    }
    if (!WaitFor([] { return BusyFlag() == 1; }, 60s, 1ms)) {
        std::printf("the document was not picked up again\n");
        return 1;
    }
    WaitFor([&] { return RecordedOffset() >= 0; }, 5s, 1ms);
    std::this_thread::sleep_for(300ms);
    const long resumedAt = RecordedOffset();
    // The reading's first record after the restart is where it goes on.
    int resumed = 0;
    for (size_t i = 0; i < starts.size(); ++i)
        if (resumedAt >= 0 && static_cast<size_t>(resumedAt) >= starts[i])
            resumed = static_cast<int>(i) + 1;
    const int lost = std::max(0, resumed - heard);
    const int repeated = std::max(0, heard - resumed);
    std::printf("resume after a kill in sentence %d of %d (record %ld at the kill): goes on at sentence %d "
                "(offset %ld); %d lost, %d repeated\n",
        heard, sentences, atKill, resumed, resumedAt, lost, repeated);
    std::printf("figure resume_lost %d\nfigure resume_repeated %d\nfigure resume_heard %d\nfigure resume_at %d\n", lost,
        repeated, heard, resumed);
    WaitFor([] { return BusyFlag() == 0; }, 120s, 50ms);
    return 0;
}

int StopLatency(int runs, const std::string &stopCommand)
{
    const fs::path root = std::getenv("NARREL_DEVICE_ROOT") ? std::getenv("NARREL_DEVICE_ROOT") : ".";
    const fs::path home = root / "Korvex-GMBH/Quillon";
    CFirstSound sound;
    std::vector<double> times;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "Heute scheint die Sonne \xfc"
                "ber dem kleinen Garten, und die V\xf6gel singen laut. ";
    for (int i = 0; i < runs; ++i) {
        const std::string name = "stop" + std::to_string(i) + ".txt";
        if (!WaitFor([] { return BusyFlag() == 0; }, 60s)) {
            std::printf("the service stays busy; stop skipped\n");
            return 1;
        }
        sound.Arm();
        std::ofstream(home / (name + ".part")) << text;
        fs::rename(home / (name + ".part"), home / "KVPollingIn" / name);
        Clock::time_point heard;
        if (!WaitFor([&] { return sound.Heard(heard); }, 60s)) {
            std::printf("nothing heard for %s\n", name.c_str());
            return 1;
        }
        std::this_thread::sleep_for(1500ms); // speaking
        const auto stopped = Clock::now();
        const pid_t pid = Spawn({ stopCommand });
        int status = 0;
        waitpid(pid, &status, 0);
        // Long enough for any sound still to come; a reading that went on would show here.
        std::this_thread::sleep_for(1500ms);
        const double ms = std::chrono::duration<double, std::milli>(sound.LastLoud() - stopped).count();
        sound.Disarm();
        times.push_back(std::max(0.0, ms));
        std::string upper = name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        WaitFor([&] { return fs::exists(home / "KVPollingOut" / upper); }, 60s, 10ms);
    }
    std::printf("stop command to silence (%d documents): median %.1f ms, max %.1f ms\n", runs, Median(times),
        *std::max_element(times.begin(), times.end()));
    std::printf(
        "figure stop_ms %.1f\nfigure stop_max_ms %.1f\n", Median(times), *std::max_element(times.begin(), times.end()));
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
    // The number follows the six characters of "VmRSS:"; strtol skips the blanks and stops at the
    // unit.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The last bracket is searched because the command name may itself contain blanks and
    // brackets.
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
        // fields[0] is field 3, so field n is at n - 3: 14 is at 11 and 15 at 12. Their sum is the
        // time in user and kernel mode.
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
    if (argc == 3 && std::strcmp(argv[1], "typed") == 0)
        return Typed(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "resume") == 0)
        return Resume();
    if (argc == 4 && std::strcmp(argv[1], "stop") == 0)
        return StopLatency(std::atoi(argv[2]), argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "selection") == 0)
        return SelectionLatency(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr,
        "usage: %s idle SECONDS | first-audio RUNS | typed RUNS | resume | stop RUNS COMMAND | selection RUNS "
        "COMMAND\n",
        argv[0]);
    return 2;
}
