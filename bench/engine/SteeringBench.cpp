// How quickly a reading aloud follows its controls, measured at the sound
// server (the monitor of the null sink recorded with parec, each sample's
// time taken from when it arrived), printed as figures:
//   - next / previous sentence to the first sound of the target sentence
//   - pause to silence, resume to sound
//   - speed change to the first audio at the new rate (the audio restarts
//     at the heard word)
//   - lag of the word callback against the sound of its word (words read
//     one by one, each its own burst of sound)
//   - the pause at paragraph ends against espeak-ng's own command on the same
//     text (a Debian reference page as plain text): medians of both.
// Needs a sound server ($PULSE_SERVER, monitor $NARREL_PULSE_MONITOR).
//
//   narrel-steering-bench [runs, default 10] [plain text of a reference page]
#include "BenchSupport.h"
#include "ttsengine.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kRate = 22050;
constexpr size_t kBlock = kRate / 200; // 5 ms
constexpr int kLoud = 500;
constexpr double kNone = -1e9; // not measured

double Now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The monitor of the null sink, recorded; the time of each sample is that of
// its arrival less what arrived after it in the same read, the earliest such
// estimate kept.
class CMonitor
{
public:
    CMonitor()
    {
        const char *monitor = std::getenv("NARREL_PULSE_MONITOR");
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_zeros = Spawn({ "pacat", "--playback", "--raw", "--format=s16le", "--rate=22050", "--channels=1",
            "--latency-msec=20", "/dev/zero" });
        m_parec = Spawn({ "parec", "-d", monitor ? monitor : "narrel_null.monitor", "--format=s16le", "--rate=22050",
                            "--channels=1", "--latency-msec=5", "--raw" },
            fds[1]);
        close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] { Read(); });
        while (Samples() < static_cast<size_t>(kRate / 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~CMonitor()
    {
        for (pid_t p : { m_parec, m_zeros })
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        if (m_reader.joinable())
            m_reader.join();
        close(m_fd);
    }
    size_t Samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    // The time a sample was played.
    double TimeOf(size_t sample) const { return m_offset.load() + static_cast<double>(sample) / kRate; }
    // The first sample played at or after a time.
    size_t SampleAt(double time) const
    {
        const double s = (time - m_offset.load()) * kRate;
        return s < 0 ? 0 : static_cast<size_t>(s);
    }
    bool Loud(size_t block) const
    {
        std::lock_guard lock(m_mutex);
        const size_t end = std::min((block + 1) * kBlock, m_samples.size());
        for (size_t i = block * kBlock; i < end; ++i)
            if (std::abs(m_samples[i]) > kLoud)
                return true;
        return false;
    }
    size_t Blocks() const { return Samples() / kBlock; }
    // Waits until the recording reaches a time.
    void WaitUntil(double time) const
    {
        while (Blocks() * kBlock < SampleAt(time) + kBlock)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    void Read()
    {
        std::vector<int16_t> buffer(2048);
        for (;;) {
            const ssize_t n = read(m_fd, buffer.data(), buffer.size() * 2);
            if (n <= 0)
                return;
            const double arrived = Now();
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), buffer.begin(), buffer.begin() + n / 2);
            const double offset = arrived - static_cast<double>(m_samples.size()) / kRate;
            if (offset < m_offset.load())
                m_offset = offset;
        }
    }

    pid_t m_zeros = -1, m_parec = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_samples;
    std::atomic<double> m_offset { 1e18 };
};

// Milliseconds from `from` to the first loud block after it that follows a
// quiet one (the audio before the command may still sound for a moment);
// kNone when none comes within `within` seconds.
double OnsetAfter(const CMonitor &m, double from, double within = 2.0)
{
    m.WaitUntil(from + within);
    bool quiet = false;
    for (size_t b = m.SampleAt(from) / kBlock; b < m.SampleAt(from + within) / kBlock; ++b) {
        const bool loud = m.Loud(b);
        if (quiet && loud)
            return (m.TimeOf(b * kBlock) - from) * 1000;
        quiet = quiet || !loud;
    }
    return kNone;
}

// Milliseconds from `from` to the start of a silence of at least `hold` seconds.
double SilenceAfter(const CMonitor &m, double from, double hold = 0.3)
{
    m.WaitUntil(from + 1.0 + hold);
    size_t quietFrom = 0;
    bool inQuiet = false;
    for (size_t b = m.SampleAt(from) / kBlock; b < m.SampleAt(from + 1.0 + hold) / kBlock; ++b) {
        if (m.Loud(b)) {
            inQuiet = false;
            continue;
        }
        if (!inQuiet) {
            inQuiet = true;
            quietFrom = b;
        }
        if (static_cast<double>((b - quietFrom) * kBlock) / kRate >= hold)
            return std::max(0.0, (m.TimeOf(quietFrom * kBlock) - from) * 1000);
    }
    return kNone;
}

double FirstLoudAfter(const CMonitor &m, double from, double within = 2.0)
{
    m.WaitUntil(from + within);
    for (size_t b = m.SampleAt(from) / kBlock; b < m.SampleAt(from + within) / kBlock; ++b)
        if (m.Loud(b))
            return (m.TimeOf(b * kBlock) - from) * 1000;
    return kNone;
}

void Print(const char *name, std::vector<double> figures)
{
    // The server takes audio in blocks of a few milliseconds: what comes
    // within one block of the command counts as at once.
    for (double &f : figures)
        if (f > kNone && f < 0)
            f = 0;
    std::erase_if(figures, [](double f) { return f <= kNone; });
    if (figures.empty()) {
        std::printf("%s: not measured\n", name);
        return;
    }
    std::printf("figure %s_median_ms %.0f\nfigure %s_max_ms %.0f\n", name, Median(figures), name,
        *std::max_element(figures.begin(), figures.end()));
}

struct Reading
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    std::thread thread;
    Reading(const char *voice)
    {
        TTS_InitAPI(&api);
        TTS_StartupEngine(api, voice, &engine);
        TTS_NewFileChannel(api, &engine, "", 0, &channel);
    }
    void Start(const std::string &text)
    {
        thread = std::thread([this, text] { TTS_SynthesizeString(api, channel, text.c_str()); });
    }
    ~Reading()
    {
        TTS_Abort(api, channel);
        if (thread.joinable())
            thread.join();
        TTS_CloseChannel(api, &channel);
        TTS_ShutdownEngine(api);
    }
};

std::string LongDocument()
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += GermanSentences()[static_cast<size_t>(i) % GermanSentences().size()] + " ";
    return text;
}

void BenchControls(int runs)
{
    CMonitor monitor;
    Reading r("\\Voices\\BENCH_DE\\");
    r.Start(LongDocument());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> next, previous, pause, resume, speed;
    for (int i = 0; i < runs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        double t = Now();
        TTS_Control(r.api, r.channel, TTS_CONTROL_NEXT);
        next.push_back(OnsetAfter(monitor, t));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        t = Now();
        TTS_Control(r.api, r.channel, TTS_CONTROL_PREVIOUS); // past the first second: its own start
        previous.push_back(OnsetAfter(monitor, t));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        t = Now();
        TTS_Control(r.api, r.channel, TTS_CONTROL_PAUSE);
        pause.push_back(SilenceAfter(monitor, t));
        t = Now();
        TTS_Control(r.api, r.channel, TTS_CONTROL_RESUME);
        resume.push_back(FirstLoudAfter(monitor, t));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        t = Now();
        TTS_SetSpeed(r.api, r.channel, i % 2 == 0 ? 150 : 100);
        speed.push_back(OnsetAfter(monitor, t));
    }
    Print("next", next);
    Print("previous", previous);
    Print("pause", pause);
    Print("resume", resume);
    Print("speed", speed);
}

struct Words
{
    std::mutex mutex;
    std::vector<double> times;
    static void Heard(void *context, uint32_t, uint32_t)
    {
        auto *self = static_cast<Words *>(context);
        std::lock_guard lock(self->mutex);
        self->times.push_back(Now());
    }
};

void BenchHighlight(int runs)
{
    CMonitor monitor;
    Reading r("\\Voices\\BENCH_DE\\");
    Words words;
    TTS_SetWordCallback(r.api, r.channel, &Words::Heard, &words);
    TTS_SetSentencePause(r.api, r.channel, 400);
    std::string text;
    const char *list[] = { "Haus.", "Baum.", "Tisch.", "Stuhl.", "Garten.", "Wasser.", "Sonne.", "Mond." };
    for (int i = 0; i < runs * 2; ++i)
        text += std::string(list[i % 8]) + " ";
    const double start = Now();
    TTS_SynthesizeString(r.api, r.channel, text.c_str());
    std::vector<double> lags;
    std::lock_guard lock(words.mutex);
    double from = start;
    for (double told : words.times) {
        // The burst of this word: the first sound after the silence before it.
        // A new stream may take a moment before the server plays it.
        const double onset = FirstLoudAfter(monitor, from, lags.empty() ? 8.0 : 2.0);
        if (onset <= kNone)
            break;
        const double heard = from + onset / 1000;
        lags.push_back(std::abs(told - heard) * 1000);
        // On past this burst, into the silence after it.
        const double silent = SilenceAfter(monitor, heard, 0.2);
        if (silent <= kNone)
            break;
        from = heard + silent / 1000 + 0.05;
    }
    Print("highlight_lag", lags);
}

// Lengths of the silences between bursts of sound of at least `min` seconds.
std::vector<double> Gaps(const std::vector<int16_t> &samples, int rate, double min)
{
    std::vector<double> gaps;
    const size_t block = static_cast<size_t>(rate) / 200;
    size_t quiet = 0;
    bool started = false;
    for (size_t b = 0; b + block <= samples.size(); b += block) {
        bool loud = false;
        for (size_t i = b; i < b + block; ++i)
            loud = loud || std::abs(samples[i]) > kLoud;
        if (loud) {
            if (started && static_cast<double>(quiet) / rate >= min)
                gaps.push_back(static_cast<double>(quiet) * 1000 / rate);
            quiet = 0;
            started = true;
        } else {
            quiet += block;
        }
    }
    return gaps;
}

// The median of the `count` longest gaps: the paragraph ends of the text.
double ParagraphMedian(std::vector<double> gaps, size_t count)
{
    std::sort(gaps.rbegin(), gaps.rend());
    gaps.resize(std::min(count, gaps.size()));
    return Median(gaps);
}

void BenchParagraphs(const fs::path &root, const fs::path &page)
{
    std::string text = ReadFile(page);
    // The first paragraphs of the page, each short enough for a quick run.
    std::string part;
    size_t paragraphs = 0, at = 0;
    while (paragraphs < 8 && at < text.size()) {
        size_t end = text.find("\n\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string p = text.substr(at, end - at);
        at = end + 2;
        std::erase_if(
            p, [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '*' || c == '#' || c == '['; });
        std::replace(p.begin(), p.end(), '\n', ' ');
        const auto letters
            = std::count_if(p.begin(), p.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        if (p.size() < 8 || p.size() > 200 || letters < 5)
            continue;
        part += p + "\n\n";
        ++paragraphs;
    }
    if (paragraphs < 3) {
        std::printf("reference page too short; paragraphs not measured\n");
        return;
    }
    WriteFile(root / "paragraphs.txt", part);
    // espeak-ng's own command at the voice's rate.
    if (Run({ "espeak-ng", "-v", "en", "-s", "165", "-f", (root / "paragraphs.txt").string(), "-w",
            (root / "espeak.wav").string() })
        != 0) {
        std::printf("espeak-ng command failed; paragraphs not measured\n");
        return;
    }
    SF_INFO info {};
    SNDFILE *file = sf_open((root / "espeak.wav").c_str(), SFM_READ, &info);
    std::vector<int16_t> theirs(static_cast<size_t>(info.frames));
    if (file) {
        sf_read_short(file, theirs.data(), info.frames);
        sf_close(file);
    }
    CMonitor monitor;
    const double start = Now();
    {
        Reading r("\\Voices\\BENCH_EN\\");
        TTS_SynthesizeString(r.api, r.channel, part.c_str());
    }
    const double end = Now() + 0.3;
    monitor.WaitUntil(end);
    std::vector<int16_t> ours;
    for (size_t b = monitor.SampleAt(start) / kBlock; b < monitor.SampleAt(end) / kBlock; ++b)
        for (size_t i = 0; i < kBlock; ++i)
            ours.push_back(monitor.Loud(b) ? 1000 : 0);
    const double mine = ParagraphMedian(Gaps(ours, kRate, 0.1), paragraphs - 1);
    const double espeak = ParagraphMedian(Gaps(theirs, info.samplerate, 0.1), paragraphs - 1);
    std::printf("figure paragraph_pause_ms %.0f\nfigure paragraph_pause_espeak_ms %.0f\nfigure paragraphs %zu\n", mine,
        espeak, paragraphs);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path root = fs::temp_directory_path() / ("narrel-steering-bench-" + std::to_string(getpid()));
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    WriteFile(root / "Voices" / "BENCH_DE" / "voice.vdf", "voice = de\nrate = 175\npitch = 50\n");
    WriteFile(root / "Voices" / "BENCH_EN" / "voice.vdf", "voice = en\nvariant = f3\nrate = 165\npitch = 55\n");
    TTS_API api = 0;
    if (TTS_InitAPI(&api) != 0) {
        std::printf("engine cannot be initialised\n");
        return 1;
    }
    BenchControls(runs);
    BenchHighlight(runs);
    if (argc > 2)
        BenchParagraphs(root, argv[2]);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
