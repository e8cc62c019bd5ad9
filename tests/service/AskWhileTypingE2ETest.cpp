// A document arrives while the user types into the text input page: the built
// service's ask dialog appears without taking the keyboard, so every typed
// character reaches the page and a typed Enter does not start a reading; the
// dialog is still there to be answered. Under the test command's display and
// sound server, in both dialog languages.
#include "Clipboard.h"
#include "E2E.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

std::string Pending()
{
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block) || !block)
        return {};
    return std::string(block->c_str());
}

std::string ActiveWindow()
{
    std::string out;
    e2e::Run("/usr/bin/xdotool", { "getactivewindow" }, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

struct Case
{
    const char *language;
    uint32_t dialogLanguage;
    const char *askTitle;
    const char *typed;
};

const Case kCases[] = {
    { "German", 0, "^Vorlesen$", "Ich schreibe gerade einen langen Satz an meine Schwester Anna" },
    { "English", 1, "^Reading aloud$", "I am typing a long sentence to my sister while a letter comes" },
};

class AskWhileTypingE2E : public testing::TestWithParam<Case>
{
};

TEST_P(AskWhileTypingE2E, TypedKeysStayInThePageAndEnterStartsNoReading)
{
    const Case &c = GetParam();
    SettingsRecord settings;
    settings.ValSpeak = 0x0A323232;
    settings.ValWaitStart = 50;
    settings.FontSize = 10;
    e2e::CServiceDevice device({ "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W" }, settings);
    ASSERT_TRUE(device.Ready());
    {
        SettingsRecord r;
        ASSERT_EQ(LoadSettings(r), 0);
        settings::speak::readWithoutAsking.Set(r.ValSpeak, 0);
        settings::speak::dialogLanguage.Set(r.ValSpeak, c.dialogLanguage);
        ASSERT_EQ(SaveSettings(r), 0);
    }
    ASSERT_TRUE(device.StartService(0.25));
    ASSERT_TRUE(e2e::WaitForStartupNotice(30s)) << "the service's start-up notice did not show and go";

    // The configuration program opens on the text input page; its test phrase goes first.
    e2e::CProgram config(e2e::BinDir() / "Narrel_Config");
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow("^ *Narrel *$", 20s, &window));
    ASSERT_TRUE(e2e::WaitFor(
        [] {
            SettingsRecord state;
            return LoadReadState(state) == 0 && state.ValRdState == 1;
        },
        10s));
    ASSERT_TRUE(e2e::WaitFor([] { return Pending().empty(); }, 30s)) << Pending();

    // Typing at eight keys a second, a line without its end; the document arrives meanwhile.
    const std::string typed = c.typed;
    e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(window) });
    const std::string configWindow = ActiveWindow();
    e2e::CProgram typist("/usr/bin/xdotool", { "type", "--delay", "125", typed });
    device.Drop("brief.txt", "Dieser Brief wurde nicht zum Vorlesen freigegeben.");
    unsigned long ask = 0;
    ASSERT_TRUE(e2e::WaitForWindow(c.askTitle, 30s, &ask)) << "the ask dialog did not come";
    EXPECT_TRUE(typist.Running()) << "the dialog came only after the typing; the text is too short for the test";
    ASSERT_GE(typist.Wait(30s), 0);

    // The keyboard still with the page; the Enter that ends the line goes
    // there too and hands over every typed character.
    EXPECT_EQ(ActiveWindow(), configWindow) << "the ask dialog took the focus";
    e2e::Run("/usr/bin/xdotool", { "key", "Return" });
    EXPECT_TRUE(e2e::WaitFor([&] { return device.Device().ReadHostFile("read.txt") == typed + "\r\n"; }, 10s))
        << "typed:    " << typed << "\nreceived: " << device.Device().ReadHostFile("read.txt");
    EXPECT_TRUE(device.InInput("brief.txt")) << "a reading started that the user did not ask for";
    EXPECT_FALSE(device.Archived("BRIEF.TXT"));
    EXPECT_NE(e2e::FindWindow(c.askTitle), 0u) << "the dialog was answered";
    EXPECT_TRUE(config.Running());

    const auto shots = e2e::BinDir().parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    e2e::Screenshot(shots / (std::string("ask_over_text_input_") + c.language + ".png"));

    // Brought forward and answered NEIN / NO by a click, it archives the document unread.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(e2e::WindowGeometry(ask, x, y, width, height));
    e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(ask) });
    e2e::ClickInWindow(ask, width * (7 + 25) / 132, height * (86 + 10) / 113);
    EXPECT_TRUE(e2e::WaitFor([&] { return device.Archived("BRIEF.TXT"); }, 30s));
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, AskWhileTypingE2E, testing::ValuesIn(kCases), [](const auto &info) { return info.param.language; });

} // namespace
