// The built configuration program in a provisioned device of its own, under
// the test command's display, used as a person would (xdotool): the speed typed
// on the "Speak" page reaches the registry when the program is closed with OK,
// and not when it is closed without OK (Escape).
//
// Where to click is taken from the same main dialog built offscreen in this
// process at the same dialog scale, so the test follows the templates.
#include "ConfigPage.h"
#include "E2E.h"
#include "MainDialog.h"
#include "PageTabCtrl.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kConfigWindow[] = "^  Narrel$";
constexpr char16_t kDataRoot[] = u"\\Korvex-GMBH\\Quillon\\";
constexpr uint32_t kStoredSpeedHalf = 50; // speed 100

// Points to click, in the main dialog's client coordinates.
struct Layout
{
    QPoint speed;
    QPoint ok;
};

Layout MeasureLayout(SettingsRecord record)
{
    config::InitResources();
    CLanguageTexts texts;
    CMainDialog dialog(record, texts);
    EXPECT_TRUE(dialog.Create());
    CPageTabCtrl *tabs = dialog.TabCtrl();
    Layout layout;
    tabs->setCurrentIndex(5);
    QWidget *speed = tabs->CurrentPage()->Item<QLineEdit>(1007);
    EXPECT_TRUE(speed);
    if (speed)
        layout.speed = speed->mapTo(&dialog, speed->rect().center());
    layout.ok = dialog.OkButton()->mapTo(&dialog, dialog.OkButton()->rect().center());
    return layout;
}

void Click(unsigned long window, QPoint point)
{
    e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(window) });
    e2e::ClickInWindow(window, point.x(), point.y());
    std::this_thread::sleep_for(300ms);
}

uint32_t StoredSpeedHalf()
{
    SettingsRecord stored {};
    EXPECT_EQ(LoadSettings(stored), 0);
    return settings::speak::speedHalf.Get(stored.ValSpeak);
}

// Every test here needs the display of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay);

class ConfigEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-provision", {}), 0);
        m_record.ValSpeak = settings::DefaultValSpeak;
        settings::speak::speedHalf.Set(m_record.ValSpeak, kStoredSpeedHalf);
        m_record.ValUsedLang = settings::DefaultValUsedLang;
        m_record.ValWaitStart = settings::DefaultValWaitStart;
        m_record.FontSize = 10;
        std::copy(std::begin(kDataRoot), std::end(kDataRoot), m_record.StrLangPath);
        ASSERT_EQ(SaveSettings(m_record), 0);
        ASSERT_EQ(SaveDataRoot(m_record), 0);

        setenv("NARREL_DIALOG_SCALE", "2", 1);
        m_layout = MeasureLayout(m_record);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    // Starts the program, types the speed into the "Speak" page as a person
    // would (a tap into the edit, select all, the digits) and closes the
    // program with closeKeys, or with a tap on OK when closeKeys is empty.
    // Returns the program's exit code.
    int ChangeSpeed(const std::string &digits, const std::string &closeKeys)
    {
        e2e::CProgram program(e2e::BinDir() / "Narrel_Config");
        unsigned long window = 0;
        EXPECT_TRUE(e2e::WaitForWindow(kConfigWindow, 20s, &window)) << "no window of the program";
        if (!window)
            return -1;
        std::this_thread::sleep_for(500ms);
        // The "Speak" tab is the second from the end; the row may scroll on a
        // desktop, so the page is reached by the keyboard, as a person could.
        e2e::KeyInWindow(window, "ctrl+Prior");
        e2e::KeyInWindow(window, "ctrl+Prior");
        std::this_thread::sleep_for(300ms);
        Click(window, m_layout.speed);
        e2e::KeyInWindow(window, "ctrl+a");
        e2e::TypeInWindow(window, digits);
        std::this_thread::sleep_for(300ms);
        if (closeKeys.empty())
            Click(window, m_layout.ok);
        else
            e2e::KeyInWindow(window, closeKeys);
        const int code = program.Wait(15s);
        EXPECT_NE(code, -1) << "the program did not end";
        return code;
    }

    CTempDevice m_device;
    SettingsRecord m_record {};
    Layout m_layout;
};

TEST_F(ConfigEndToEnd, SpeedTypedOnTheSpeakPageIsStoredOnOkOnly)
{
    EXPECT_EQ(ChangeSpeed("240", ""), 0);
    EXPECT_EQ(StoredSpeedHalf(), 120u) << "OK stores the speed typed";

    EXPECT_EQ(ChangeSpeed("300", "Escape"), 0);
    EXPECT_EQ(StoredSpeedHalf(), 120u) << "closing without OK keeps the stored speed";

    SettingsRecord state {};
    ASSERT_EQ(LoadReadState(state), 0);
    EXPECT_EQ(state.ValRdState, 0u) << "the program leaves ValRdState 0";
}

} // namespace

TEST(ConfigWithoutDisplay, EndsWithAClearMessageAndAFailureStatus)
{
    // Also with NARREL_HEADLESS=1: every page is a window, and the toolkit would abort.
    CTempDevice device;
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string platformName = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    setenv("NARREL_HEADLESS", "1", 1);
    std::string output;
    const int code = e2e::Run("/bin/sh", { "-c", (e2e::BinDir() / "Narrel_Config").string() + " 2>&1" }, &output);
    unsetenv("NARREL_HEADLESS");
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    if (!platformName.empty())
        setenv("QT_QPA_PLATFORM", platformName.c_str(), 1);
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("no display"), std::string::npos) << output;
}
