// The text input page with the built service, in a provisioned device root of
// its own, under the test command's X display and private sound server: a
// sentence typed into the page as a person types it is spoken, and the store
// button leaves the TXT file and, through the service, the WAV file (or, with
// MP3 chosen, the MP3 file) of the same name in "\My Documents\99_Narrel".
#include "Clipboard.h"
#include "E2E.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char Home[] = "Korvex-GMBH/Quillon/";

std::string Pending()
{
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block) || !block)
        return {};
    return std::string(block->c_str());
}

std::vector<fs::path> Stored(const CTempDevice &device, const std::string &extension)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(device.Host("My Documents/99_Narrel"), ec))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    return files;
}

// A provisioned device with the voices and the installer's settings.
void Install(const CTempDevice &device)
{
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-provision", {}), 0);
    // The voices as the setup hooks place them.
    for (const char *voice : { "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W" }) {
        fs::create_directories(device.Host(std::string(Home) + voice));
        fs::copy_file(e2e::SourceDir() / "resources/voices" / (std::string(voice) + ".vdf"),
            device.Host(std::string(Home) + voice + "/voice.vdf"));
    }
    SettingsRecord r;
    r.ValSpeak = 0x0A323232;
    r.ValUsedLang = 1;
    r.ValWaitStart = 50;
    r.FontSize = 10;
    ASSERT_EQ(SaveSettings(r), 0);
    const std::u16string root = u"\\Korvex-GMBH\\Quillon\\";
    std::copy(root.begin(), root.end(), r.StrLangPath);
    ASSERT_EQ(SaveDataRoot(r), 0);
}

bool ReadStateIs(uint32_t value)
{
    SettingsRecord state;
    return LoadReadState(state) == 0 && state.ValRdState == value;
}

// Every test here needs the display and the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

TEST(TextInputE2E, TypedSentenceIsSpokenAndStoreMakesTheTextAndWavFiles)
{
    CTempDevice device;
    Install(device);
    setenv("NARREL_PERIOD_SCALE", "0.25", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    e2e::CProgram service(e2e::BinDir() / "Narrel_Service");
    // The service's start-up notice goes first, so the page's test phrase finds a reader.
    ASSERT_TRUE(e2e::WaitForStartupNotice(30s)) << "the service's start-up notice did not show and go";
    ASSERT_TRUE(service.Running());

    e2e::CProgram config(e2e::BinDir() / "Narrel_Config");
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow("Narrel", 20s, &window));
    SettingsRecord state;
    ASSERT_TRUE(e2e::WaitFor([&] { return LoadReadState(state) == 0 && state.ValRdState == 1; }, 10s));
    // The test phrase of the opening page is taken and spoken.
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 30s)) << Pending();
    {
        // The phrase is over before the typed sentence is listened for.
        e2e::CRecorder phrase;
        EXPECT_TRUE(phrase.WaitForSilence(1.0, 20s));
    }

    e2e::CRecorder recorder;
    e2e::TypeInWindow(window, "Hallo Welt.");
    ASSERT_TRUE(e2e::WaitFor([&] { return device.ReadHostFile("read.txt") == "Hallo Welt."; }, 10s))
        << "the page did not hand the sentence over: " << device.ReadHostFile("read.txt");
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 20s)) << "the service did not take the text";
    EXPECT_TRUE(recorder.WaitForSound(0.3, 20s));
    EXPECT_TRUE(recorder.WaitForSilence(0.5, 20s)) << "the sentence is spoken to its end";
    const std::vector<int16_t> samples = recorder.Stop();
    const double sound = e2e::SoundSeconds(samples);
    std::printf("\"Hallo Welt.\": %.2f s of sound in %.2f s recorded\n", sound,
        static_cast<double>(samples.size()) / e2e::CRecorder::Rate);
    EXPECT_GT(sound, 0.3);

    // From the edit, Tab goes to Del, the menu label, Repeat and (Read being
    // disabled in sentence mode) Store.
    for (const char *key : { "Tab", "Tab", "Tab", "Tab", "space" })
        e2e::KeyInWindow(window, key);
    ASSERT_TRUE(e2e::WaitFor([&] { return !Stored(device, ".TXT").empty(); }, 10s)) << "no stored text";
    const fs::path txt = Stored(device, ".TXT").front();
    EXPECT_EQ(txt.filename().string().substr(0, 12), "Hallo_Welt__");
    std::ifstream in(txt, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Hallo Welt.");
    fs::path wav = txt;
    wav.replace_extension(".WAV");
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(wav); }, 60s)) << wav;
    EXPECT_GT(fs::file_size(wav), 44u + 2205u) << "more than a header and 50 ms";

    // With MP3 chosen on the General page, Store (the focus is still on it)
    // leaves an MP3 file, which the engine writes as the text is rendered.
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
        const uint32_t mp3 = 1;
        platform::RegSetValueEx(key, u"ValWavFormat", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&mp3), 4);
        platform::RegCloseKey(key);
    }
    e2e::KeyInWindow(window, "space");
    ASSERT_TRUE(e2e::WaitFor([&] { return !Stored(device, ".MP3").empty(); }, 90s)) << "no MP3 file";
    const fs::path mp3 = Stored(device, ".MP3").front();
    EXPECT_TRUE(fs::exists(fs::path(mp3).replace_extension(".TXT"))) << "the stored text stays: " << mp3;
    SF_INFO info {};
    SNDFILE *file = sf_open(mp3.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << mp3 << ": " << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG) << std::hex << info.format;
    const double seconds = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
    std::printf("%s: %.2f s\n", mp3.filename().c_str(), seconds);
    EXPECT_GT(seconds, 0.4) << "\"Hallo Welt.\" is in it";
    EXPECT_LT(seconds, 5.0);

    // Back in the field, Enter ends the line and hands the words over with the
    // device's CR LF; the program stays open and the text in place.
    for (const char *key : { "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab" })
        e2e::KeyInWindow(window, key);
    e2e::TypeInWindow(window, " Noch eins");
    e2e::KeyInWindow(window, "Return");
    EXPECT_TRUE(
        e2e::WaitFor([&] { return device.ReadHostFile("read.txt").find("Noch eins\r\n") != std::string::npos; }, 10s))
        << device.ReadHostFile("read.txt");
    // The program still takes what is typed after the Enter.
    e2e::TypeInWindow(window, "Ende.");
    EXPECT_TRUE(e2e::WaitFor([&] { return device.ReadHostFile("read.txt").find("Ende.") != std::string::npos; }, 10s))
        << "Enter in the field ended the program: " << device.ReadHostFile("read.txt");
    EXPECT_TRUE(config.Running()) << "Enter in the field ended the program";
    EXPECT_NE(e2e::FindWindow("Narrel"), 0u);
}

// The monitor replaces a service that stopped beating while the page is shown:
// the new service clears ValRdState as it starts, the page sets it again, and
// a sentence typed afterwards is heard.
TEST(TextInputE2E, TypedSentenceIsSpokenByAServiceThatReplacedTheOneBefore)
{
    CTempDevice device;
    Install(device);
    if (HasFatalFailure())
        return;
    setenv("NARREL_PERIOD_SCALE", "0.25", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    // The configuration program first, with the input page: no service yet.
    e2e::CProgram config(e2e::BinDir() / "Narrel_Config");
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow("Narrel", 20s, &window));
    ASSERT_TRUE(e2e::WaitFor([] { return ReadStateIs(1); }, 10s));

    // The first service takes the page's test phrase; then it is killed.
    {
        e2e::CProgram first(e2e::BinDir() / "Narrel_Service");
        ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 30s)) << Pending();
        ASSERT_TRUE(first.Stop(SIGKILL));
    }
    {
        e2e::CRecorder phrase;
        EXPECT_TRUE(phrase.WaitForSilence(1.0, 20s));
    }

    // The next service empties the channel once when its reader starts, after
    // it has cleared ValRdState: a marker left there shows when that is done.
    ASSERT_TRUE(platform::ClipboardPut("marker"));
    e2e::CProgram second(e2e::BinDir() / "Narrel_Service");
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 30s)) << "the second service did not start";
    ASSERT_TRUE(e2e::WaitFor([] { return ReadStateIs(1); }, 10s)) << "the page did not set ValRdState again";

    e2e::CRecorder recorder;
    e2e::TypeInWindow(window, "Guten Tag.");
    ASSERT_TRUE(e2e::WaitFor([&] { return device.ReadHostFile("read.txt") == "Guten Tag."; }, 10s))
        << "the page did not hand the sentence over: " << device.ReadHostFile("read.txt");
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 20s)) << "the service did not take the text";
    EXPECT_TRUE(recorder.WaitForSound(0.3, 20s)) << "the typed sentence was not heard";
    EXPECT_TRUE(second.Running());
}

} // namespace

namespace {

// "Correct word" with the keyboard alone: after a word is heard, the menu's
// last command opens the pronunciation dialog with it; what is typed there
// and saved with Enter makes the word heard as the longer text at once.
TEST(TextInputE2E, CorrectWordWithTheKeyboardChangesHowTheWordIsHeard)
{
    CTempDevice device;
    Install(device);
    setenv("NARREL_PERIOD_SCALE", "0.25", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    e2e::CProgram service(e2e::BinDir() / "Narrel_Service");
    ASSERT_TRUE(e2e::WaitForStartupNotice(30s)) << "the service's start-up notice did not show and go";
    e2e::CProgram config(e2e::BinDir() / "Narrel_Config");
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow("Narrel", 20s, &window));
    ASSERT_TRUE(e2e::WaitFor([] { return ReadStateIs(1); }, 10s));
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 30s)) << Pending();
    {
        e2e::CRecorder phrase;
        EXPECT_TRUE(phrase.WaitForSilence(1.0, 20s));
    }
    auto heard = [&](const char *text) {
        e2e::CRecorder recorder;
        e2e::TypeInWindow(window, text);
        EXPECT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 20s)) << "the service did not take the text";
        EXPECT_TRUE(recorder.WaitForSound(0.2, 20s));
        EXPECT_TRUE(recorder.WaitForSilence(0.5, 20s));
        return e2e::SoundSeconds(recorder.Stop());
    };
    const double plain = heard("Qx.");

    // From the edit, Tab goes to Del and the menu label; Space opens the menu,
    // which takes the keyboard, and Up in it reaches its last command. Keys
    // that came before the menu showed are harmless, so they are sent again
    // until the dialog is there.
    for (const char *key : { "Tab", "Tab", "space" })
        e2e::KeyInWindow(window, key);
    unsigned long dialog = 0;
    for (int i = 0; i < 5 && !e2e::WaitForWindow("^Aussprache$", 3s, &dialog); ++i)
        e2e::Run("/usr/bin/xdotool", { "key", "--clearmodifiers", "Up", "Return" });
    ASSERT_NE(dialog, 0u) << "Correct word did not open the pronunciation dialog";
    e2e::TypeInWindow(dialog, "dies ist ein viel laengerer Text an seiner Stelle");
    e2e::KeyInWindow(dialog, "Return");
    const fs::path file = device.Host(std::string(Home) + "NarrelData/Aussprache_de.txt");
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            std::ifstream in(file);
            return std::string(std::istreambuf_iterator<char>(in), {}).find("Qx = dies ist") != std::string::npos;
        },
        10s))
        << "the entry was not saved";
    e2e::KeyInWindow(dialog, "Escape");
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::FindWindow("^Aussprache$") == 0; }, 10s));

    const double corrected = heard(" Qx.");
    std::printf("\"Qx.\": %.2f s before, %.2f s after the correction\n", plain, corrected);
    EXPECT_GT(corrected, plain + 1.0);
}

} // namespace
