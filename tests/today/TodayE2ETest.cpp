// The README's run command on a fresh device folder. With the test command's
// display and recorded sound server: the Today strip comes up, the monitor and
// after ValWaitStart the service run, the sample document's ask dialog is
// answered yes as a person would and the document is heard; a tap on the strip
// opens the configuration program; reinstalling reloads the item. Without a
// display: the headless run converts the sample document into a WAV file.
#include "DeviceProcesses.h"
#include "E2E.h"
#include "Process.h"
#include "SettingsStore.h"
#include "TodayTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace todaytest;

namespace {

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class TodayEndToEnd : public ::testing::Test
{
protected:
    CTempDevice device;

    TodayEndToEnd()
    {
        setenv("NARREL_RUN_BUILD", std::getenv("NARREL_BUILD_DIR"), 1);
        setenv("NARREL_PERIOD_SCALE", "0.5", 1);
        // The run command's desktop entry goes here, not into the user's applications folder.
        setenv("XDG_DATA_HOME", (device.Root() / "xdg-data").c_str(), 1);
        // The user's earlier settings: reading on, asking first, a short start-up delay.
        SettingsRecord record {};
        record.ValSpeak = settings::DefaultValSpeak;
        settings::speak::readingOn.Set(record.ValSpeak, 1);
        settings::speak::readWithoutAsking.Set(record.ValSpeak, 0);
        record.ValUsedLang = settings::DefaultValUsedLang;
        record.ValWaitStart = 4;
        record.FontSize = 8;
        EXPECT_EQ(SaveSettings(record), 0);
    }
    ~TodayEndToEnd() override
    {
        StopDevicePrograms();
        unsetenv("NARREL_RUN_BUILD");
        unsetenv("NARREL_PERIOD_SCALE");
        unsetenv("XDG_DATA_HOME");
    }
    // The desktop entries of narrel-open in the applications folder.
    std::vector<fs::path> DesktopEntries() const
    {
        std::vector<fs::path> entries;
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(device.Root() / "xdg-data/applications", ec))
            if (entry.path().filename().string().starts_with("narrel-open-"))
                entries.push_back(entry.path());
        return entries;
    }
    int RunCommand(const std::vector<std::string> &args, std::string &output)
    {
        std::vector<std::string> all { (e2e::SourceDir() / "run.sh").string() };
        all.insert(all.end(), args.begin(), args.end());
        return e2e::Run("/bin/bash", all, &output);
    }
    std::string TodayLog() const
    {
        std::ifstream in(device.Root() / "today.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Every test here needs the display and the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

TEST_F(TodayEndToEnd, RunCommandBringsUpTheStripReadsTheSampleOpensTheConfigurationAndReloads)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    e2e::CRecorder recorder;
    std::string output;
    ASSERT_EQ(RunCommand({}, output), 0) << output;
    EXPECT_NE(output.find("Vorlesen"), std::string::npos) << output;
    EXPECT_NE(output.find("./run.sh stop"), std::string::npos) << output;
    EXPECT_EQ(output.find("headless"), std::string::npos) << output;

    unsigned long strip = 0;
    ASSERT_TRUE(e2e::WaitForWindow("^Heute$", 20s, &strip)) << TodayLog();
    ASSERT_EQ(e2e::RunningOnDevice(u"narrel-today").size(), 1u);
    const int host = e2e::RunningOnDevice(u"narrel-today").front();
    ASSERT_TRUE(e2e::WaitFor([] { return !e2e::RunningOnDevice(u"Narrel_Monitor.exe").empty(); }, 10s));
    const int monitor = e2e::RunningOnDevice(u"Narrel_Monitor.exe").front();
    // ValWaitStart 4 s at half the periods.
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::RunningOnDevice(u"Narrel_Service.exe").size() == 1; }, 15s))
        << TodayLog();

    unsigned long ask = 0;
    ASSERT_TRUE(e2e::WaitForWindow("^Vorlesen$", 40s, &ask)) << TodayLog();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(e2e::WindowGeometry(ask, x, y, w, h));
    e2e::ClickInWindow(ask, w * (75 + 25) / 132, h * (86 + 10) / 113); // JA
    ASSERT_TRUE(
        e2e::WaitFor([&] { return fs::exists(device.Host(std::string(kHome) + "KVPollingOut/WILLKOMMEN.TXT")); }, 60s))
        << TodayLog();
    const double heard = e2e::SoundSeconds(recorder.Stop());
    std::printf("sample document: %.2f s of speech heard\n", heard);
    EXPECT_GT(heard, 1.5);

    // A tap on the strip opens the configuration program.
    e2e::ClickInWindow(strip, 30, 10);
    EXPECT_TRUE(e2e::WaitFor([] { return !e2e::RunningOnDevice(u"Narrel_Config.exe").empty(); }, 20s));
    EXPECT_TRUE(e2e::WaitForWindow("^  Narrel$", 20s));

    // Reinstalling: the setup hooks stop the suite and ask the Today screen to
    // load its item again, which starts a new monitor.
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-install",
                  { "install", (fs::path(std::getenv("NARREL_BUILD_DIR")) / "package").string() }),
        0);
    ASSERT_TRUE(e2e::WaitFor([&] { return Count(TodayLog(), "shows the item") == 2; }, 20s)) << TodayLog();
    EXPECT_EQ(Count(TodayLog(), "loaded again"), 1u);
    EXPECT_TRUE(platform::ProcessAlive(host));
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            const auto monitors = e2e::RunningOnDevice(u"Narrel_Monitor.exe");
            return !monitors.empty() && std::find(monitors.begin(), monitors.end(), monitor) == monitors.end();
        },
        20s));
    EXPECT_TRUE(e2e::WaitForWindow("^Heute$", 20s));
    e2e::Screenshot(fs::path(std::getenv("NARREL_BUILD_DIR")) / "screenshots" / "today-e2e.png");

    ASSERT_EQ(RunCommand({ "stop" }, output), 0) << output;
    EXPECT_TRUE(e2e::WaitFor([] { return platform::ProcessSnapshot().empty(); }, 10s));
}

TEST_F(TodayEndToEnd, HeadlessRunConvertsTheSampleIntoAWavFile)
{
    const char *display = std::getenv("DISPLAY");
    const std::string previous = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    std::string output;
    const int rc = RunCommand({}, output);
    if (!previous.empty())
        setenv("DISPLAY", previous.c_str(), 1);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("Ran headless (no display)"), std::string::npos) << output;
    const std::string prefix = "Converted the sample document into ";
    const size_t at = output.find(prefix);
    ASSERT_NE(at, std::string::npos) << output;
    const fs::path wav = output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size());
    EXPECT_EQ(wav, device.Host(std::string(kHome) + "NarrelData/NARREL_BEISPIEL.WAV"));
    ASSERT_TRUE(fs::is_regular_file(wav));
    std::ifstream in(wav, std::ios::binary);
    char riff[4] = {};
    in.read(riff, 4);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
    EXPECT_GT(fs::file_size(wav), 44u + 22050u * 2u); // over a second of speech at 22.05 kHz
    // The file manager's "Open with" entry names this device and starts its narrel-open.
    const auto entries = DesktopEntries();
    ASSERT_EQ(entries.size(), 1u) << output;
    std::ifstream entryFile(entries[0]);
    std::stringstream entryText;
    entryText << entryFile.rdbuf();
    const std::string desktop = entryText.str();
    const fs::path open = device.Host(std::string(kHome) + "narrel-open");
    EXPECT_TRUE(fs::is_regular_file(open));
    for (const std::string &line :
        std::vector<std::string> { "Name=Read aloud with Narrel", "Name[de]=Mit Narrel vorlesen", "Name=Save as WAV",
            "Name[de]=Als WAV speichern", "X-Narrel-Device-Root=" + device.Root().string(),
            "Exec=env \"NARREL_DEVICE_ROOT=" + device.Root().string() + "\" \"" + open.string() + "\" --notify %F",
            "MimeType=text/plain;text/html;application/pdf;application/epub+zip;"
            "application/vnd.oasis.opendocument.text;"
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
            "image/png;image/jpeg;image/tiff;image/webp;" })
        EXPECT_NE(desktop.find(line + "\n"), std::string::npos) << line << "\n" << desktop;
    EXPECT_NE(desktop.find("\" --notify --convert %F\n"), std::string::npos) << desktop;

    // The suite went on running; stop ends every program of the device.
    EXPECT_FALSE(e2e::RunningOnDevice(u"Narrel_Service.exe").empty());
    ASSERT_EQ(RunCommand({ "stop" }, output), 0) << output;
    EXPECT_NE(output.find("Stopped narrel-today"), std::string::npos) << output;
    EXPECT_TRUE(e2e::WaitFor([] { return platform::ProcessSnapshot().empty(); }, 10s));

    // Removing the suite removes its desktop entry with it.
    ASSERT_EQ(RunCommand({ "remove" }, output), 0) << output;
    EXPECT_TRUE(DesktopEntries().empty()) << output;
    EXPECT_FALSE(fs::exists(open)) << output;
}

} // namespace
