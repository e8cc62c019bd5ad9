// The media player on the private sound server of the test command: a WAV file
// and an M4B audiobook given as the quoted device path are heard on the null
// sink, and the player ends by itself when the file is over.
#include "E2E.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test here needs the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsSoundServer);

namespace {

// Two seconds of a 440 Hz tone, stereo at 44.1 kHz like a user's own recording.
void WriteTone(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 2 * 44100; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        const int16_t frame[2] = { s, s };
        sf_writef_short(out, frame, 1);
    }
    sf_close(out);
}

} // namespace

TEST(PlayerAudio, ToneFileIsHeardAndThePlayerEnds)
{
    CTempDevice device;
    const fs::path folder = device.Host("Korvex-GMBH/Quillon/NarrelData");
    WriteTone(folder / "tone.wav");
    // The same tone as an audiobook (AAC in MP4), which libsndfile cannot read.
    const std::string command = "ffmpeg -v error -y -i '" + (folder / "tone.wav").string()
        + "' -c:a aac -b:a 64k -f ipod '" + (folder / "tone.m4b").string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    setenv("QT_QPA_PLATFORM", e2e::HaveDisplay() ? "xcb" : "offscreen", 1);
    for (const char *name : { "TONE.WAV", "TONE.M4B" }) {
        SCOPED_TRACE(name);
        e2e::CRecorder recorder;
        e2e::CProgram player(
            e2e::BinDir() / "wmplayer", { std::string("\"\\Korvex-GMBH\\Quillon\\NarrelData\\") + name + "\"" });
        const int exitCode = player.Wait(30s);
        const auto samples = recorder.Stop();
        EXPECT_EQ(exitCode, 0) << "the player ends by itself at the end of the file";
        const double sound = e2e::SoundSeconds(samples);
        std::printf(
            "%s: %.2f s of sound in %.2f s recorded\n", name, sound, samples.size() / double(e2e::CRecorder::Rate));
        EXPECT_GT(sound, 1.5);
        EXPECT_LT(sound, 3.0);
    }
}
