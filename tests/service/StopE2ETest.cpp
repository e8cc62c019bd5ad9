// Stopping a reading without a tap, end to end: the stop command, the
// desktop-wide stop key and Space on the Cancel window brought forward each
// silence the speech within 2 s, and the next document is read again. The
// only test that lets the service grab its stop key (set through the
// registry, since the test environment switches it off).
#include "E2E.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char Home[] = "Korvex-GMBH/Quillon/";

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

class StopE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        device = new CTempDevice;
        ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-provision", {}), 0);
        for (const char *folder : { "KVPollingIn", "KVPollingOut", "NarrelData", "GER_W" })
            fs::create_directories(device->Host(std::string(Home) + folder));
        fs::copy_file(
            e2e::SourceDir() / "resources/voices/GER_W.vdf", device->Host(std::string(Home) + "GER_W/voice.vdf"));
        SettingsRecord r;
        r.ValSpeak = 0x0A323232;
        settings::speak::readWithoutAsking.Set(r.ValSpeak, 1);
        r.ValUsedLang = 1;
        ASSERT_EQ(SaveSettings(r), 0);
        std::u16string root = u"\\Korvex-GMBH\\Quillon\\";
        std::copy(root.begin(), root.end(), r.StrLangPath);
        ASSERT_EQ(SaveDataRoot(r), 0);
        ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg",
                      { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "StopKey", "sz", "Ctrl+Alt+Shift+S" }),
            0);

        setenv("NARREL_PERIOD_SCALE", "0.25", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        service = new e2e::CProgram(e2e::BinDir() / "Narrel_Service");
        ASSERT_TRUE(e2e::WaitForWindow("^$|Narrel|Quillon", 20s));
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
        delete device;
        device = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(service->Running()) << "the service ended"; }

    static void Drop(const std::string &name, const std::string &text)
    {
        fs::path aside = device->Host(std::string(Home) + name + ".part");
        std::ofstream(aside, std::ios::binary) << text;
        fs::rename(aside, device->Host(std::string(Home) + "KVPollingIn/" + name));
    }
    static bool Archived(const std::string &name)
    {
        return fs::exists(device->Host(std::string(Home) + "KVPollingOut/" + name));
    }
    static unsigned long CancelWindow()
    {
        unsigned long cancel = 0;
        int x = 0, y = 0, w = 0, h = 0;
        bool shown = e2e::WaitFor(
            [&] {
                std::string out;
                e2e::Run("/usr/bin/xdotool", { "search", "--onlyvisible", "--classname", "Narrel_Service" }, &out);
                cancel = std::strtoul(out.c_str(), nullptr, 10);
                return cancel != 0 && e2e::WindowGeometry(cancel, x, y, w, h) && w > 50;
            },
            10s);
        return shown ? cancel : 0;
    }

    static CTempDevice *device;
    static e2e::CProgram *service;
};

CTempDevice *StopE2E::device = nullptr;
e2e::CProgram *StopE2E::service = nullptr;

TEST_F(StopE2E, CommandKeyAndSpaceSilenceTheReadingWithinTwoSeconds)
{
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Heute scheint die Sonne über dem kleinen Garten, und die Vögel singen laut. ";
    const struct
    {
        const char *way;
        std::function<void(unsigned long cancel)> stop;
    } ways[] = {
        { "stop command", [](unsigned long) { EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0); } },
        { "stop key",
            [](unsigned long) {
                e2e::Run("/usr/bin/xdotool", { "key", "--clearmodifiers", "ctrl+alt+shift+s" });
            } },
        { "Space on Cancel",
            [](unsigned long cancel) {
                // Brought forward as a person would with window switching; the real key, not a sent event.
                e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(cancel) });
                e2e::Run("/usr/bin/xdotool", { "key", "space" });
            } },
    };
    int n = 0;
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        const std::string name = "lang" + std::to_string(++n) + ".txt";
        e2e::CRecorder recorder;
        Drop(name, longText);
        const unsigned long cancel = CancelWindow();
        ASSERT_NE(cancel, 0u);
        ASSERT_TRUE(recorder.WaitForSound(1.0, 30s)) << "speaking (the first job also starts the engine)";
        const double stopped = recorder.Elapsed();
        w.stop(cancel);
        ASSERT_TRUE(e2e::WaitFor([&] { return Archived("LANG" + std::to_string(n) + ".TXT"); }, 20s));
        EXPECT_TRUE(recorder.WaitForSilence(2.5, 15s));
        const double wallEnd = recorder.Elapsed();
        const auto samples = recorder.Stop();
        const double end = samples.size() / double(e2e::CRecorder::Rate);
        // The recording starts a little after the clock: the stop on the recording's time line.
        const double stopAt = stopped - std::max(0.0, wallEnd - end);
        const double last = e2e::LastSoundBefore(samples, end);
        std::printf("%s: stopped %.2f s into the recording, last sound at %.2f s, %.2f s of sound\n", w.way, stopAt,
            last, e2e::SoundSeconds(samples));
        EXPECT_GT(e2e::SoundSeconds(samples), 0.5) << "it was speaking";
        EXPECT_GT(last, stopAt - 1.0) << "it was speaking until the stop";
        EXPECT_LT(last, stopAt + 2.0) << "silent within 2 s";
        EXPECT_EQ(CancelWindow(), 0u) << "the Cancel window is hidden";
    }

    // Nothing to stop: the command reaches the service and changes nothing.
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0);
    e2e::CRecorder next;
    Drop("danach.txt", "Und nun der nächste Text.");
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("DANACH.TXT"); }, 60s));
    EXPECT_GT(e2e::SoundSeconds(next.Stop()), 0.8);
}

} // namespace
