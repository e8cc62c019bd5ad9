// How quickly a reading aloud follows its controls, measured at the sound
// server (the monitor of the null sink recorded with parec, each sample dated
// by the arrival of the read that brought it), printed as figures:
//   - next / previous sentence to the first sound of the target sentence
//   - pause to silence: to the end of the last sound before the resume
//   - resume to the sound of the resumed word
//   - speed change to the sound of the word the reading goes on at, at the
//     new rate (the audio restarts at the heard word)
//   - lag of the word callback against the sound of its word (words read
//     one by one, each its own burst of sound)
//   - the pause at paragraph ends against espeak-ng's own command on the same
//     text (a Debian reference page as plain text): medians of both.
// The sound a command should start with (the target sentence, or the rest of
// its sentence from the word the reading goes on at, as the reading's
// callbacks tell) is synthesised alone afterwards with the same voice and
// speed, and its opening (150 ms from its first loud sample) is looked for in
// the recording from 100 ms before the command: where it matches best is where
// that sound began. The match scores are printed; a sound matching worse than
// kFound counts as not found. The old sound that still plays for a moment
// after a command, or a gap within the target, is not taken for the target.
// No figure is clamped: a negative one means the dating is wrong.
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
constexpr int kLoud = 500;
constexpr double kNone = -1e9; // not measured

double Now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The monitor of the null sink, recorded. Each sample is dated by the
// arrival of the read that brought it: by then it had certainly been played
// at the server. Dating it earlier from the samples after it in the stream
// would take the server's pace as exact, and the server renders a few
// milliseconds ahead of that pace: sounds would be dated before the commands
// that caused them. So a figure may be late by up to the time between two
// reads (ReadMs), never early.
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
        // The engine's library sets PULSE_LATENCY_MSEC for its own audio;
        // the recorder asks for short reads of its own.
        m_parec = Spawn({ "env", "-u", "PULSE_LATENCY_MSEC", "parec", "-d", monitor ? monitor : "narrel_null.monitor",
                            "--format=s16le", "--rate=22050", "--channels=1", "--latency-msec=2", "--raw" },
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
    // The time by which a sample had been played (0 when not yet recorded).
    double TimeOf(size_t sample) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::upper_bound(
            m_reads.begin(), m_reads.end(), sample, [](size_t s, const ReadMark &r) { return s < r.end; });
        return it == m_reads.end() ? 0 : it->arrived;
    }
    // The first sample that arrived at or after a time.
    size_t SampleAt(double time) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::lower_bound(
            m_reads.begin(), m_reads.end(), time, [](const ReadMark &r, double t) { return r.arrived < t; });
        if (it == m_reads.end())
            return m_samples.size();
        return it == m_reads.begin() ? 0 : std::prev(it)->end;
    }
    // Waits until the recording reaches a time.
    void WaitUntil(double time) const
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_reads.empty() && m_reads.back().arrived >= time)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The samples that arrived from `from` for `seconds`, and the index of the first.
    std::vector<int16_t> Copy(double from, double seconds, size_t &first) const
    {
        WaitUntil(from + seconds);
        first = SampleAt(from);
        const size_t last = SampleAt(from + seconds);
        std::lock_guard lock(m_mutex);
        return { m_samples.begin() + static_cast<ptrdiff_t>(first),
            m_samples.begin() + static_cast<ptrdiff_t>(std::max(first, last)) };
    }
    // The median time between two reads, in ms: how late a date may be.
    double ReadMs() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<double> gaps;
        for (size_t i = 1; i < m_reads.size(); ++i)
            gaps.push_back((m_reads[i].arrived - m_reads[i - 1].arrived) * 1000);
        return Median(gaps);
    }

private:
    struct ReadMark
    {
        size_t end; // samples recorded with this read
        double arrived;
    };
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
            m_reads.push_back({ m_samples.size(), arrived });
        }
    }

    pid_t m_zeros = -1, m_parec = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_samples;
    std::vector<ReadMark> m_reads;
};

// Milliseconds from `from` to the first loud sample after it; kNone when none
// comes within `within` seconds.
double FirstLoudAfter(const CMonitor &m, double from, double within = 2.0)
{
    size_t first = 0;
    const std::vector<int16_t> s = m.Copy(from, within, first);
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > kLoud)
            return (m.TimeOf(first + i) - from) * 1000;
    return kNone;
}

// Milliseconds from `from` to the start of a silence of at least `hold`
// seconds that begins within `within` seconds (0: silent at `from`).
double SilenceAfter(const CMonitor &m, double from, double hold, double within = 1.0)
{
    size_t first = 0;
    const std::vector<int16_t> s = m.Copy(from, within + hold, first);
    const size_t need = static_cast<size_t>(hold * kRate);
    size_t quietFrom = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > kLoud) {
            quietFrom = i + 1;
            continue;
        }
        if (i + 1 - quietFrom >= need)
            return quietFrom == 0 ? 0 : (m.TimeOf(first + quietFrom) - from) * 1000;
    }
    return kNone;
}

// Milliseconds from `from` to the end of the last sound before `until`; 0
// when there is none.
double SoundEnds(const CMonitor &m, double from, double until)
{
    size_t first = 0;
    const std::vector<int16_t> s = m.Copy(from, until - from, first);
    size_t end = s.size();
    while (end > 0 && std::abs(s[end - 1]) <= kLoud)
        --end;
    return end == 0 ? 0 : (m.TimeOf(first + end) - from) * 1000;
}

// The loudness of a sound over time: the mean magnitude of kEnvelopeWindow
// samples, every kEnvelopeStep samples (2 ms windows every 0.5 ms).
constexpr size_t kEnvelopeStep = kRate / 2000;
constexpr size_t kEnvelopeWindow = 4 * kEnvelopeStep;
std::vector<double> Envelope(const int16_t *samples, size_t count)
{
    std::vector<double> envelope;
    for (size_t at = 0; at + kEnvelopeWindow <= count; at += kEnvelopeStep) {
        double sum = 0;
        for (size_t i = at; i < at + kEnvelopeWindow; ++i)
            sum += std::abs(samples[i]);
        envelope.push_back(sum / kEnvelopeWindow);
    }
    return envelope;
}

// Where a sound's opening lies in a recording: the offset in `recording` at
// which the first `openingMs` of `sound` (from its first loud sample) match
// best, and how well (1: the same shape). The loudness over time is compared
// (Pearson's correlation), not the waveform: the server's resampling turns
// the phase of the voice's harmonics and of its hiss, and the waveform of a
// word can then match a neighbouring vowel better than itself.
struct Match
{
    size_t at = 0;
    double score = 0;
};
Match Locate(const std::vector<int16_t> &recording, const std::vector<int16_t> &sound, double openingMs = 150)
{
    Match best;
    size_t begin = 0;
    while (begin < sound.size() && std::abs(sound[begin]) <= kLoud)
        ++begin;
    const size_t length
        = std::min(sound.size() - begin, static_cast<size_t>(openingMs * kRate / 1000) + kEnvelopeWindow);
    std::vector<double> opening = Envelope(sound.data() + begin, length);
    const std::vector<double> heard = Envelope(recording.data(), recording.size());
    const size_t n = opening.size();
    if (n < 10 || heard.size() < n)
        return best;
    double mean = 0;
    for (double v : opening)
        mean += v;
    mean /= static_cast<double>(n);
    double spread = 0;
    for (double &v : opening) {
        v -= mean;
        spread += v * v;
    }
    double sum = 0, squares = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += heard[i];
        squares += heard[i] * heard[i];
    }
    for (size_t k = 0; k + n <= heard.size(); ++k) {
        if (k > 0) {
            sum += heard[k + n - 1] - heard[k - 1];
            squares += heard[k + n - 1] * heard[k + n - 1] - heard[k - 1] * heard[k - 1];
        }
        const double variance = squares - sum * sum / static_cast<double>(n);
        if (variance <= spread * 1e-4) // near silence no shape can be told
            continue;
        double dot = 0;
        for (size_t i = 0; i < n; ++i)
            dot += opening[i] * heard[k + i];
        const double score = dot / std::sqrt(spread * variance);
        if (score > best.score)
            best = { k * kEnvelopeStep, score };
    }
    return best;
}

// A sound is taken as found where its opening matches at least this well; the
// best match of the same opening elsewhere in the reading (another word with
// a like vowel) stays below it.
constexpr double kFound = 0.9;

// Milliseconds from `from` to where `sound` begins in the recording, searched
// from `before` seconds before `from` (a sound found there means the dating is
// wrong, and the figure says so by being negative) to `within` after it.
// score: how well it matched (below kFound: not found, kNone returned).
double OnsetOf(const CMonitor &m, const std::vector<int16_t> &sound, double from, double &score, double before = 0.1,
    double within = 1.0)
{
    size_t first = 0;
    const std::vector<int16_t> recording = m.Copy(from - before, before + within + 0.2, first);
    const Match match = Locate(recording, sound);
    score = match.score;
    if (match.score < kFound)
        return kNone;
    // The match lies where the opening's first loud sample was played.
    return (m.TimeOf(first + match.at) - from) * 1000;
}

// scores: how well each sound was matched in the recording, where it was looked for.
void Print(const char *name, std::vector<double> figures, const std::vector<double> &scores = {})
{
    const size_t runs = figures.size();
    if (!scores.empty()) {
        std::printf("%s match scores:", name);
        for (double score : scores)
            std::printf(" %.2f", score);
        std::printf("\n");
    }
    std::erase_if(figures, [](double f) { return f <= kNone; });
    if (figures.empty()) {
        std::printf("%s: not measured\n", name);
        return;
    }
    std::printf("%s (ms):", name);
    for (double f : figures)
        std::printf(" %.0f", f);
    std::printf("\n");
    if (figures.size() < runs)
        std::printf("%s: %zu of %zu not found in the recording\n", name, runs - figures.size(), runs);
    const double lowest = *std::min_element(figures.begin(), figures.end());
    if (lowest < 0)
        std::printf("%s: NEGATIVE figure (%.0f ms): the sound is dated before its command, the measure is wrong\n",
            name, lowest);
    std::printf("figure %s_median_ms %.0f\nfigure %s_max_ms %.0f\n", name, Median(figures), name,
        *std::max_element(figures.begin(), figures.end()));
}

// The document of the controls benchmark: sentences after one another, each
// with where it begins.
struct Document
{
    std::string text;
    std::vector<size_t> starts;
    Document()
    {
        for (size_t i = 0; i < 120; ++i) {
            starts.push_back(text.size());
            text += GermanSentences()[i % GermanSentences().size()] + " ";
        }
    }
    // The text from an offset to the end of its sentence.
    std::string RestOfSentence(size_t offset) const
    {
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        const size_t end = next == starts.end() ? text.size() : *next;
        return offset < end ? text.substr(offset, end - offset) : std::string();
    }
};

// What the reading's callbacks told, with when.
struct Told
{
    std::mutex mutex;
    std::vector<std::pair<double, uint32_t>> pieces, words;
    static void Piece(void *context, uint32_t offset)
    {
        auto *self = static_cast<Told *>(context);
        std::lock_guard lock(self->mutex);
        self->pieces.push_back({ Now(), offset });
    }
    static void Word(void *context, uint32_t offset, uint32_t)
    {
        auto *self = static_cast<Told *>(context);
        std::lock_guard lock(self->mutex);
        self->words.push_back({ Now(), offset });
    }
};

struct Reading
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    std::thread thread;
    Reading(const char *voice, const char *output = "")
    {
        TTS_InitAPI(&api);
        TTS_StartupEngine(api, voice, &engine);
        TTS_NewFileChannel(api, &engine, output, 0, &channel);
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

// The engine's sound of a text alone, with the same voice at a speed: the
// samples of a WAV file it writes (empty when it cannot).
std::vector<int16_t> SoundOf(const fs::path &root, const char *voice, const std::string &text, int speed)
{
    std::vector<int16_t> samples;
    Reading r(voice, "\\alone.wav");
    TTS_SetSpeed(r.api, r.channel, static_cast<uint32_t>(speed));
    if (TTS_SynthesizeString(r.api, r.channel, text.c_str()) != 0)
        return samples;
    SF_INFO info {};
    SNDFILE *file = sf_open((root / "alone.wav").c_str(), SFM_READ, &info);
    if (!file)
        return samples;
    if (info.samplerate == kRate && info.channels == 1) {
        samples.resize(static_cast<size_t>(info.frames));
        samples.resize(static_cast<size_t>(sf_read_short(file, samples.data(), info.frames)));
    } else {
        std::printf("the engine's WAV file is not %d Hz mono; sounds not located\n", kRate);
    }
    sf_close(file);
    return samples;
}

enum class Command { Next, Previous, Pause, Resume, Speed };
struct Sent
{
    Command command;
    double at;
    int speed; // the reading's speed after the command
};

// The first piece told after a time and before `until`; -1 when none.
long PieceAfter(const Told &told, double at, double until)
{
    for (const auto &[time, offset] : told.pieces)
        if (time >= at && time < until)
            return offset;
    return -1;
}

// The word a reading went on at after a time (a resume or a change of
// speed): the word heard when it stopped is spoken again, so it is the first
// word told after the time that does not lie beyond the one told before it;
// else the first told after the time. Only words told before `until` count;
// -1 when there are none.
long WordResumedAfter(const Told &told, double at, double until)
{
    long first = -1;
    for (size_t i = 0; i < told.words.size(); ++i) {
        const auto &[time, offset] = told.words[i];
        if (time < at || time >= until)
            continue;
        if (first < 0)
            first = offset;
        if (i > 0 && offset <= told.words[i - 1].second)
            return offset;
    }
    return first;
}

void BenchControls(const fs::path &root, int runs)
{
    const char *voice = "\\Voices\\BENCH_DE\\";
    const Document document;
    CMonitor monitor;
    Told told;
    std::vector<Sent> sent;
    {
        Reading r(voice);
        TTS_SetProgressCallback(r.api, r.channel, &Told::Piece, &told);
        TTS_SetWordCallback(r.api, r.channel, &Told::Word, &told);
        r.Start(document.text);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        int speed = 100;
        auto send = [&](Command command, uint32_t control) {
            sent.push_back({ command, Now(), speed });
            TTS_Control(r.api, r.channel, control);
        };
        for (int i = 0; i < runs; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            send(Command::Next, TTS_CONTROL_NEXT);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            send(Command::Previous, TTS_CONTROL_PREVIOUS); // past the first second: its own start
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            send(Command::Pause, TTS_CONTROL_PAUSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            send(Command::Resume, TTS_CONTROL_RESUME);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            speed = i % 2 == 0 ? 150 : 100;
            sent.push_back({ Command::Speed, Now(), speed });
            TTS_SetSpeed(r.api, r.channel, static_cast<uint32_t>(speed));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        monitor.WaitUntil(Now());
    }
    // The reading has ended: each sound it should have begun with after a
    // command is synthesised alone and looked for in the recording.
    std::vector<double> next, previous, pause, resume, resumeLoud, speeds;
    std::vector<double> nextScores, previousScores, resumeScores, speedScores;
    std::lock_guard lock(told.mutex);
    for (size_t i = 0; i < sent.size(); ++i) {
        const Sent &s = sent[i];
        if (s.command == Command::Pause) {
            // Silent until the resume: from the command to the end of the last
            // sound before the resume (0: silent at the command).
            pause.push_back(SoundEnds(monitor, s.at, i + 1 < sent.size() ? sent[i + 1].at : s.at + 1.0));
            continue;
        }
        const bool jump = s.command == Command::Next || s.command == Command::Previous;
        const double until = i + 1 < sent.size() ? sent[i + 1].at : s.at + 1.5;
        const long offset = jump ? PieceAfter(told, s.at, until) : WordResumedAfter(told, s.at, until);
        std::vector<double> &figures = s.command == Command::Next ? next
            : s.command == Command::Previous                      ? previous
            : s.command == Command::Resume                        ? resume
                                                                  : speeds;
        if (offset < 0) {
            std::printf("no %s told after a command\n", jump ? "sentence" : "word");
            figures.push_back(kNone);
            continue;
        }
        const std::vector<int16_t> sound
            = SoundOf(root, voice, document.RestOfSentence(static_cast<size_t>(offset)), s.speed);
        std::vector<double> &scores = s.command == Command::Next ? nextScores
            : s.command == Command::Previous                     ? previousScores
            : s.command == Command::Resume                       ? resumeScores
                                                                 : speedScores;
        double score = 0;
        figures.push_back(OnsetOf(monitor, sound, s.at, score));
        scores.push_back(score);
        if (s.command == Command::Resume)
            resumeLoud.push_back(FirstLoudAfter(monitor, s.at, 1.0));
    }
    std::printf("figure recording_read_ms %.1f\n", monitor.ReadMs());
    Print("next", next, nextScores);
    Print("previous", previous, previousScores);
    Print("pause", pause);
    Print("resume", resume, resumeScores);
    Print("resume_first_loud", resumeLoud);
    Print("speed", speeds, speedScores);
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
    size_t first = 0;
    const std::vector<int16_t> ours = monitor.Copy(start, end - start, first);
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
    BenchControls(root, runs);
    BenchHighlight(runs);
    if (argc > 2)
        BenchParagraphs(root, argv[2]);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
