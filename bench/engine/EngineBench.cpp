// Speed of the speech engine, printed as figures (no assertions):
//  1. a 20,000-word German text into a WAV file, against espeak-ng's own
//     command on the same text (median of paired runs);
//  2. TTS_StartupEngine to the first audio buffer handed to the output;
//  3. TTS_Abort to TTS_SynthesizeString returning (its output flushed);
//  4. an urgent short text on a second channel while a long text speaks:
//     time until its first audio.
// 2-4 need a sound server (PULSE_SERVER); without one they are skipped.
//
//   narrel-engine-bench [paired runs, default 5] [paired runs of 1., default the same; 0 skips it]
#include "BenchSupport.h"
#include "EngineObserver.h"
#include "ttsengine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// A German text of the given number of words, in Windows-1252 and in UTF-8.
void GermanText(int words, std::string &ansi, std::string &utf8)
{
    const std::vector<std::string> &sentences = GermanSentences();
    ansi.clear();
    int count = 0;
    for (size_t i = 0; count < words; ++i) {
        const std::string &s = sentences[i % sentences.size()];
        for (char c : s)
            count += c == ' ';
        ++count;
        ansi += s;
        ansi += (i % 5 == 4) ? "\n" : " ";
    }
    utf8 = Utf8FromLatin1(ansi);
}

struct Engine
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
};

void BenchWav(const fs::path &root, int runs)
{
    std::string ansi, utf8;
    GermanText(20000, ansi, utf8);
    const fs::path utf8File = root / "text-utf8.txt";
    WriteFile(utf8File, utf8);
    WriteFile(root / "text.txt", ansi);
    std::vector<double> ours, theirs, ratios;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        const int rc = Run({ "espeak-ng", "-v", "de", "-f", utf8File.string(), "-w", (root / "espeak.wav").string() });
        const double espeakMs = Ms(Clock::now() - t0);
        if (rc != 0) {
            std::printf("espeak-ng command failed (%d); comparison skipped\n", rc);
            return;
        }
        t0 = Clock::now();
        const std::string text = ReadFile(root / "text.txt");
        Engine e;
        TTS_CHANNEL channel = 0;
        TTS_InitAPI(&e.api);
        if (TTS_StartupEngine(e.api, "\\Voices\\BENCH_DE\\", &e.engine) != 0
            || TTS_NewFileChannel(e.api, &e.engine, "\\engine.wav", 0, &channel) != 0) {
            std::printf("engine start failed\n");
            return;
        }
        TTS_SynthesizeString(e.api, channel, text.c_str());
        TTS_CloseChannel(e.api, &channel);
        TTS_ShutdownEngine(e.api);
        const double oursMs = Ms(Clock::now() - t0);
        ours.push_back(oursMs);
        theirs.push_back(espeakMs);
        ratios.push_back(oursMs / espeakMs);
    }
    std::printf("20,000-word German text to WAV (%d paired runs):\n", runs);
    std::printf(
        "  engine      median %8.0f ms  (file %.1f MB)\n", Median(ours), fs::file_size(root / "engine.wav") / 1e6);
    std::printf(
        "  espeak-ng   median %8.0f ms  (file %.1f MB)\n", Median(theirs), fs::file_size(root / "espeak.wav") / 1e6);
    std::printf("  ratio engine/espeak-ng: median %.3f  (goal <= 1.0)\n", Median(ratios));
}

// First audio of a channel after a moment, seen through the engine's observer.
class CFirstAudio
{
public:
    // The callback keeps a pointer to this object, so the object must stay in place until the
    // destructor has unregistered it. The lock is needed because the engine may call back on
    // another thread than the one using Watch and Seen.
    CFirstAudio()
    {
        engine::SetAudioObserver([this](uint32_t channel, size_t) {
            std::lock_guard lock(m_mutex);
            // Later buffers of the same channel are ignored, so m_time stays at the first one.
            // Buffers of other channels do not count at all.
            if (channel == m_channel && !m_seen) {
                m_seen = true;
                m_time = Clock::now();
            }
        });
    }
    // Unregisters before the mutex and the fields used by the callback are destroyed.
    ~CFirstAudio() { engine::SetAudioObserver(nullptr); }
    // Call it after the channel is opened and before it speaks; a buffer that arrives earlier is
    // not counted. Calling it again arms the object for a new measurement.
    void Watch(uint32_t channel)
    {
        std::lock_guard lock(m_mutex);
        m_channel = channel;
        m_seen = false;
    }
    // The time is copied out even when nothing was heard, so use it only if the result is true.
    bool Seen(Clock::time_point &time)
    {
        std::lock_guard lock(m_mutex);
        time = m_time;
        return m_seen;
    }

private:
    std::mutex m_mutex;
    uint32_t m_channel = 0;
    bool m_seen = false;
    Clock::time_point m_time;
};

void BenchStartup(int runs)
{
    std::vector<double> same, switched;
    const char *folders[] = { "\\Voices\\GER_W\\", "\\Voices\\ENG_W\\" };
    int loaded = 0;
    for (int r = 0; r < runs * 2; ++r) {
        // Every other run changes the voice, so that the synthesiser really loads one.
        const bool change = r % 2 == 1;
        if (change)
            loaded = 1 - loaded;
        const char *folder = folders[loaded];
        CFirstAudio first;
        Engine e;
        TTS_InitAPI(&e.api);
        TTS_CHANNEL channel = 0;
        const auto t0 = Clock::now();
        if (TTS_StartupEngine(e.api, folder, &e.engine) != 0
            || TTS_NewFileChannel(e.api, &e.engine, "", 0, &channel) != 0) {
            std::printf("engine or audio output cannot be started\n");
            return;
        }
        first.Watch(channel);
        TTS_SetVolume(e.api, channel, 0);
        std::thread speaker(
            [&] { TTS_SynthesizeString(e.api, channel, "Guten Tag, hier spricht die Sprachausgabe."); });
        Clock::time_point seen;
        while (!first.Seen(seen))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        TTS_Abort(e.api, channel);
        speaker.join();
        (change ? switched : same).push_back(Ms(seen - t0));
        TTS_CloseChannel(e.api, &channel);
        TTS_ShutdownEngine(e.api);
    }
    std::printf("TTS_StartupEngine to first audio buffer (through the sound server, %d runs each):\n", runs);
    std::printf("  voice already loaded  median %6.1f ms\n", Median(same));
    std::printf("  voice changed         median %6.1f ms  (goal < 50 ms)\n", Median(switched));
}

// At about 4 seconds a sentence, 300 sentences last some 20 minutes, far longer than the waits of
// the callers, so the speech is still running when they step in. No split is needed after \xE4
// here, because l is not a hex digit.
std::string LongText()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Dies ist ein langer Satz, der vorgelesen wird, bis jemand ihn anh\xE4lt. ";
    return text;
}

void BenchAbort(int runs)
{
    std::vector<double> times;
    const std::string text = LongText();
    for (int r = 0; r < runs; ++r) {
        Engine e;
        TTS_InitAPI(&e.api);
        TTS_CHANNEL channel = 0;
        TTS_StartupEngine(e.api, "\\Voices\\GER_W\\", &e.engine);
        if (TTS_NewFileChannel(e.api, &e.engine, "", 0, &channel) != 0) {
            std::printf("audio output cannot be opened\n");
            return;
        }
        std::atomic<bool> done { false };
        Clock::time_point returned;
        std::thread speaker([&] {
            TTS_SynthesizeString(e.api, channel, text.c_str());
            returned = Clock::now();
            done = true;
        });
        // Well into the speech: a fresh null sink takes about two seconds to start playing.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        const auto t0 = Clock::now();
        TTS_Abort(e.api, channel);
        speaker.join();
        times.push_back(Ms(returned - t0));
        TTS_CloseChannel(e.api, &channel);
        TTS_ShutdownEngine(e.api);
    }
    std::printf("TTS_Abort to TTS_SynthesizeString returning, output flushed (%d runs):\n", runs);
    std::printf("  median %6.1f ms, max %6.1f ms  (goal < 50 ms)\n", Median(times),
        *std::max_element(times.begin(), times.end()));
}

void BenchUrgent(int runs)
{
    std::vector<double> waits;
    const std::string text = LongText();
    for (int r = 0; r < runs; ++r) {
        CFirstAudio first;
        Engine a, b;
        TTS_InitAPI(&a.api);
        TTS_InitAPI(&b.api);
        TTS_CHANNEL longChannel = 0, shortChannel = 0;
        TTS_StartupEngine(a.api, "\\Voices\\GER_W\\", &a.engine);
        TTS_StartupEngine(b.api, "\\Voices\\GER_W\\", &b.engine);
        if (TTS_NewFileChannel(a.api, &a.engine, "", 0, &longChannel) != 0
            || TTS_NewFileChannel(b.api, &b.engine, "", 0, &shortChannel) != 0) {
            std::printf("audio output cannot be opened\n");
            return;
        }
        TTS_SetUrgent(b.api, shortChannel, 1);
        std::thread speaker([&] { TTS_SynthesizeString(a.api, longChannel, text.c_str()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(3000 + 700 * r));
        first.Watch(shortChannel);
        const auto t0 = Clock::now();
        TTS_SynthesizeString(b.api, shortChannel, "Hallo.");
        Clock::time_point seen;
        if (first.Seen(seen))
            waits.push_back(Ms(seen - t0));
        TTS_Abort(a.api, longChannel);
        speaker.join();
        TTS_ShutdownEngine(a.api);
        TTS_ShutdownEngine(b.api);
    }
    std::printf("Urgent short text during a long text: time to its first audio (%d runs):\n", runs);
    std::printf("  median %6.0f ms, max %6.0f ms  (one sentence of the long text plays in about 4000 ms;\n"
                "  the short text waits for the rest of the sentence being played)\n",
        Median(waits), waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()));
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int wavRuns = argc > 2 ? std::max(0, std::atoi(argv[2])) : runs;
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    const fs::path voices = fs::path(source ? source : NARREL_SOURCE_DIR_DEFAULT) / "resources" / "voices";
    char pattern[] = "/tmp/narrel-engine-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    for (const char *name : { "GER_W", "ENG_W" }) {
        fs::create_directories(root / "Voices" / name);
        fs::copy_file(voices / (std::string(name) + ".vdf"), root / "Voices" / name / "voice.vdf");
    }
    // The same voice and rate as "espeak-ng -v de".
    WriteFile(root / "Voices" / "BENCH_DE" / "voice.vdf", "voice = de\nrate = 175\npitch = 50\n");

    if (wavRuns > 0)
        BenchWav(root, wavRuns);
    if (std::getenv("PULSE_SERVER")) {
        BenchStartup(runs);
        BenchAbort(runs);
        BenchUrgent(runs);
    } else {
        std::printf("no PULSE_SERVER: audio figures skipped\n");
    }
    fs::remove_all(root);
    return 0;
}
