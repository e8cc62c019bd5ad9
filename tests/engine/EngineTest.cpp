// The speech engine library on espeak-ng, through its C operations, with WAV
// channels (no sound server needed): voices, WAV files, settings, abort and
// markup, and the rendering of WAV files in worker processes. The handle rules
// that the fake engine shares are in ContractTest.cpp.
#include "E2E.h"
#include "EngineFixture.h"
#include "EngineSupport.h"
#include "HostProcesses.h"
#include "OutsideFolder.h"
#include "Registry.h"
#include "ttsengine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kSentence = "Der schnelle braune Fuchs springt \xFC"
                                  "ber den faulen Hund.";

class EngineTest : public CEngineFixture
{
protected:
    void SetUp() override
    {
        InstallVoice(device, "ENG_W");
        CEngineFixture::SetUp();
    }

    // Synthesises a text into a fresh WAV file and reads it back.
    WavContent Render(const std::string &text, uint32_t volume = 100, int32_t *result = nullptr)
    {
        // The counter restarts with each test's fixture, so the first call in a test writes
        // \render1.wav and the second \render2.wav. GermanSentenceGivesAPlausibleWavFile opens the
        // first by that name.
        const std::string path = "\\render" + std::to_string(++renders) + ".wav";
        TTS_CHANNEL channel = WavChannel(path);
        TTS_SetVolume(api, channel, volume);
        const int32_t r = TTS_SynthesizeString(api, channel, text.c_str());
        // A caller that passes result judges the code itself; otherwise any non-zero code fails
        // the test here.
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0) << text;
        TTS_CloseChannel(api, &channel);
        return ReadWav(device.Host(path));
    }

    int renders = 0;
};

// Living processes below this one that are not its own children: the rendering
// processes (grandchildren; the render server is a child) and, one level further
// down, their workers. minDepth 1: both, 2: the workers only.
std::vector<int> RenderProcesses(int minDepth = 1)
{
    std::map<int, int> parents;
    for (const e2e::HostProcess &process : e2e::HostProcesses())
        if (process.state != 'Z')
            parents[process.pid] = process.parent;
    std::vector<int> found;
    for (const auto &[pid, ppid] : parents) {
        int depth = 0;
        for (int p = ppid; p > 1 && depth < 8; ++depth) {
            if (p == getpid()) {
                if (depth >= minDepth)
                    found.push_back(pid);
                break;
            }
            auto it = parents.find(p);
            p = it == parents.end() ? 0 : it->second;
        }
    }
    return found;
}

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(EngineTest, ShutdownOfOneApiHandleLeavesAnotherRunning)
{
    TTS_API other = 0;
    TTS_ENGINE otherEngine = 0;
    ASSERT_EQ(TTS_InitAPI(&other), 0);
    // The folder is given without its closing backslash here and with it in kGerman; both forms
    // must work.
    ASSERT_EQ(TTS_StartupEngine(other, "\\Voices\\ENG_W", &otherEngine), 0);
    TTS_CHANNEL otherChannel = 0;
    ASSERT_EQ(TTS_NewFileChannel(other, &otherEngine, "\\other.wav", 0, &otherChannel), 0);

    ASSERT_EQ(TTS_ShutdownEngine(api), 0);
    EXPECT_EQ(TTS_SynthesizeString(other, otherChannel, "Hello world."), 0);
    // Opening another channel after the first handle's shutdown shows that the other engine itself
    // survived, not just the channel that was already open.
    TTS_CHANNEL second = 0;
    EXPECT_EQ(TTS_NewFileChannel(other, &otherEngine, "\\other2.wav", 0, &second), 0);
    EXPECT_GT(ReadWav(device.Host("\\other.wav")).Seconds(), 0.3);
    TTS_ShutdownEngine(other);
}

TEST_F(EngineTest, StartupFailsWithoutUsableVoiceFile)
{
    device.WriteHostFile("\\Voices\\EMPTY\\readme.txt", "x");
    device.WriteHostFile("\\Voices\\BROKEN\\voice.vdf", "this is not a voice file\n");
    device.WriteHostFile("\\Voices\\UNKNOWN\\voice.vdf", "voice = xx-nonexistent\n");
    // A FIFO under the voice file's name fails the start instead of blocking it.
    device.WriteHostFile("\\Voices\\FIFO\\readme.txt", "x");
    ASSERT_EQ(::mkfifo(device.Host("\\Voices\\FIFO\\voice.vdf").c_str(), 0600), 0);
    for (const char *folder : { "\\Voices\\MISSING\\", "\\Voices\\EMPTY\\", "\\Voices\\BROKEN\\", "\\Voices\\UNKNOWN\\",
             "\\Voices\\FIFO\\", "" }) {
        TTS_API fresh = 0;
        ASSERT_EQ(TTS_InitAPI(&fresh), 0);
        TTS_ENGINE e = 0;
        EXPECT_NE(TTS_StartupEngine(fresh, folder, &e), 0) << folder;
        TTS_CHANNEL c = 0;
        EXPECT_NE(TTS_NewFileChannel(fresh, &e, "\\x.wav", 0, &c), 0) << folder;
    }
    // Voice folders resolve without regard to case, like every device path.
    TTS_API fresh = 0;
    ASSERT_EQ(TTS_InitAPI(&fresh), 0);
    TTS_ENGINE e = 0;
    EXPECT_EQ(TTS_StartupEngine(fresh, "\\voices\\ger_w", &e), 0);
    TTS_ShutdownEngine(fresh);
}

TEST_F(EngineTest, GermanSentenceGivesAPlausibleWavFile)
{
    const WavContent wav = Render(kSentence);
    ASSERT_TRUE(wav.ok);
    // A plain PCM WAV file: format tag 1 in a "fmt " chunk right after the
    // RIFF header, no JUNK chunk and not the extensible variant.
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::ifstream raw(device.Host("\\render1.wav"), std::ios::binary);
    char header[24] = {};
    raw.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 4), "RIFF");
    EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
    EXPECT_EQ(header[20], 1);
    EXPECT_EQ(header[21], 0);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 22050);
    EXPECT_GT(wav.Seconds(), 1.5);
    EXPECT_LT(wav.Seconds(), 8.0);
    EXPECT_GT(wav.Peak(), 3000);
}

// Speed s takes about 100/s of the time at speed 100, at both ends of the
// range too: beyond the synthesiser's table of rates and below its floor,
// where the audio is stretched.
TEST_F(EngineTest, EverySpeedChangesTheDuration)
{
    auto secondsAt = [this](uint32_t speed) {
        const std::string path = "\\speed" + std::to_string(speed) + ".wav";
        TTS_CHANNEL channel = WavChannel(path);
        TTS_SetSpeed(api, channel, speed);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, kSentence), 0);
        TTS_CloseChannel(api, &channel);
        return ReadWav(device.Host(path)).Seconds();
    };
    const double normal = secondsAt(100);
    ASSERT_GT(normal, 1.5);
    double previous = 0;
    for (uint32_t speed : { 500u, 400u, 250u, 100u, 60u, 40u, 20u }) {
        const double seconds = secondsAt(speed);
        EXPECT_GT(seconds, previous) << speed;
        EXPECT_NEAR(seconds, normal * 100 / speed, normal * 100 / speed * 0.2) << speed;
        previous = seconds;
    }
}

// The estimate a conversion is checked against before it begins: never below
// the file a text really gives, and scaled by the speed.
TEST_F(EngineTest, WavSizeEstimateCoversTheRealFileAtEverySpeed)
{
    const std::string text = std::string(kSentence) + " " + kSentence + " " + kSentence;
    for (uint32_t speed : { 20u, 100u, 500u }) {
        const std::string path = "\estimate" + std::to_string(speed) + ".wav";
        TTS_CHANNEL channel = WavChannel(path);
        TTS_SetSpeed(api, channel, speed);
        ASSERT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        uint64_t estimate = 0;
        ASSERT_EQ(TTS_EstimateWavBytes(kGerman, text.size(), speed, &estimate), 0);
        const uint64_t real = std::filesystem::file_size(device.Host(path));
        EXPECT_GE(estimate, real) << speed;
        EXPECT_LT(estimate, real * 4) << speed;
    }
    uint64_t estimate = 0;
    EXPECT_EQ(TTS_EstimateWavBytes("\\Voices\\NONE_W\\", 100, 100, &estimate), TTS_ERR_VOICE);
    EXPECT_EQ(TTS_EstimateWavBytes(kGerman, 100, 100, nullptr), TTS_ERR_ARGUMENT);
}

TEST_F(EngineTest, FileIsCompleteAfterEachSynthesisAndKeepsEarlierAudio)
{
    // The engine does not create missing folders for its output;
    // ChannelFailsWhenTheOutputCannotBeOpened relies on that.
    fs::create_directories(device.Host("\\Data"));
    TTS_CHANNEL channel = WavChannel("\\Data\\$~$job.WAV");
    // The file exists and is valid before anything is written.
    EXPECT_TRUE(ReadWav(device.Host("\\Data\\$~$job.WAV")).ok);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Hallo."), 0);
    const WavContent first = ReadWav(device.Host("\\Data\\$~$job.WAV"));
    ASSERT_TRUE(first.ok);
    ASSERT_GT(first.samples.size(), 0u);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, kSentence), 0);
    // Read before the channel is closed: complete already.
    const WavContent both = ReadWav(device.Host("\\Data\\$~$job.WAV"));
    ASSERT_TRUE(both.ok);
    // The second sentence must add more than 22050 samples, one second of audio.
    EXPECT_GT(both.samples.size(), first.samples.size() + 22050);
    // The first synthesis has to be an unchanged prefix of the longer file: new audio is appended,
    // and nothing already written is altered.
    EXPECT_TRUE(std::equal(first.samples.begin(), first.samples.end(), both.samples.begin()));
    TTS_CloseChannel(api, &channel);
    for (const auto &entry : fs::directory_iterator(device.Host("\\Data")))
        EXPECT_EQ(entry.path().filename(), "$~$job.WAV"); // no part file left
}

// Simple readers take every WAV file the engine writes: a converted text, a
// file that kept earlier audio, a genfile recording. Debian's own Python
// interpreter, whose wave module knows only format tag 1.
TEST_F(EngineTest, WavFilesOpenInPythonsWaveModule)
{
    constexpr const char *kPython = "/usr/bin/python3";
    ASSERT_TRUE(fs::exists(kPython)) << "the test command installs python3";
    Render(kSentence);
    TTS_CHANNEL channel = WavChannel("\\kept.wav");
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Hallo."), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "<genfile file=\"\\stored.wav\">Gespeichert</genfile> Welt."), 0);
    TTS_CloseChannel(api, &channel);

    const fs::path script = device.Host("\\frames.py");
    std::ofstream(script) << "import sys, wave\n"
                             "for name in sys.argv[1:]:\n"
                             "    with wave.open(name) as w:\n"
                             "        print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n";
    const fs::path out = device.Host("\\frames.txt");
    std::string command = std::string(kPython) + " '" + script.string() + "'";
    for (const char *name : { "\\render1.wav", "\\kept.wav", "\\stored.wav" })
        command += " '" + device.Host(name).string() + "'";
    command += " >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream result(out);
    const std::string printed((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << printed;
    std::istringstream lines(printed);
    for (const char *name : { "\\render1.wav", "\\kept.wav", "\\stored.wav" }) {
        int channels = 0, width = 0, rate = 0;
        size_t frames = 0;
        lines >> channels >> width >> rate >> frames;
        EXPECT_EQ(channels, 1) << name;
        EXPECT_EQ(width, 2) << name;
        EXPECT_EQ(rate, 22050) << name;
        EXPECT_EQ(frames, ReadWav(device.Host(name)).samples.size()) << name;
        EXPECT_GT(frames, 0u) << name;
    }
}

TEST_F(EngineTest, ChannelFailsWhenTheOutputCannotBeOpened)
{
    TTS_CHANNEL channel = 0;
    EXPECT_NE(TTS_NewFileChannel(api, &engine, "\\No such folder\\out.wav", 0, &channel), 0);
    EXPECT_EQ(channel, 0u);

    // No sound server reachable: a spoken channel fails at once.
    const char *oldServer = std::getenv("PULSE_SERVER");
    // Copied before the variable is overwritten, since setenv may invalidate the pointer that
    // getenv returned.
    const std::string saved = oldServer ? oldServer : "";
    // The socket path lies inside the temporary device root, where no server listens.
    setenv("PULSE_SERVER", ("unix:" + device.Host("no-server").string()).c_str(), 1);
    setenv("NARREL_AUDIO", "pulseaudio", 1);
    EXPECT_NE(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    // The environment belongs to the whole process, so both variables are put back for later
    // tests. PULSE_SERVER is removed if it was not set before, which differs from setting it to an
    // empty string.
    unsetenv("NARREL_AUDIO");
    if (oldServer)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

TEST_F(EngineTest, VolumeZeroIsSilent)
{
    const WavContent silent = Render(kSentence, 0);
    ASSERT_TRUE(silent.ok);
    EXPECT_GT(silent.Seconds(), 1.0); // the time passes, nothing is heard
    EXPECT_EQ(silent.Peak(), 0);
    const WavContent half = Render(kSentence, 50);
    EXPECT_GT(half.Peak(), 1000);
    // The sentence is the same each time, so only the volume can account for the different peaks.
    EXPECT_LT(half.Peak(), Render(kSentence, 100).Peak());
}

TEST_F(EngineTest, AnsiTextIsSpokenAsSuch)
{
    // Windows-1252: the euro sign and umlauts are words, not noise or nothing.
    EXPECT_GT(Render("\x80").Seconds(), 0.25);
    // These three bytes are the capital umlauts A, O and U. They do not form valid UTF-8, so
    // passing them on unconverted would not yield the letters.
    EXPECT_GT(Render("\xC4\xD6\xDC").Seconds(), 0.25);
}

TEST_F(EngineTest, SynthesiserMarkupIsSpokenAsWords)
{
    const double plain = Render("Hallo.").Seconds();
    for (const char *text :
        { "<voice gender=\"female\">Hallo.</voice>", "<audio src=\"file:///etc/passwd\">Hallo.</audio>",
            "<speak><prosody rate=\"x-slow\">Hallo.</prosody></speak>", "[[h'aloU]] Hallo." }) {
        const WavContent wav = Render(text);
        EXPECT_GT(wav.Seconds(), plain + 0.8) << text;
    }
}

// Bytes written so far to a WAV file: a file is written under a temporary
// name ("$~$<name>.<random>") and renamed when it is complete.
uintmax_t WrittenSoFar(const fs::path &folder, const std::string &name)
{
    uintmax_t size = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        std::error_code ec;
        const uintmax_t n = fs::file_size(entry.path(), ec);
        if (!ec && (file == name || file.starts_with("$~$" + name + ".")))
            size = std::max(size, n);
    }
    return size;
}

TEST_F(EngineTest, AbortFromAnotherThreadReturnsTheSynthesis)
{
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "Dies ist ein langer Satz, der noch lange nicht zu Ende ist. ";
    TTS_CHANNEL channel = WavChannel("\\long.wav");
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, channel, longText.c_str()); });
    // Wait until audio is being written, then abort.
    while (WrittenSoFar(device.Root(), "long.wav") < 100000 && result == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(TTS_Abort(api, channel), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    const WavContent wav = ReadWav(device.Host("\\long.wav"));
    ASSERT_TRUE(wav.ok); // complete after an abort too
    EXPECT_GT(wav.Seconds(), 1.0);
    EXPECT_LT(wav.Seconds(), 3000 * 2.0); // far from the whole text

    // The abort stays: the channel says no more.
    EXPECT_EQ(TTS_SynthesizeString(api, channel, "Noch etwas."), TTS_ERR_ABORTED);
}

TEST_F(EngineTest, ClosingAChannelStopsItsSynthesis)
{
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "Noch ein Satz. ";
    TTS_CHANNEL channel = WavChannel("\\closed.wav");
    const TTS_CHANNEL id = channel;
    std::atomic<int32_t> result { -1 };
    std::thread speaker([&] { result = TTS_SynthesizeString(api, id, longText.c_str()); });
    while (WrittenSoFar(device.Root(), "closed.wav") < 100000 && result == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(TTS_ShutdownEngine(api), 0);
    speaker.join();
    EXPECT_EQ(result.load(), TTS_ERR_ABORTED);
    EXPECT_TRUE(ReadWav(device.Host("\\closed.wav")).ok);
}

TEST_F(EngineTest, PlayMarkupPlaysTheRecording)
{
    std::vector<int16_t> recording;
    for (int i = 0; i < 4410; ++i)
        recording.push_back(static_cast<int16_t>((i * 37) % 20000 - 10000));
    WriteWav(device.Host("\\My Documents\\Wort\\Hallo.wav"), 22050, 1, recording);

    // Alone: exactly the recording's samples.
    const WavContent alone = Render("<play file=\"\\My Documents\\Wort\\Hallo.wav\"></play>");
    EXPECT_EQ(alone.samples, recording);

    // Between speech, found without regard to case; volume scales it.
    const WavContent mixed = Render("Sie sagt <play file=\"\\my documents\\WORT\\hallo.WAV\"></play> Welt.");
    EXPECT_TRUE(Contains(mixed.samples, recording));
    EXPECT_GT(mixed.samples.size(), recording.size() + 22050 / 2);

    // Another rate and stereo: resampled and mixed down.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 44100; ++i) {
        stereo.push_back(8000);
        stereo.push_back(4000);
    }
    WriteWav(device.Host("\\rec44.wav"), 44100, 2, stereo);
    const WavContent resampled = Render("<play file=\"\\rec44.wav\"></play>");
    EXPECT_NEAR(static_cast<double>(resampled.samples.size()), 22050.0, 50.0);
    EXPECT_NEAR(resampled.samples[11025], 6000, 100);

    // Missing or unreadable recordings are skipped, the rest is spoken.
    device.WriteHostFile("\\bad.wav", "not a wav file");
    int32_t result = -1;
    const WavContent skipped
        = Render("<play file=\"\\none.wav\"></play><play file=\"\\bad.wav\"></play>Hallo.", 100, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(skipped.Seconds(), Render("Hallo.").Seconds(), 0.01);
}

// A play target that is no regular file of the device (a FIFO, a folder, a
// link out of the device) is skipped at once, when the file's size is estimated
// as when it is played: a FIFO under the name blocks nothing, and nothing
// outside the device is read.
TEST_F(EngineTest, PlayTargetsThatAreNoFilesOfTheDeviceAreSkippedAtOnce)
{
    COutsideFolder outside;
    const std::vector<int16_t> foreign(4410, 7777);
    WriteWav(outside.Path() / "foreign.wav", 22050, 1, foreign);
    outside.Touched();
    fs::create_directories(device.Host("\\Wort"));
    const fs::path fifo = device.Host("\\Wort\\fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(device.Host("\\Wort\\folder.wav"));
    fs::create_symlink(outside.Path() / "foreign.wav", device.Host("\\Wort\\out.wav"));
    const double plain = Render("Hallo.").Seconds();

    for (const char *name : { "fifo.wav", "folder.wav", "out.wav" }) {
        const std::string text = std::string("<play file=\"\\Wort\\") + name + "\"></play>Hallo.";
        auto rendering = std::async(std::launch::async, [&] {
            int32_t result = -1;
            WavContent wav = Render(text, 100, &result);
            return std::make_pair(result, wav);
        });
        if (rendering.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Lets a rendering that waits on the FIFO go on, so the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            rendering.wait();
            ADD_FAILURE() << name << ": the rendering waited on the play target";
            continue;
        }
        const auto [result, wav] = rendering.get();
        EXPECT_EQ(result, 0) << name;
        EXPECT_NEAR(wav.Seconds(), plain, 0.01) << name;
        EXPECT_FALSE(Contains(wav.samples, foreign)) << name;
    }
    EXPECT_EQ(outside.Touched(), std::vector<std::string>());
}

// narrel-tts -w writes under a temporary name: the WAV file takes its name,
// replacing an earlier one (also one whose name differs in case), only when the
// whole text is in it. A conversion that fails on the way (here: the file
// system refuses the file beyond 64 KB) leaves the earlier file as it was, and
// no temporary file behind.
TEST_F(EngineTest, ToolReplacesAnEarlierWavFileOnlyWithAWholeOne)
{
    const fs::path tool = e2e::BinDir() / "narrel-tts";
    const auto convert = [&](const std::string &out, const std::string &text, rlim_t sizeLimit) {
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = sizeLimit;
        // An ignored SIGXFSZ stays ignored in the started program: its write fails instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        const int status = e2e::Run(tool, { "-v", kGerman, "-w", out, text });
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        return status;
    };
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(device.Host("\\Out")))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    device.WriteHostFile("\\Out\\gruss.wav", "the earlier file");

    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += kSentence + std::string(" ");
    EXPECT_NE(convert("\\Out\\gruss.wav", longText, 64 * 1024), 0);
    EXPECT_TRUE(device.ReadHostFile("\\Out\\gruss.wav") == "the earlier file") << "the earlier file is lost";
    EXPECT_EQ(names(), std::vector<std::string> { "gruss.wav" });

    ASSERT_EQ(convert("\\Out\\GRUSS.WAV", "Guten Tag.", RLIM_INFINITY), 0);
    EXPECT_EQ(names(), std::vector<std::string> { "gruss.wav" });
    const WavContent whole = ReadWav(device.Host("\\Out\\gruss.wav"));
    ASSERT_TRUE(whole.ok);
    EXPECT_GT(whole.Seconds(), 0.3);
}

TEST_F(EngineTest, BreakMarkupIsSilence)
{
    const WavContent one = Render("<break time=\"1s\"/>");
    EXPECT_EQ(one.samples, std::vector<int16_t>(22050, 0));
    // 0.1 s times 22050 is 2205 samples.
    EXPECT_EQ(Render("<break time=\"100ms\"/>").samples.size(), 2205u);
    // A break is capped at 10 s, so 60 s gives 220500 samples instead of 1323000.
    EXPECT_EQ(Render("<break time=\"60s\"/>").samples.size(), 22050u * 10);
}

TEST_F(EngineTest, GenfileRendersIntoItsFileInsteadOfSpeaking)
{
    std::vector<int16_t> recording(2205, 1234);
    WriteWav(device.Host("\\Silbe\\So.wav"), 22050, 1, recording);
    device.WriteHostFile("\\My Documents\\99_Narrel\\old.txt", "x");

    const WavContent spoken = Render(" <genfile file=\"\\My Documents\\99_Narrel\\Hallo_2007.WAV\"> Hallo Welt! "
                                     "<play file=\"\\Silbe\\So.wav\"></play> </genfile>");
    EXPECT_EQ(spoken.samples.size(), 0u); // nothing spoken
    const WavContent file = ReadWav(device.Host("\\My Documents\\99_Narrel\\Hallo_2007.WAV"));
    ASSERT_TRUE(file.ok);
    EXPECT_GT(file.Seconds(), 0.5);
    EXPECT_TRUE(Contains(file.samples, recording));
    for (const auto &entry : fs::directory_iterator(device.Host("\\My Documents\\99_Narrel")))
        EXPECT_TRUE(entry.path().filename() == "Hallo_2007.WAV" || entry.path().filename() == "old.txt")
            << entry.path();

    // A file named with another audio format's ending is written in that
    // format, the recording in it too (FLAC keeps every sample).
    EXPECT_EQ(Render(" <genfile file=\"\\My Documents\\99_Narrel\\Hallo_2007.FLAC\"> Hallo Welt! "
                     "<play file=\"\\Silbe\\So.wav\"></play> </genfile>")
                  .samples.size(),
        0u);
    const WavContent flac = ReadWav(device.Host("\\My Documents\\99_Narrel\\Hallo_2007.FLAC"));
    ASSERT_TRUE(flac.ok);
    EXPECT_EQ(flac.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_NEAR(flac.Seconds(), file.Seconds(), 0.05);
    EXPECT_TRUE(Contains(flac.samples, recording));

    // The break and the closing sentence after it are spoken.
    const WavContent after = Render("<genfile file=\"\\g2.wav\">Hallo</genfile><break time=\"1s\"/>Gespeichert.");
    EXPECT_GT(after.Seconds(), 1.5);

    // Not a WAV path: nothing written, the text is spoken.
    const WavContent text = Render("<genfile file=\"\\notes.txt\">Hallo Welt</genfile>");
    EXPECT_GT(text.Seconds(), 0.5);
    EXPECT_FALSE(fs::exists(device.Host("\\notes.txt")));

    // Unclosed: the file ends with the text.
    Render("<genfile file=\"\\open.wav\">Hallo Welt");
    EXPECT_GT(ReadWav(device.Host("\\open.wav")).Seconds(), 0.5);
}

TEST_F(EngineTest, WavFileIsTheSameForAnyNumberOfWorkersAndAfterAnyEarlierSynthesis)
{
    std::vector<int16_t> recording(2205);
    for (size_t i = 0; i < recording.size(); ++i)
        recording[i] = static_cast<int16_t>((i * 53) % 16000 - 8000);
    WriteWav(device.Host("\\ton.wav"), 22050, 1, recording);
    std::string text;
    const char *const sentences[] = { "Am Morgen fuhr der Zug p\xFCnktlich ab.", "Wer hat das Fenster offen gelassen?",
        "Die Kinder spielten im Hof; der Hund schlief.", "Drei\xDFig Gr\xE4ser wuchsen am Ufer des Sees!",
        "Sie las das Buch bis zur letzten Seite." };
    // Several groups of pieces for the workers, some 5000 bytes.
    for (int i = 0; i < 120; ++i)
        text += std::string(sentences[i % 5]) + (i % 7 == 6 ? "\n\n" : " ");
    text += "<play file=\"\\ton.wav\"></play>Danach kommt eine Pause.<break time=\"300ms\"/>"
            "<genfile file=\"\\teil.wav\">Dieser Teil steht in einer eigenen Datei.</genfile>Und das ist das Ende.";

    std::vector<WavContent> files;
    std::vector<WavContent> parts;
    for (uint32_t workers : { 1u, 2u, 4u, 0u /* all cores */ }) {
        SetWavWorkers(workers);
        files.push_back(Render(text));
        parts.push_back(ReadWav(device.Host("\\teil.wav")));
    }
    // What this process synthesised before does not change the file.
    Render("Etwas ganz anderes vorher, mit anderen Lauten: Quark, Xylophon, Zwetschge.");
    SetWavWorkers(3);
    files.push_back(Render(text));
    parts.push_back(ReadWav(device.Host("\\teil.wav")));

    ASSERT_TRUE(files[0].ok);
    EXPECT_GT(files[0].Seconds(), 200.0);
    EXPECT_TRUE(Contains(files[0].samples, recording));
    EXPECT_GT(parts[0].Seconds(), 1.0);
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_EQ(files[i].samples, files[0].samples) << "file " << i;
        EXPECT_EQ(parts[i].samples, parts[0].samples) << "genfile " << i;
    }

    // Slow speech, stretched in time, too.
    std::vector<WavContent> slow;
    for (uint32_t workers : { 1u, 4u }) {
        SetWavWorkers(workers);
        TTS_CHANNEL channel = WavChannel("\\langsam.wav");
        TTS_SetSpeed(api, channel, 30);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.substr(0, 2000).c_str()), 0);
        TTS_CloseChannel(api, &channel);
        slow.push_back(ReadWav(device.Host("\\langsam.wav")));
    }
    EXPECT_EQ(slow[1].samples, slow[0].samples);
    EXPECT_GT(slow[0].Seconds(), 2.5 * files[0].Seconds() * 2000 / text.size());

    // Markup keeps its place: the file is its parts one after another.
    const WavContent first = Render("Eins, zwei.");
    const WavContent second = Render("Drei.");
    std::vector<int16_t> expected = first.samples;
    expected.insert(expected.end(), recording.begin(), recording.end());
    expected.insert(expected.end(), 22050 / 5, 0);
    expected.insert(expected.end(), second.samples.begin(), second.samples.end());
    EXPECT_EQ(Render("Eins, zwei.<play file=\"\\ton.wav\"></play><break time=\"200ms\"/>Drei.").samples, expected);
}

TEST_F(EngineTest, AWorkerThatDiesFailsTheSynthesisAndNoWorkerStays)
{
    SetWavWorkers(2);
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "Dies ist der Satz Nummer " + std::to_string(i + 1) + " eines langen Textes. ";
    TTS_CHANNEL channel = WavChannel("\\stirbt.wav");
    std::atomic<int32_t> result { -1 };
    std::thread writer([&] { result = TTS_SynthesizeString(api, channel, longText.c_str()); });
    // Workers come and go with their pieces: kill one that is still running.
    bool killed = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (int worker : RenderProcesses(2))
                killed = killed || ::kill(worker, SIGKILL) == 0;
            return killed || result != -1;
        },
        std::chrono::seconds(20)));
    writer.join();
    ASSERT_TRUE(killed);
    EXPECT_EQ(result.load(), TTS_ERR_OUTPUT);
    EXPECT_TRUE(WaitUntil([] { return RenderProcesses().empty(); }, std::chrono::seconds(5)));
    TTS_CloseChannel(api, &channel);

    // The next file is written again.
    EXPECT_GT(Render("Es geht weiter.").Seconds(), 0.5);
}

// What the output callback hears is what reaches the file, rendered by workers,
// synthesised here (a genfile's text) or played and paused; nothing else.
TEST_F(EngineTest, OutputCallbackHearsEverySampleWrittenAndNothingAfterItsRemoval)
{
    std::vector<int16_t> recording(2205, 1000);
    WriteWav(device.Host("\\ton.wav"), 22050, 1, recording);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Der Zug fuhr p\xFCnktlich ab. ";
    text += "<play file=\"\\ton.wav\"></play><break time=\"100ms\"/>"
            "<genfile file=\"\\teil.wav\">Ein Teil.</genfile>Das Ende.";
    SetWavWorkers(2);
    std::atomic<uint64_t> heard { 0 };
    const TTS_OutputCallback count
        = [](void *context, uint32_t samples) { *static_cast<std::atomic<uint64_t> *>(context) += samples; };
    TTS_CHANNEL channel = WavChannel("\\gehoert.wav");
    ASSERT_EQ(TTS_SetOutputCallback(api, channel, count, &heard), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
    const WavContent file = ReadWav(device.Host("\\gehoert.wav"));
    const WavContent part = ReadWav(device.Host("\\teil.wav"));
    ASSERT_TRUE(file.ok);
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(heard.load(), file.samples.size() + part.samples.size());

    ASSERT_EQ(TTS_SetOutputCallback(api, channel, nullptr, nullptr), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, "Noch ein Satz."), 0);
    EXPECT_EQ(heard.load(), file.samples.size() + part.samples.size());
    TTS_CloseChannel(api, &channel);
}

// Render workers that stop (SIGSTOP) fail the synthesis after their silence,
// here a minute scaled down to 0.6 s, and are ended with their rendering.
TEST_F(EngineTest, StoppedRenderWorkersFailTheSynthesisAndAreEnded)
{
    SetWavWorkers(2);
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "Dies ist der Satz Nummer " + std::to_string(i + 1) + " eines langen Textes. ";
    ASSERT_EQ(::setenv("NARREL_PERIOD_SCALE", "0.01", 1), 0);
    struct Unset
    {
        ~Unset() { ::unsetenv("NARREL_PERIOD_SCALE"); }
    } unset;
    TTS_CHANNEL channel = WavChannel("\\angehalten.wav");
    std::atomic<uint64_t> heard { 0 };
    ASSERT_EQ(
        TTS_SetOutputCallback(
            api, channel,
            [](void *context, uint32_t samples) { *static_cast<std::atomic<uint64_t> *>(context) += samples; }, &heard),
        0);
    std::atomic<int32_t> result { -1 };
    std::thread writer([&] { result = TTS_SynthesizeString(api, channel, longText.c_str()); });
    // Once audio flows, the rendering process and every worker are stopped.
    std::vector<int> stopped;
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (heard.load() == 0)
                return result != -1;
            for (int pid : RenderProcesses())
                if (std::find(stopped.begin(), stopped.end(), pid) == stopped.end() && ::kill(pid, SIGSTOP) == 0)
                    stopped.push_back(pid);
            return !stopped.empty();
        },
        std::chrono::seconds(20)));
    writer.join();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(result.load(), TTS_ERR_OUTPUT);
    EXPECT_TRUE(WaitUntil([] { return RenderProcesses().empty(); }, std::chrono::seconds(5)))
        << RenderProcesses().size() << " render processes left";
    for (int pid : RenderProcesses())
        ::kill(pid, SIGKILL);
    TTS_CloseChannel(api, &channel);

    EXPECT_GT(Render("Es geht weiter.").Seconds(), 0.5);
}

TEST_F(EngineTest, CutOffMarkupIsDropped)
{
    const double plain = Render("Hallo.").Seconds();
    // Unlike the foreign tags in SynthesiserMarkupIsSpokenAsWords, a cut-off play tag is not read
    // aloud; it adds no audible time.
    EXPECT_NEAR(Render("Hallo.<play file=\"\\My Documents\\Wo").Seconds(), plain, 0.01);
}

} // namespace

// The user's pronunciation dictionary of the voice's language, beside the voice
// folders: texts and phonemes replace what is written, in WAV files rendered by
// the workers as well.
TEST_F(EngineTest, PronunciationDictionaryChangesWhatIsSpoken)
{
    const double word = Render("Qx.").Seconds();
    const double zork = Render("Zork.").Seconds();
    const double longWord = Render("Donaudampfschifffahrtsgesellschaft.").Seconds();
    const double ownBrackets = Render("[[hal'o:]].").Seconds();
    device.WriteHostFile("\\Voices\\NarrelData\\Aussprache_de.txt",
        "# Testwoerter\r\nQx = dies ist ein viel laengerer Text an seiner Stelle\r\nz. B. = zum Beispiel sagt man hier "
        "sehr lang\r\nZork = "
        "[[d'o:naUdampfSIffa:rtsg@zElSaft]]\r\n"
        "regex: (a+)+$ = nie\r\n");
    EXPECT_GT(Render("Qx.").Seconds(), word + 1.0);
    // An entry that spans what looks like a sentence's end.
    EXPECT_GT(Render("z. B.").Seconds(), word + 1.0);
    ASSERT_GT(longWord, zork + 1.0);
    EXPECT_NEAR(Render("Zork.").Seconds(), longWord, 0.3) << "the phonemes say the long word";
    // The text's own brackets stay text, whatever the dictionary holds.
    EXPECT_NEAR(Render("[[hal'o:]].").Seconds(), ownBrackets, 0.05);
    // A pathological expression on a long word ends; the rest is spoken.
    EXPECT_GT(Render("Qx " + std::string(3000, 'a') + "!").Seconds(), word + 1.0);
}
