// Reading the selection of another program, end to end: text selected in an
// xterm with the mouse (xdotool), the read-selection key pressed, and the
// service speaks it at once, in the language found in it (only the English
// voice is installed: read in German, it would stay silent), without archiving
// it; the key pressed again stops it. Nothing selected is said aloud. The only test that lets the service grab
// this key (set through the registry; the test environment switches it off).
#include "E2E.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

const char kRegKey[] = "SOFTWARE\\Korvex-GMBH\\Narrel";

TEST(ReadSelectionE2E, SelectedTextIsReadInItsLanguageAndTheKeyAgainStopsIt)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    settings::speak::dialogLanguage.Set(r.ValSpeak, 1); // English dialogs: the one voice says "Nothing selected"
    e2e::CServiceDevice device({ "ENG_W" }, r);
    ASSERT_TRUE(device.Ready());
    ASSERT_EQ(
        e2e::Run(e2e::BinDir() / "narrel-reg", { "set", kRegKey, "ReadSelectionKey", "sz", "Ctrl+Alt+Shift+R" }), 0);
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg", { "set", kRegKey, "DetectLanguage", "dword", "1" }), 0);
    // The key starts the command from the home folder, as in the installed suite.
    fs::copy_file(e2e::BinDir() / "narrel-read-selection", device.Host("narrel-read-selection"));
    ASSERT_TRUE(device.StartService(0.25));

    // One long line in a terminal, selected with a triple click as a person would.
    std::string line;
    for (int i = 0; i < 12; ++i)
        line += "The weather is fine today, and the children are playing in the garden behind the house. ";
    const fs::path script = device.Host("show.sh");
    {
        FILE *f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "printf '%%s\\n' '%s'\nexec sleep 600\n", line.c_str());
        std::fclose(f);
    }
    e2e::CProgram terminal("/usr/bin/xterm",
        { "-title", "narrel-selection-source", "-geometry", "100x20+0+0", "-e", "/bin/sh", script.string() });
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow("narrel-selection-source", 20s, &window));
    e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(window) });
    e2e::Run("/usr/bin/xdotool", { "mousemove", "--window", std::to_string(window), "40", "8" });
    e2e::Run("/usr/bin/xdotool", { "click", "--repeat", "3", "--delay", "80", "1" });

    e2e::CRecorder recorder;
    const auto pressed = std::chrono::steady_clock::now();
    e2e::Run("/usr/bin/xdotool", { "key", "--clearmodifiers", "ctrl+alt+shift+r" });
    ASSERT_TRUE(recorder.WaitForSound(1.0, 30s)) << "the selection is read aloud with the English voice";
    std::printf("key to speech: %.2f s (including the start of the engine)\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count());

    // Pressed again while it is read: silence, and no archive copy.
    e2e::Run("/usr/bin/xdotool", { "key", "--clearmodifiers", "ctrl+alt+shift+r" });
    EXPECT_TRUE(recorder.WaitForSilence(2.5, 15s)) << "the key stops the reading";
    const auto samples = recorder.Stop();
    EXPECT_GT(e2e::SoundSeconds(samples), 0.8);
    EXPECT_LT(e2e::SoundSeconds(samples), 25.0) << "stopped well before its end";
    EXPECT_TRUE(e2e::WaitFor([&] { return !device.InInput("$~$ReadAloud.TXT"); }, 10s));
    EXPECT_FALSE(device.Archived("$~$READALOUD.TXT"));
    EXPECT_FALSE(device.Archived("$~$ReadAloud.TXT"));
    terminal.Stop();

    // Nothing on the clipboard: said aloud, not silence.
    e2e::CRecorder nothing;
    std::string output;
    EXPECT_EQ(e2e::Run(device.Host("narrel-read-selection"), { "--clipboard" }, &output), 1);
    EXPECT_NE(output.find("nothing selected"), std::string::npos) << output;
    EXPECT_GT(e2e::SoundSeconds(nothing.Stop()), 0.3) << "\"Nothing selected\" is spoken";
}

} // namespace
