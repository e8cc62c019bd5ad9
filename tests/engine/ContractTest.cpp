// The contract of ttsengine.h that the real engine and the fake engine both
// keep: handles, their lifetime and ownership, and a voice folder that must
// hold a voice.vdf. Compiled twice, against each engine (engine_contract_test
// and engine_fake_contract_test), so the two cannot drift apart.
#include "EngineFixture.h"
#include "EngineSupport.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EngineContractTest = CEngineFixture;

TEST_F(EngineContractTest, OperationsSucceedOnValidHandles)
{
    TTS_CHANNEL channel = WavChannel("\\out.wav");
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(TTS_SetSpeed(api, channel, 100), 0);
    EXPECT_EQ(TTS_SetPitch(api, channel, 100), 0);
    EXPECT_EQ(TTS_SetVolume(api, channel, 100), 0);
    EXPECT_EQ(TTS_SetUrgent(api, channel, 1), 0);
    // Any count is taken: 0 for all cores, more than the cores for all of them.
    for (uint32_t workers : { 0u, 1u, 100000u })
        EXPECT_EQ(TTS_SetWavWorkers(api, channel, workers), 0) << workers;
    EXPECT_EQ(TTS_SetOutputCallback(
                  api, channel, [](void *, uint32_t) {}, nullptr),
        0);
    EXPECT_EQ(TTS_SetOutputCallback(api, channel, nullptr, nullptr), 0);
    EXPECT_EQ(TTS_SynthesizeString(api, channel, " "), 0);
    EXPECT_EQ(TTS_Abort(api, channel), 0);
    EXPECT_EQ(TTS_CloseChannel(api, &channel), 0);
    EXPECT_EQ(channel, 0u);
    EXPECT_EQ(TTS_ShutdownEngine(api), 0);
}

TEST_F(EngineContractTest, StaleAndForeignHandlesFail)
{
    TTS_CHANNEL channel = WavChannel("\\out.wav");
    const TTS_CHANNEL stale = channel;
    ASSERT_EQ(TTS_CloseChannel(api, &channel), 0);

    EXPECT_NE(TTS_SetSpeed(api, stale, 100), 0);
    EXPECT_NE(TTS_SetPitch(api, stale, 100), 0);
    EXPECT_NE(TTS_SetVolume(api, stale, 100), 0);
    EXPECT_NE(TTS_SetWavWorkers(api, stale, 2), 0);
    EXPECT_NE(TTS_SynthesizeString(api, stale, "Hallo"), 0);
    EXPECT_NE(TTS_SetOutputCallback(api, stale, nullptr, nullptr), 0);
    EXPECT_NE(TTS_Abort(api, stale), 0);
    TTS_CHANNEL again = stale;
    EXPECT_NE(TTS_CloseChannel(api, &again), 0);
    EXPECT_EQ(again, 0u);

    // Never opened: accepted.
    TTS_CHANNEL never = 0;
    EXPECT_EQ(TTS_CloseChannel(api, &never), 0);

    // A channel is not reached through another API handle, nor an engine.
    TTS_API other = 0;
    ASSERT_EQ(TTS_InitAPI(&other), 0);
    EXPECT_NE(other, api);
    TTS_CHANNEL mine = WavChannel("\\mine.wav");
    EXPECT_NE(TTS_SetSpeed(other, mine, 100), 0);
    EXPECT_NE(TTS_SetWavWorkers(other, mine, 2), 0);
    EXPECT_NE(TTS_SynthesizeString(other, mine, "Hallo"), 0);
    TTS_CHANNEL foreign = 0;
    EXPECT_NE(TTS_NewFileChannel(other, &engine, "\\x.wav", 0, &foreign), 0);
    EXPECT_EQ(TTS_ShutdownEngine(other), 0); // an API handle without an engine

    // Unknown API handle.
    EXPECT_NE(TTS_ShutdownEngine(0xFFFFFFF0u), 0);
    TTS_ENGINE e = 0;
    EXPECT_NE(TTS_StartupEngine(0xFFFFFFF0u, kGerman, &e), 0);

    // After shutdown the engine and its channels are gone; new handles are new.
    ASSERT_EQ(TTS_ShutdownEngine(api), 0);
    EXPECT_NE(TTS_SynthesizeString(api, mine, "Hallo"), 0);
    TTS_CHANNEL late = 0;
    EXPECT_NE(TTS_NewFileChannel(api, &engine, "\\late.wav", 0, &late), 0);
    const TTS_ENGINE old = engine;
    ASSERT_EQ(TTS_StartupEngine(api, kGerman, &engine), 0);
    EXPECT_NE(engine, old);
    TTS_CHANNEL fresh = WavChannel("\\fresh.wav");
    EXPECT_NE(fresh, stale);
    EXPECT_NE(fresh, mine);
}

TEST_F(EngineContractTest, StartupNeedsAVoiceFileInTheFolder)
{
    device.WriteHostFile("\\Voices\\EMPTY\\readme.txt", "x");
    for (const char *folder : { "\\Voices\\MISSING\\", "\\Voices\\EMPTY\\", "" }) {
        TTS_API fresh = 0;
        ASSERT_EQ(TTS_InitAPI(&fresh), 0);
        TTS_ENGINE e = 0;
        EXPECT_EQ(TTS_StartupEngine(fresh, folder, &e), TTS_ERR_VOICE) << folder;
        TTS_CHANNEL c = 0;
        EXPECT_NE(TTS_NewFileChannel(fresh, &e, "\\x.wav", 0, &c), 0) << folder;
    }
    EXPECT_EQ(TTS_StartupEngine(api, nullptr, &engine), TTS_ERR_ARGUMENT);
    TTS_API fresh = 0;
    ASSERT_EQ(TTS_InitAPI(&fresh), 0);
    TTS_ENGINE e = 0;
    EXPECT_EQ(TTS_StartupEngine(fresh, "\\voices\\ger_w", &e), 0) << "found without regard to case";
    TTS_ShutdownEngine(fresh);
}

// Each run of a text in several voices needs a voice file in its folder; the
// others are set, and the text is spoken whole.
TEST_F(EngineContractTest, VoiceRunsNeedAVoiceFileForEachRun)
{
    device.WriteHostFile("\\Voices\\EMPTY\\readme.txt", "x");
    TTS_CHANNEL channel = WavChannel("\\runs.wav");
    const uint32_t offsets[] = { 0, 6, 12, 18 };
    const char *const folders[] = { kGerman, "\\Voices\\MISSING\\", "\\voices\\ger_w", "\\Voices\\EMPTY\\" };
    int32_t results[4] = { -1, -1, -1, -1 };
    EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 4, offsets, folders, results), TTS_ERR_VOICE);
    EXPECT_EQ(results[0], TTS_OK);
    EXPECT_EQ(results[1], TTS_ERR_VOICE);
    EXPECT_EQ(results[2], TTS_OK) << "found without regard to case";
    EXPECT_EQ(results[3], TTS_ERR_VOICE);
    EXPECT_EQ(TTS_SynthesizeString(api, channel, "Eins. Zwei. Drei. Vier."), 0);
    EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 1, offsets, folders, nullptr), 0);
    EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 1, nullptr, folders, nullptr), TTS_ERR_ARGUMENT);
    EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 1, offsets, nullptr, nullptr), TTS_ERR_ARGUMENT);
    const TTS_CHANNEL stale = channel;
    ASSERT_EQ(TTS_CloseChannel(api, &channel), 0);
    EXPECT_EQ(TTS_SetVoiceRuns(api, stale, 1, offsets, folders, nullptr), TTS_ERR_HANDLE);
}

TEST(EngineStatusText, EveryStatusHasItsOwnText)
{
    const int32_t statuses[]
        = { TTS_OK, TTS_ERR_HANDLE, TTS_ERR_ARGUMENT, TTS_ERR_VOICE, TTS_ERR_OUTPUT, TTS_ERR_INIT, TTS_ERR_ABORTED };
    const std::string unknown = TTS_StatusText(-1);
    for (int32_t a : statuses) {
        EXPECT_NE(TTS_StatusText(a), unknown) << a;
        for (int32_t b : statuses)
            if (a != b) {
                EXPECT_NE(std::string(TTS_StatusText(a)), TTS_StatusText(b)) << a << " " << b;
            }
    }
}

} // namespace
