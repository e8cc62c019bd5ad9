// Speech through the device's audio: a private PulseAudio server with a null
// sink whose monitor is recorded while the engine speaks. Needs PULSE_SERVER
// and NARREL_PULSE_MONITOR (set by the test environment); skipped otherwise.
#include "E2E.h"
#include "EngineSupport.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

constexpr int kRate = 22050;

// Records the null sink's monitor as raw 16-bit mono samples into a file.
class CRecorder
{
public:
    CRecorder(const std::string &monitor, const std::filesystem::path &output)
        : m_output(output)
    {
        const std::string file = output.string();
        const std::string device = "--device=" + monitor;
        const char *argv[] = { "parec", device.c_str(), "--format=s16le", "--rate=22050", "--channels=1",
            "--latency-msec=20", "--raw", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_ok = posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char **>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Stops the recorder and returns the samples.
    std::vector<int16_t> Stop()
    {
        if (!m_ok)
            return {};
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_ok = false;
        std::ifstream in(m_output, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    ~CRecorder() { Stop(); }
    bool Started() const { return m_ok; }

private:
    std::filesystem::path m_output;
    pid_t m_pid = 0;
    bool m_ok = false;
};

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
        const char *monitor = std::getenv("NARREL_PULSE_MONITOR");
        ASSERT_NE(monitor, nullptr) << "the test command names the null sink's monitor (NARREL_PULSE_MONITOR)";
        m_monitor = monitor;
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
    std::string m_monitor;
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
};

TEST_F(AudioTest, SpokenSentenceReachesTheSoundServer)
{
    CRecorder recorder(m_monitor, device.Host("rec.raw"));
    ASSERT_TRUE(recorder.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the recording stream is up
    ASSERT_EQ(TTS_SynthesizeString(api, channel, " "), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Guten Tag. Das ist ein Satz, der gesprochen wird."), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
    auto soundAt = [this](uint32_t speed, const char *file) {
        CRecorder recorder(m_monitor, device.Host(file));
        EXPECT_TRUE(recorder.Started());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the recording stream is up
        TTS_SetSpeed(api, channel, speed);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, "Ja, gut."), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Measure(recorder.Stop()).seconds;
    };
    const double normal = soundAt(100, "normal.raw");
    const double slow = soundAt(40, "slow.raw");
    ASSERT_GT(normal, 0.4);
    EXPECT_NEAR(slow, normal * 2.5, normal * 0.6);
}

TEST_F(AudioTest, AbortStopsTheSoundAndReturns)
{
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "Dies ist ein langer Satz, der noch lange nicht zu Ende ist. ";
    CRecorder recorder(m_monitor, device.Host("rec.raw"));
    ASSERT_TRUE(recorder.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, channel, longText.c_str()); });
    // A fresh null sink takes up to about two seconds before it plays a new stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(result.load(), -1); // still speaking
    ASSERT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<int16_t> samples = recorder.Stop();
    const SoundExtent sound = Measure(samples);
    EXPECT_GT(sound.loudBlocks, 10);
    // After the abort the sink stays silent: the last second holds no speech.
    ASSERT_GT(samples.size(), static_cast<size_t>(kRate));
    const std::vector<int16_t> tail(samples.end() - kRate * 3 / 4, samples.end());
    EXPECT_EQ(Measure(tail).loudBlocks, 0);
}

} // namespace
