// A phrase heard during a document reading, with the installed suite of
// $NARREL_DEVICE_ROOT running (run by run-benchmarks.sh after it installed
// and started the suite; no assertions):
//   narrel-phrases-bench N
// A long document is dropped into KVPollingIn; while it is read aloud, the
// phrase window (offscreen, in this process) gets Enter on a phrase N times,
// one after the other. The phrase begins with a short tone recording, so it
// can be told from the document at the null sink: time from the key press to
// the tone's first sound at the sound server.
// Lines starting with "figure" are for the table of run-benchmarks.sh.
#include "BenchSupport.h"
#include "PhraseWindow.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace bench;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 22050;
constexpr double kToneHz = 2205.0; // 20 periods in a block of 200 samples
constexpr size_t kBlock = 200;

fs::path Home()
{
    const char *root = std::getenv("NARREL_DEVICE_ROOT");
    return fs::path(root ? root : ".") / "Korvex-GMBH/Quillon";
}

void WriteTone(const fs::path &path, int milliseconds)
{
    const uint32_t frames = static_cast<uint32_t>(kRate) * milliseconds / 1000;
    std::string bytes;
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char *>(&v), 2); };
    bytes += "RIFF";
    put32(36 + frames * 2);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    bytes += "data";
    put32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * kToneHz * i / kRate))));
    WriteFile(path, bytes);
}

// The null sink's monitor, block by block on a thread of its own: when the
// tone was first heard (three blocks in a row) after Arm.
class CToneWatch
{
public:
    CToneWatch()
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
        m_reader = std::thread([this] { Read(); });
        std::this_thread::sleep_for(500ms); // the streams are connected
    }
    ~CToneWatch()
    {
        for (pid_t pid : { m_parec, m_silence })
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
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
    bool Heard(Clock::time_point &at)
    {
        if (!m_heard.load())
            return false;
        std::lock_guard lock(m_mutex);
        at = m_at;
        return true;
    }

private:
    void Read()
    {
        std::vector<int16_t> block;
        int run = 0;
        int16_t buffer[256];
        ssize_t n;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n / 2; ++i) {
                block.push_back(buffer[i]);
                if (block.size() < kBlock)
                    continue;
                double energy = 0, re = 0, im = 0;
                int peak = 0;
                for (size_t k = 0; k < kBlock; ++k) {
                    energy += static_cast<double>(block[k]) * block[k];
                    re += block[k] * std::cos(2 * M_PI * kToneHz * k / kRate);
                    im += block[k] * std::sin(2 * M_PI * kToneHz * k / kRate);
                    peak = std::max(peak, std::abs(static_cast<int>(block[k])));
                }
                const bool tone = peak > 500 && energy > 0 && 2 * (re * re + im * im) / (kBlock * energy) > 0.7;
                run = tone ? run + 1 : 0;
                if (run == 3 && m_armed.load() && !m_heard.load()) {
                    {
                        std::lock_guard lock(m_mutex);
                        // The tone began two blocks (18 ms) before the third one arrived.
                        m_at = Clock::now() - std::chrono::microseconds(2 * kBlock * 1000000 / kRate);
                    }
                    m_heard = true;
                    m_armed = false;
                }
                block.clear();
            }
        }
    }

    pid_t m_silence = -1;
    pid_t m_parec = -1;
    int m_fd = -1;
    std::mutex m_mutex;
    Clock::time_point m_at;
    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_heard { false };
    std::thread m_reader;
};

uint32_t BusyFlag()
{
    SettingsRecord r;
    return LoadBusyFlag(r) == 0 ? r.ValDoSpeak : 0;
}

template <class F> bool WaitUntil(F condition, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(200us);
    }
    return condition();
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    CToneWatch watch;
    WriteTone(Home() / "benchphrase.wav", 300);
    CPhraseStore store = CPhraseStore::Starter(0);
    store.categories[0].phrases.insert(
        store.categories[0].phrases.begin(), "<play file=\"\\Korvex-GMBH\\Quillon\\benchphrase.wav\"></play> Hilfe!");
    if (!SavePhraseStore(store)) {
        std::printf("the phrase file cannot be written; phrase skipped\n");
        return 1;
    }
    if (!WaitUntil([] { return BusyFlag() == 0; }, 60s)) {
        std::printf("the service stays busy; phrase skipped\n");
        return 1;
    }
    std::string document;
    for (int i = 0; i < 40; ++i)
        document += "Heute scheint die Sonne hell über dem kleinen Garten am Rand der alten Stadt. ";
    WriteFile(Home() / "benchphrases.part", document);
    fs::rename(Home() / "benchphrases.part", Home() / "KVPollingIn/benchphrases.txt");
    if (!WaitUntil([] { return BusyFlag() == 1; }, 60s)) {
        std::printf("no job started for the document\n");
        return 1;
    }
    std::this_thread::sleep_for(2s);

    CPhraseWindow window(0);
    window.Reload();
    window.show();
    QApplication::processEvents();
    QListWidget *phrases = window.Phrases();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Somewhere inside a sentence of the document, after the last phrase.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100 + 137 * (i % 7)));
        if (BusyFlag() != 1) {
            std::printf("the document ended before phrase %d\n", i + 1);
            break;
        }
        phrases->setCurrentRow(0);
        watch.Arm();
        const auto pressed = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(phrases, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(phrases, &release);
        Clock::time_point heard;
        if (!WaitUntil([&] { return watch.Heard(heard); }, 10s)) {
            std::printf("phrase %d not heard\n", i + 1);
            return 1;
        }
        times.push_back(Ms(heard - pressed));
        QApplication::processEvents();
    }
    SettingsRecord off;
    off.ValRdState = 0;
    SaveReadState(off);
    if (times.empty())
        return 1;
    std::printf("each phrase (ms):");
    for (double t : times)
        std::printf(" %.0f", t);
    std::printf("\n");
    const double max = *std::max_element(times.begin(), times.end());
    std::printf("phrase during a document, Enter to its first sound (%zu phrases): median %.1f ms, max %.1f ms\n",
        times.size(), Median(times), max);
    std::printf("figure phrase_median_ms %.1f\nfigure phrase_max_ms %.1f\nfigure phrase_runs %zu\n", Median(times), max,
        times.size());
    std::fflush(stdout);
    WaitUntil([] { return BusyFlag() == 0; }, 180s); // the document read to its end
    return 0;
}
