// Texts in several voices (TTS_SetVoiceRuns) through the real engine: a
// conversion holds each voice where its text is, in every file format; runs
// in the channel's own voice leave the file byte for byte as it was; a voice
// that cannot be used leaves its text in the channel's voice. The test's two
// voices differ far in pitch, so the file tells them apart by the pitch of
// its voiced stretches, taken by time.
#include "EngineFixture.h"
#include "EngineSupport.h"
#include "PitchTrack.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kGermanText = "Wir danken Ihnen herzlich fuer den Brief vom letzten Montag. Die Unterlagen haben wir "
                                "geprueft und schicken Ihnen die Buecher noch in dieser Woche.\n\n";
const std::string kEnglishText
    = "Thank you for your letter of last Monday. We have checked the papers and will send you "
      "the books before the end of this week.\n\n";

std::string ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class VoiceRunsTest : public CEngineFixture
{
protected:
    static constexpr const char *kLow = "\\Voices\\LOW\\";
    static constexpr const char *kHigh = "\\Voices\\HIGH\\";

    void SetUp() override
    {
        CEngineFixture::SetUp();
        device.WriteHostFile("Voices/LOW/voice.vdf", "voice = de\nvariant = m1\npitch = 20\n");
        device.WriteHostFile("Voices/HIGH/voice.vdf", "voice = en\nvariant = f3\npitch = 100\n");
    }
    // Converts the text with the voice runs into the device path; the status of
    // TTS_SetVoiceRuns (when there are runs) and the file's host path.
    std::filesystem::path Convert(const std::string &path, const std::string &text, uint32_t format,
        const std::vector<std::pair<uint32_t, const char *>> &runs, int32_t *status = nullptr,
        std::vector<int32_t> *results = nullptr)
    {
        TTS_CHANNEL channel = WavChannel(path);
        if (format != 0) {
            EXPECT_EQ(TTS_SetFileFormat(api, channel, format), 0);
        }
        if (!runs.empty()) {
            std::vector<uint32_t> offsets;
            std::vector<const char *> folders;
            for (const auto &[offset, folder] : runs) {
                offsets.push_back(offset);
                folders.push_back(folder);
            }
            std::vector<int32_t> each(runs.size(), -1);
            const int32_t set = TTS_SetVoiceRuns(
                api, channel, static_cast<uint32_t>(runs.size()), offsets.data(), folders.data(), each.data());
            if (status)
                *status = set;
            if (results)
                *results = each;
        }
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        return device.Host(path);
    }
};

// Low, high, low: each voice where its paragraph is, in WAV and compressed files.
TEST_F(VoiceRunsTest, ConversionHoldsEachVoiceWhereItsTextIsInEveryFormat)
{
    ASSERT_EQ(TTS_StartupEngine(api, kLow, &engine), 0);
    const std::string text = kGermanText + kEnglishText + kGermanText;
    const uint32_t english = static_cast<uint32_t>(kGermanText.size());
    const uint32_t germanAgain = static_cast<uint32_t>(kGermanText.size() + kEnglishText.size());
    const struct
    {
        uint32_t format;
        const char *path;
    } formats[] = { { 0, "\\mixed.wav" }, { 4, "\\mixed.flac" }, { 1, "\\mixed.mp3" } };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.path);
        const WavContent wav = ReadWav(Convert(f.path, text, f.format, { { english, kHigh }, { germanAgain, kLow } }));
        ASSERT_TRUE(wav.ok);
        ASSERT_EQ(wav.channels, 1);
        // The low voice's windows are few: the parts are told apart by time.
        pitch::ExpectLowHighLow(pitch::Pitches(wav.samples, wav.rate, 1000));
    }
}

// Runs that all name the channel's own voice: the file is the one written
// without runs. A voice folder without a voice file: TTS_ERR_VOICE for that run,
// and its text is written in the channel's voice, so the file is that one too.
TEST_F(VoiceRunsTest, OwnVoiceRunsChangeNothingAndAnUnusableVoiceGivesWayToTheChannels)
{
    const std::string text = kGermanText + kEnglishText;
    const uint32_t english = static_cast<uint32_t>(kGermanText.size());
    const std::string plain = ReadBytes(Convert("\\plain.wav", text, 0, {}));
    ASSERT_GT(plain.size(), 44u);
    EXPECT_EQ(ReadBytes(Convert("\\own.wav", text, 0, { { 0, kGerman }, { english, kGerman } })), plain);

    int32_t status = -1;
    std::vector<int32_t> results;
    const std::string fallback = ReadBytes(
        Convert("\\missing.wav", text, 0, { { 0, kGerman }, { english, "\\Voices\\NONE\\" } }, &status, &results));
    EXPECT_EQ(status, TTS_ERR_VOICE);
    EXPECT_EQ(results, (std::vector<int32_t> { TTS_OK, TTS_ERR_VOICE }));
    EXPECT_EQ(fallback, plain);
    // A voice file naming a voice the synthesiser does not have: the same.
    device.WriteHostFile("Voices/UNKNOWN/voice.vdf", "voice = zz-none\n");
    status = -1;
    EXPECT_EQ(ReadBytes(Convert("\\unknown.wav", text, 0, { { english, "\\Voices\\UNKNOWN\\" } }, &status)), plain);
    EXPECT_EQ(status, TTS_ERR_VOICE);

    // The runs serve the next synthesis only: the one after it is in the channel's voice.
    auto twice = [&](const std::string &path, bool runs) {
        TTS_CHANNEL channel = WavChannel(path);
        const uint32_t offsets[] = { 0 };
        const char *const folders[] = { kHigh };
        if (runs) {
            EXPECT_EQ(TTS_SetVoiceRuns(api, channel, 1, offsets, folders, nullptr), 0);
        }
        EXPECT_EQ(TTS_SynthesizeString(api, channel, "Ja."), 0);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        return ReadBytes(device.Host(path));
    };
    const std::string withRuns = twice("\\again.wav", true), without = twice("\\without.wav", false);
    EXPECT_NE(withRuns, without) << "the first synthesis in the high voice";
    EXPECT_EQ(withRuns.size() - without.size(),
        ReadBytes(Convert("\\high.wav", "Ja.", 0, { { 0, kHigh } })).size()
            - ReadBytes(Convert("\\low.wav", "Ja.", 0, {})).size())
        << "and only that one";
}

} // namespace
