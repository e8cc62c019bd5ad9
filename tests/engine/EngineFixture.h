// The fixture that the engine's tests share: a device root with the German
// voice and an engine started on it. Header only, so that each test program
// binds it to the engine it links (the real one or the fake one).
#pragma once

#include "EngineSupport.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <string>

// A device root with the German voice and an engine started on it; shut down
// after each test. Works with the real and the fake engine alike.
class CEngineFixture : public ::testing::Test
{
protected:
    static constexpr const char *kGerman = "\\Voices\\GER_W\\";

    void SetUp() override
    {
        InstallVoice(device, "GER_W");
        ASSERT_EQ(TTS_InitAPI(&api), 0);
        ASSERT_NE(api, 0u);
        ASSERT_EQ(TTS_StartupEngine(api, kGerman, &engine), 0);
    }
    void TearDown() override { TTS_ShutdownEngine(api); }

    // Opens a WAV channel on the device path, or fails the test.
    TTS_CHANNEL WavChannel(const std::string &path)
    {
        TTS_CHANNEL channel = 0;
        EXPECT_EQ(TTS_NewFileChannel(api, &engine, path.c_str(), 0, &channel), 0) << path;
        if (wavWorkers != 0) {
            EXPECT_EQ(TTS_SetWavWorkers(api, channel, wavWorkers), 0);
        }
        return channel;
    }
    // The number of worker processes of the WAV channels opened from now on (0: all cores).
    void SetWavWorkers(uint32_t workers) { wavWorkers = workers; }

    CTempDevice device;
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    uint32_t wavWorkers = 0;
};
