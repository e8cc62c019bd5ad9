// Stopping a reading without a tap, end to end: the stop command, the
// desktop-wide stop key and Space on the Cancel window brought forward each
// silence the speech within 2 s, and the next document is read again. The
// only test that lets the service grab its stop key (set through the
// registry, since the test environment switches it off).
#include "E2E.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

class StopE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SettingsRecord r;
        r.ValSpeak = settings::DefaultValSpeak;
        device = new e2e::CServiceDevice({ "GER_W" }, r);
        ASSERT_TRUE(device->Ready());
        ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg",
                      { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "StopKey", "sz", "Ctrl+Alt+Shift+S" }),
            0);
        ASSERT_TRUE(device->StartService(0.25));
    }
    static void TearDownTestSuite()
    {
        delete device;
        device = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(device && device->ServiceRunning()) << "the service ended"; }

    static void Drop(const std::string &name, const std::string &text) { device->Drop(name, text); }
    static bool Archived(const std::string &name) { return device->Archived(name); }
    static unsigned long CancelWindow() { return e2e::CServiceDevice::CancelWindow(); }

    static e2e::CServiceDevice *device;
};

e2e::CServiceDevice *StopE2E::device = nullptr;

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

    // Nothing to stop: the command reaches the service, changes nothing and says so.
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 1);
    e2e::CRecorder next;
    Drop("danach.txt", "Und nun der nächste Text.");
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("DANACH.TXT"); }, 60s));
    EXPECT_GT(e2e::SoundSeconds(next.Stop()), 0.8);
}

} // namespace
