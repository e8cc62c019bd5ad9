// Speech through the device's audio: a private PulseAudio server with a null
// sink whose monitor is recorded while the engine speaks. Needs PULSE_SERVER
// and NARREL_PULSE_MONITOR (set by the test environment); skipped otherwise.
// Waits are for what the recording holds, not for fixed times.
#include "E2E.h"
#include "EngineObserver.h"
#include "EngineSupport.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = e2e::CRecorder::Rate;

// Seconds between the first and the last sample above the threshold, and how
// many 20 ms blocks hold sound.
struct SoundExtent
{
    double seconds = 0;
    int loudBlocks = 0;
};

SoundExtent Measure(const std::vector<int16_t> &samples, int threshold = 500)
{
    SoundExtent extent;
    long first = -1, last = -1;
    const size_t block = kRate / 50;
    for (size_t b = 0; b + block <= samples.size(); b += block) {
        int peak = 0;
        for (size_t i = b; i < b + block; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        if (peak > threshold) {
            ++extent.loudBlocks;
            if (first < 0)
                first = static_cast<long>(b);
            last = static_cast<long>(b + block);
        }
    }
    if (first >= 0)
        extent.seconds = static_cast<double>(last - first) / kRate;
    return extent;
}

// Every test here needs the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsSoundServer);

class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallVoice(device, "GER_W");
        ASSERT_EQ(TTS_InitAPI(&api), 0);
        ASSERT_EQ(TTS_StartupEngine(api, "\\Voices\\GER_W\\", &engine), 0);
        ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    }
    void TearDown() override
    {
        TTS_CloseChannel(api, &channel);
        TTS_ShutdownEngine(api);
    }

    CTempDevice device;
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
};

TEST_F(AudioTest, SpokenSentenceReachesTheSoundServer)
{
    e2e::CRecorder recorder;
    ASSERT_EQ(TTS_SynthesizeString(api, channel, " "), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Guten Tag. Das ist ein Satz, der gesprochen wird."), 0);
    EXPECT_TRUE(recorder.WaitForSilence(0.3, 5s));
    const SoundExtent sound = Measure(recorder.Stop());
    EXPECT_GT(sound.loudBlocks, 40); // at least 0.8 s of sound
    EXPECT_GT(sound.seconds, 1.5);
    EXPECT_LT(sound.seconds, 10.0);
}

// Slow speech is stretched for the device's audio as for WAV files: at speed
// 40, below the synthesiser's floor for this voice, the sound lasts about two
// and a half times as long.
TEST_F(AudioTest, SlowSpeechIsStretchedForTheDevice)
{
    auto soundAt = [this](uint32_t speed) {
        e2e::CRecorder recorder;
        TTS_SetSpeed(api, channel, speed);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, "Ja, gut."), 0);
        EXPECT_TRUE(recorder.WaitForSilence(0.3, 5s));
        return Measure(recorder.Stop()).seconds;
    };
    const double normal = soundAt(100);
    const double slow = soundAt(40);
    ASSERT_GT(normal, 0.4);
    EXPECT_NEAR(slow, normal * 2.5, normal * 0.6);
}

TEST_F(AudioTest, AbortStopsTheSoundAndReturns)
{
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "Dies ist ein langer Satz, der noch lange nicht zu Ende ist. ";
    e2e::CRecorder recorder;
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, channel, longText.c_str()); });
    // A fresh null sink takes up to about two seconds before it plays a new stream.
    ASSERT_TRUE(recorder.WaitForSound(0.5, 10s));
    EXPECT_EQ(result.load(), -1); // still speaking
    const double aborted = recorder.Elapsed();
    ASSERT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    // After the abort the sink falls silent at once and stays so.
    EXPECT_TRUE(recorder.WaitForSilence(0.75, 5s));
    const std::vector<int16_t> samples = recorder.Stop();
    EXPECT_GT(Measure(samples).loudBlocks, 10);
    EXPECT_LT(e2e::LastSoundBefore(samples, static_cast<double>(samples.size()) / kRate), aborted + 0.25);
}

TEST_F(AudioTest, UrgentTextInterruptsTheDocumentWhichGoesOnAfterIt)
{
    // Which channel handed samples to its output, in order (runs of one channel).
    std::mutex mutex;
    std::vector<uint32_t> runs;
    std::vector<size_t> runSamples;
    engine::SetAudioObserver([&](uint32_t c, size_t n) {
        std::lock_guard lock(mutex);
        if (runs.empty() || runs.back() != c) {
            runs.push_back(c);
            runSamples.push_back(0);
        }
        runSamples.back() += n;
    });
    std::string document;
    for (int i = 0; i < 3; ++i)
        document += "Dies ist ein langer Satz des Dokuments, der noch lange nicht zu Ende ist, wirklich nicht. ";
    std::atomic<int32_t> documentResult { -1 };
    std::thread reader([&] { documentResult = TTS_SynthesizeString(api, channel, document.c_str()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // well inside the first sentence

    TTS_API typedApi = 0;
    TTS_ENGINE typedEngine = 0;
    TTS_CHANNEL typed = 0;
    ASSERT_EQ(TTS_InitAPI(&typedApi), 0);
    ASSERT_EQ(TTS_StartupEngine(typedApi, "\\Voices\\GER_W\\", &typedEngine), 0);
    ASSERT_EQ(TTS_NewFileChannel(typedApi, &typedEngine, "", 0, &typed), 0);
    ASSERT_EQ(TTS_SetUrgent(typedApi, typed, 1), 0);
    EXPECT_EQ(documentResult.load(), -1); // the document is still being read
    ASSERT_EQ(TTS_SynthesizeString(typedApi, typed, "Zwischenruf."), 0);
    EXPECT_EQ(documentResult.load(), -1); // and goes on afterwards
    reader.join();
    engine::SetAudioObserver(nullptr);
    const TTS_CHANNEL typedChannel = typed;
    TTS_CloseChannel(typedApi, &typed);
    TTS_ShutdownEngine(typedApi);

    // The document read to its end, the typed text in one run between two of
    // the document's: it came at once, not at the end of the sentence, and
    // never mixed with the document.
    EXPECT_EQ(documentResult.load(), TTS_OK);
    ASSERT_EQ(runs, (std::vector<uint32_t> { channel, typedChannel, channel }));
    // Cut inside the first of three equal sentences, not at its end.
    EXPECT_LT(runSamples[0], (runSamples[0] + runSamples[2]) / 5);
}

TEST_F(AudioTest, ProgressTellsWhereEachPieceBeginsInTheGivenText)
{
    struct Seen
    {
        std::vector<uint32_t> offsets;
        static void Note(void *context, uint32_t offset) { static_cast<Seen *>(context)->offsets.push_back(offset); }
    } seen;
    // 8-bit text with a character outside ASCII and markup before the last sentence.
    const std::string text = "Erster Satz \xFC"
                             "ber alles. Zweiter Satz.\n<break time=\"100ms\"/>Dritter Satz.";
    ASSERT_EQ(TTS_SetProgressCallback(api, channel, &Seen::Note, &seen), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
    const uint32_t second = static_cast<uint32_t>(text.find("Zweiter"));
    const uint32_t third = static_cast<uint32_t>(text.find("Dritter"));
    EXPECT_EQ(seen.offsets, (std::vector<uint32_t> { 0, second, third }));

    // Removed: nothing more is told.
    ASSERT_EQ(TTS_SetProgressCallback(api, channel, nullptr, nullptr), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Ja."), 0);
    EXPECT_EQ(seen.offsets.size(), 3u);
    EXPECT_NE(TTS_SetProgressCallback(api, 0, &Seen::Note, &seen), 0);
}

// The user's dictionary on the device's audio: a word said as a long text is
// heard longer, and progress is told in offsets of the text given, not of the
// text the dictionary made.
TEST_F(AudioTest, DictionaryChangesTheHeardWordAndKeepsTheOffsets)
{
    auto heard = [this](const std::string &text, std::vector<uint32_t> *offsets) {
        struct Seen
        {
            std::vector<uint32_t> offsets;
            static void Note(void *context, uint32_t offset)
            {
                static_cast<Seen *>(context)->offsets.push_back(offset);
            }
        } seen;
        TTS_SetProgressCallback(api, channel, &Seen::Note, &seen);
        e2e::CRecorder recorder;
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        EXPECT_TRUE(recorder.WaitForSilence(0.3, 10s));
        TTS_SetProgressCallback(api, channel, nullptr, nullptr);
        if (offsets)
            *offsets = seen.offsets;
        return Measure(recorder.Stop()).seconds;
    };
    const std::string text = "Qx. Zweiter Satz.";
    const double before = heard(text, nullptr);
    device.WriteHostFile(
        "\\Voices\\NarrelData\\Aussprache_de.txt", "Qx = dies ist ein viel laengerer Text an seiner Stelle\n");
    std::vector<uint32_t> offsets;
    const double after = heard(text, &offsets);
    ASSERT_GT(before, 0.5);
    EXPECT_GT(after, before + 1.0);
    EXPECT_EQ(offsets, (std::vector<uint32_t> { 0, static_cast<uint32_t>(text.find("Zweiter")) }));
}

} // namespace
