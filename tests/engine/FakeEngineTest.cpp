// The fake speech engine that the service's unit tests link instead of the
// real one: the same handle rules, recorded calls, forced failures, a
// synthesis that takes time until aborted, and one that hangs without output.
#include "FakeEngine.h"
#include "TempDevice.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    const TTS_CHANNEL stale = channel;
    EXPECT_EQ(TTS_CloseChannel(api, &channel), 0);
    EXPECT_EQ(channel, 0u);
    EXPECT_NE(TTS_SynthesizeString(api, stale, "x"), 0);
    EXPECT_NE(TTS_Abort(api, stale), 0);
    EXPECT_EQ(TTS_CloseChannel(api, &channel), 0); // never opened
    EXPECT_EQ(TTS_ShutdownEngine(api), 0);
    EXPECT_EQ(TTS_ShutdownEngine(api), 0); // none started

    const auto calls = fake::Calls();
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[1].operation, "TTS_StartupEngine");
    EXPECT_EQ(calls[1].text, "\\Data\\GER_W\\");
    EXPECT_EQ(calls[2].text, "\\Data\\$~$A.WAV");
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
    EXPECT_EQ(fake::StartedEngines(), 1u);
    EXPECT_EQ(TTS_SynthesizeString(b, cb, "Hallo"), 0);
}

TEST_F(FakeEngineTest, FailsTheChosenOperation)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    fake::FailOperation("TTS_StartupEngine", 7);
    EXPECT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 7);
    EXPECT_EQ(fake::StartedEngines(), 0u);
    fake::FailOperation("TTS_StartupEngine", 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\GER_W\\", &engine), 0);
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

} // namespace
