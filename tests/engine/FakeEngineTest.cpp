// The fake speech engine that the service's unit tests link instead of the
// real one: the same handle rules, recorded calls, forced failures, a
// synthesis that takes time until aborted, and one that hangs without output.
#include "FakeEngine.h"
#include "TempDevice.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace fake = engine::fake;

namespace {

class FakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake::Reset();
        for (const char *folder : { "Data/GER_W", "GER_W", "A", "B" })
            device.WriteHostFile(std::string(folder) + "/voice.vdf", "voice = de\n");
    }
    void TearDown() override { fake::Reset(); }
    CTempDevice device;
};

TEST_F(FakeEngineTest, RecordsCallsWithArgumentsAndKeepsHandleRules)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\Data\\GER_W\\", &engine), 0);
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "\\Data\\$~$A.WAV", 0, &channel), 0);
    EXPECT_EQ(TTS_SetSpeed(api, channel, 120), 0);
    EXPECT_EQ(TTS_SetPitch(api, channel, 80), 0);
    EXPECT_EQ(TTS_SetVolume(api, channel, 60), 0);
    EXPECT_EQ(TTS_SynthesizeString(api, channel, "Hallo <break time=\"1s\"/>"), 0);
    // Kept because closing sets channel to 0.
    const TTS_CHANNEL stale = channel;
    EXPECT_EQ(TTS_CloseChannel(api, &channel), 0);
    EXPECT_EQ(channel, 0u);
    EXPECT_NE(TTS_SynthesizeString(api, stale, "x"), 0);
    EXPECT_NE(TTS_Abort(api, stale), 0);
    EXPECT_EQ(TTS_CloseChannel(api, &channel), 0); // never opened
    EXPECT_EQ(TTS_ShutdownEngine(api), 0);
    EXPECT_EQ(TTS_ShutdownEngine(api), 0); // none started

    const auto calls = fake::Calls();
    // Refused calls are recorded too: indexes 8 and 9 are the synthesis and abort on the stale
    // channel, 10 the close of handle 0, 11 and 12 the two shutdowns.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[1].operation, "TTS_StartupEngine");
    EXPECT_EQ(calls[1].text, "\\Data\\GER_W\\");
    EXPECT_EQ(calls[2].text, "\\Data\\$~$A.WAV");
    // For an opened channel the record holds the new handle, not the engine's.
    EXPECT_EQ(calls[2].handle, stale);
    EXPECT_EQ(calls[3].value, 120u);
    EXPECT_EQ(calls[4].value, 80u);
    EXPECT_EQ(calls[5].value, 60u);
    EXPECT_EQ(calls[6].text, "Hallo <break time=\"1s\"/>");
    EXPECT_EQ(calls[6].api, api);
    EXPECT_NE(calls[8].result, 0);
    EXPECT_EQ(fake::CallsOf("TTS_ShutdownEngine").size(), 2u);
    EXPECT_EQ(fake::StartedEngines(), 0u);
}

TEST_F(FakeEngineTest, ShutdownOfOneApiHandleLeavesAnother)
{
    TTS_API a = 0, b = 0;
    TTS_ENGINE ea = 0, eb = 0;
    TTS_CHANNEL cb = 0;
    ASSERT_EQ(TTS_InitAPI(&a), 0);
    ASSERT_EQ(TTS_InitAPI(&b), 0);
    ASSERT_EQ(TTS_StartupEngine(a, "\\A\\", &ea), 0);
    ASSERT_EQ(TTS_StartupEngine(b, "\\B\\", &eb), 0);
    ASSERT_EQ(TTS_NewFileChannel(b, &eb, "", 0, &cb), 0);
    TTS_CHANNEL ca = 0;
    EXPECT_NE(TTS_NewFileChannel(a, &eb, "", 0, &ca), 0); // another handle's engine
    EXPECT_EQ(TTS_ShutdownEngine(a), 0);
    // Only the engine started under b is left.
    EXPECT_EQ(fake::StartedEngines(), 1u);
    EXPECT_EQ(TTS_SynthesizeString(b, cb, "Hallo"), 0);
}

TEST_F(FakeEngineTest, FailsTheChosenOperation)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    // The chosen code comes back unchanged, and no engine is started.
    fake::FailOperation("TTS_StartupEngine", 7);
    EXPECT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 7);
    EXPECT_EQ(fake::StartedEngines(), 0u);
    // Code 0 lifts the failure, so the next startup works.
    fake::FailOperation("TTS_StartupEngine", 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 0);
    // Without a code the operation fails with 1, as the recorded result shows.
    fake::FailOperation("TTS_NewFileChannel");
    EXPECT_NE(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    EXPECT_EQ(fake::OpenChannels(), 0u);
    EXPECT_EQ(fake::CallsOf("TTS_NewFileChannel").at(0).result, 1);
}

TEST_F(FakeEngineTest, SynthesisTakesItsTimeUntilAborted)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 0);
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    fake::SetSynthesisTime(std::chrono::hours(1));
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, channel, "Ein langer Text"); });
    ASSERT_TRUE(fake::WaitForSynthesis(std::chrono::seconds(10)));
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    EXPECT_EQ(fake::CallsOf("TTS_SynthesizeString").at(0).result, TTS_ERR_ABORTED);
}

TEST_F(FakeEngineTest, OutputIsToldPerPieceAndAHangGivesNoneUntilAborted)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 0);
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    std::atomic<uint32_t> samples { 0 };
    const TTS_OutputCallback count
        = [](void *context, uint32_t n) { *static_cast<std::atomic<uint32_t> *>(context) += n; };
    ASSERT_EQ(TTS_SetOutputCallback(api, channel, count, &samples), 0);
    EXPECT_EQ(TTS_SynthesizeString(api, channel, "Eins. Zwei. Drei."), 0);
    EXPECT_EQ(samples.load(), 3 * fake::kPieceSamples);

    // Hung after its first piece: nothing more comes until the abort; a blank does not hang.
    fake::HangSynthesis(true);
    EXPECT_EQ(TTS_SynthesizeString(api, channel, " "), 0);
    samples = 0;
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, channel, "Eins. Zwei. Drei."); });
    ASSERT_TRUE(fake::WaitForHang(std::chrono::seconds(10)));
    EXPECT_EQ(samples.load(), fake::kPieceSamples);
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    EXPECT_EQ(samples.load(), fake::kPieceSamples);

    // Let go, a hung synthesis goes on to its end.
    TTS_CHANNEL second = 0;
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &second), 0);
    ASSERT_EQ(TTS_SetOutputCallback(api, second, count, &samples), 0);
    samples = 0;
    std::thread again([&] { result = TTS_SynthesizeString(api, second, "Eins. Zwei."); });
    ASSERT_TRUE(fake::WaitForHang(std::chrono::seconds(10)));
    fake::HangSynthesis(false);
    again.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(samples.load(), 2 * fake::kPieceSamples);
}

// The sentences the fake tells of are those its own jumps step through, so a
// caller's count agrees with the jumps: after each jump the piece heard is the
// one TTS_SentenceStarts names, paragraphs included.
TEST_F(FakeEngineTest, SentenceStartsAreThePiecesItsJumpsGoTo)
{
    // Clauses are no pieces of the fake; every line end is one; an empty line begins a paragraph.
    const std::string text = "Eins; zwei: drei. Vier\nf\xFCnf.\n\nSechs. Sieben.\r\n\r\nAcht.";
    uint32_t count = 0;
    ASSERT_EQ(TTS_SentenceStarts(text.c_str(), nullptr, nullptr, 0, &count), 0);
    ASSERT_EQ(count, 6u);
    std::vector<uint32_t> starts(count);
    std::vector<uint8_t> paragraphs(count);
    ASSERT_EQ(TTS_SentenceStarts(text.c_str(), starts.data(), paragraphs.data(), count, &count), 0);
    EXPECT_EQ(starts, (std::vector<uint32_t> { 0, 18, 23, 30, 37, 48 }));
    EXPECT_EQ(paragraphs, (std::vector<uint8_t> { 1, 0, 0, 1, 0, 1 }));
    EXPECT_EQ(TTS_SentenceStarts(nullptr, nullptr, nullptr, 0, &count), TTS_ERR_ARGUMENT);
    EXPECT_EQ(TTS_SentenceStarts("", nullptr, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0u);

    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 0);
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    struct Heard
    {
        std::mutex mutex;
        std::vector<uint32_t> offsets;
    } heard;
    const TTS_ProgressCallback note = [](void *context, uint32_t offset) {
        auto *h = static_cast<Heard *>(context);
        std::lock_guard lock(h->mutex);
        h->offsets.push_back(offset);
    };
    ASSERT_EQ(TTS_SetProgressCallback(api, channel, note, &heard), 0);
    fake::SetSynthesisTime(std::chrono::hours(1));
    std::thread speaker([&] { TTS_SynthesizeString(api, channel, text.c_str()); });
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(heard.mutex);
                if (heard.offsets.size() >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    const uint32_t commands[] = { TTS_CONTROL_NEXT, TTS_CONTROL_NEXT, TTS_CONTROL_NEXT_PARAGRAPH, TTS_CONTROL_NEXT,
        TTS_CONTROL_PREVIOUS_PARAGRAPH, TTS_CONTROL_NEXT_PARAGRAPH };
    // Pieces: 0 1 2 | 3 4 | 5.
    const std::vector<size_t> expected { 0, 1, 2, 3, 4, 3, 5 };
    for (size_t i = 0; i < std::size(commands); ++i) {
        ASSERT_TRUE(waitFor(i + 1)) << i;
        ASSERT_EQ(TTS_Control(api, channel, commands[i]), 0);
    }
    ASSERT_TRUE(waitFor(expected.size()));
    EXPECT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    std::vector<uint32_t> wanted;
    for (size_t piece : expected)
        wanted.push_back(starts[piece]);
    EXPECT_EQ(heard.offsets, wanted);
}

} // namespace
