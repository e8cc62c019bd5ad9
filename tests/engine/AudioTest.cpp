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

namespace {

// Where the sentences begin that the progress callback was told of, and the
// words the word callback was told of, as they come.
struct Heard
{
    mutable std::mutex mutex;
    std::vector<uint32_t> sentences;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    static void Sentence(void *context, uint32_t offset)
    {
        auto *self = static_cast<Heard *>(context);
        std::lock_guard lock(self->mutex);
        self->sentences.push_back(offset);
    }
    static void Word(void *context, uint32_t offset, uint32_t length)
    {
        auto *self = static_cast<Heard *>(context);
        std::lock_guard lock(self->mutex);
        self->words.push_back({ offset, length });
    }
    std::vector<uint32_t> Sentences() const
    {
        std::lock_guard lock(mutex);
        return sentences;
    }
    bool WaitForSentence(uint32_t offset) const
    {
        return e2e::WaitFor(
            [&] {
                const auto s = Sentences();
                return !s.empty() && s.back() == offset;
            },
            20s, 5ms);
    }
};

// Samples a channel handed to its output, counted by the engine's diagnostic hook.
struct SampleCount
{
    std::atomic<size_t> samples { 0 };
    explicit SampleCount(TTS_CHANNEL channel)
    {
        engine::SetAudioObserver([this, channel](uint32_t c, size_t n) {
            if (c == channel)
                samples += n;
        });
    }
    ~SampleCount() { engine::SetAudioObserver(nullptr); }
};

TEST_F(AudioTest, JumpsPauseAndTypedTextAreHeardInOrder)
{
    std::string text;
    std::vector<uint32_t> s;
    const char *numbers[] = { "eins", "zwei", "drei", "vier", "f\xFCnf", "sechs", "sieben", "acht" };
    for (const char *n : numbers) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += std::string("Das ist der Satz ") + n + ", der ein wenig dauert. ";
    }
    Heard heard;
    ASSERT_EQ(TTS_SetProgressCallback(api, channel, &Heard::Sentence, &heard), 0);
    ASSERT_EQ(TTS_SetWordCallback(api, channel, &Heard::Word, &heard), 0);
    e2e::CRecorder recorder;
    std::atomic<int32_t> result { -1 };
    std::thread reader([&] { result = TTS_SynthesizeString(api, channel, text.c_str()); });

    ASSERT_TRUE(heard.WaitForSentence(s[1]));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_NEXT), 0);
    ASSERT_TRUE(heard.WaitForSentence(s[4]));
    // Within the first second of a sentence "previous" goes to the one before.
    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_PREVIOUS), 0);
    ASSERT_TRUE(heard.WaitForSentence(s[3]));
    ASSERT_TRUE(recorder.WaitForSound(0.5, 10s));
    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_PAUSE), 0);
    EXPECT_TRUE(recorder.WaitForSilence(0.5, 3s));
    int32_t paused = 0;
    ASSERT_EQ(TTS_IsPaused(api, channel, &paused), 0);
    EXPECT_EQ(paused, 1);

    // Typed text is heard during the pause, and the reading stays paused.
    TTS_API typedApi = 0;
    TTS_ENGINE typedEngine = 0;
    TTS_CHANNEL typed = 0;
    ASSERT_EQ(TTS_InitAPI(&typedApi), 0);
    ASSERT_EQ(TTS_StartupEngine(typedApi, "\\Voices\\GER_W\\", &typedEngine), 0);
    ASSERT_EQ(TTS_NewFileChannel(typedApi, &typedEngine, "", 0, &typed), 0);
    ASSERT_EQ(TTS_SetUrgent(typedApi, typed, 1), 0);
    const std::vector<int16_t> beforeTyped = recorder.Samples();
    ASSERT_EQ(TTS_SynthesizeString(typedApi, typed, "Zwischenruf."), 0);
    EXPECT_TRUE(recorder.WaitForSilence(0.5, 3s));
    TTS_CloseChannel(typedApi, &typed);
    TTS_ShutdownEngine(typedApi);
    const std::vector<int16_t> afterTyped = recorder.Samples();
    EXPECT_GT(e2e::SoundSeconds(afterTyped) - e2e::SoundSeconds(beforeTyped), 0.3);
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(heard.Sentences().back(), s[3]);

    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_RESUME), 0);
    reader.join();
    EXPECT_EQ(result.load(), TTS_OK);
    const std::vector<uint32_t> expected { s[0], s[1], s[4], s[3], s[4], s[5], s[6], s[7] };
    EXPECT_EQ(heard.Sentences(), expected);
    // Every word told is a word of the text, at its beginning.
    std::lock_guard lock(heard.mutex);
    ASSERT_GT(heard.words.size(), 20u);
    for (const auto &[offset, length] : heard.words) {
        ASSERT_LT(offset + length, text.size());
        EXPECT_TRUE(offset == 0 || text[offset - 1] == ' ') << offset;
        EXPECT_EQ(text[offset + length], ' ') << offset;
    }
    // The last word told is the last word of the last sentence.
    EXPECT_EQ(heard.words.back().first, text.rfind("dauert."));
}

// A German paragraph and an English one, each in its voice in one synthesis:
// the jumps cross from one voice to the other, and progress and words are told
// in both.
TEST_F(AudioTest, JumpsCrossFromOneVoiceToTheNext)
{
    InstallVoice(device, "ENG_W");
    std::string text;
    std::vector<uint32_t> s;
    for (const char *n : { "eins", "zwei", "drei" }) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += std::string("Das ist der Satz ") + n + ", der ein wenig dauert. ";
    }
    text += "\n\n";
    const uint32_t english = static_cast<uint32_t>(text.size());
    for (const char *n : { "four", "five", "six" }) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += std::string("This is sentence ") + n + ", which takes a little while. ";
    }
    const uint32_t offsets[] = { english };
    const char *const voices[] = { "\\Voices\\ENG_W\\" };
    ASSERT_EQ(TTS_SetVoiceRuns(api, channel, 1, offsets, voices, nullptr), 0);
    Heard heard;
    ASSERT_EQ(TTS_SetProgressCallback(api, channel, &Heard::Sentence, &heard), 0);
    ASSERT_EQ(TTS_SetWordCallback(api, channel, &Heard::Word, &heard), 0);
    e2e::CRecorder recorder;
    std::atomic<int32_t> result { -1 };
    std::thread reader([&] { result = TTS_SynthesizeString(api, channel, text.c_str()); });

    ASSERT_TRUE(heard.WaitForSentence(s[1]));
    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_NEXT_PARAGRAPH), 0); // into the English voice
    ASSERT_TRUE(heard.WaitForSentence(s[3]));
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            std::lock_guard lock(heard.mutex);
            return !heard.words.empty() && heard.words.back().first > s[3];
        },
        20s, 5ms))
        << "an English word is heard";
    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_RESTART), 0); // back into the German one
    ASSERT_TRUE(heard.WaitForSentence(s[0]));
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            std::lock_guard lock(heard.mutex);
            return !heard.words.empty() && heard.words.back().first < english;
        },
        20s, 5ms))
        << "a German word is heard again";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_NEXT), 0);
    ASSERT_TRUE(heard.WaitForSentence(s[3]));
    ASSERT_EQ(TTS_Control(api, channel, TTS_CONTROL_NEXT_PARAGRAPH), 0); // past the last: the end
    reader.join();
    EXPECT_EQ(result.load(), TTS_OK);
    EXPECT_EQ(heard.Sentences(), (std::vector<uint32_t> { s[0], s[1], s[3], s[0], s[3] }));
    EXPECT_TRUE(recorder.WaitForSilence(0.3, 5s));
    EXPECT_GT(e2e::SoundSeconds(recorder.Stop()), 2.0);
    // Every word told is a word of the text, at its beginning, in both voices.
    std::lock_guard lock(heard.mutex);
    bool germanAfterEnglish = false, sawEnglish = false;
    for (const auto &[offset, length] : heard.words) {
        ASSERT_LT(offset + length, text.size());
        EXPECT_TRUE(offset == 0 || text[offset - 1] == ' ' || text[offset - 1] == '\n') << offset;
        EXPECT_EQ(text[offset + length], ' ') << offset;
        sawEnglish = sawEnglish || offset >= english;
        germanAfterEnglish = germanAfterEnglish || (sawEnglish && offset < english);
    }
    EXPECT_TRUE(germanAfterEnglish);
}

TEST_F(AudioTest, ASpeedChangeIsHeardWithinTheSentence)
{
    const char *sentence
        = "Dies ist ein einziger langer Satz, der ohne Punkt weitergeht und weitergeht, und noch immer "
          "nicht zu Ende ist, bis er schliesslich doch endet.";
    size_t normal = 0;
    {
        SampleCount count(channel);
        ASSERT_EQ(TTS_SynthesizeString(api, channel, sentence), 0);
        normal = count.samples;
    }
    SampleCount count(channel);
    std::thread reader([&] { TTS_SynthesizeString(api, channel, sentence); });
    ASSERT_TRUE(e2e::WaitFor([&] { return count.samples > static_cast<size_t>(kRate); }, 10s, 5ms));
    ASSERT_EQ(TTS_SetSpeed(api, channel, 300), 0);
    reader.join();
    // Three times as fast after the first second: well under three quarters
    // of the time; a change heard only from the next sentence would change nothing.
    EXPECT_LT(count.samples.load(), normal * 3 / 4);
    EXPECT_GT(count.samples.load(), static_cast<size_t>(kRate));
}

TEST_F(AudioTest, ParagraphEndsAndTheSentencePauseAddSilence)
{
    auto samplesOf = [&](const char *text, uint32_t sentencePause) {
        EXPECT_EQ(TTS_SetSentencePause(api, channel, sentencePause), 0);
        SampleCount count(channel);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text), 0);
        return static_cast<long>(count.samples.load());
    };
    const long sentences = samplesOf("Ja, gut. Nein, schlecht.", 0);
    const long paragraphs = samplesOf("Ja, gut.\n\nNein, schlecht.", 0);
    const long longer = samplesOf("Ja, gut. Nein, schlecht.", 500);
    const long paragraphMs = (paragraphs - sentences) * 1000 / kRate;
    EXPECT_GE(paragraphMs, 200);
    EXPECT_LE(paragraphMs, 600);
    // After each sentence but the last: here once.
    EXPECT_NEAR((longer - sentences) * 1000 / kRate, 2 * 500, 60);
}

} // namespace
