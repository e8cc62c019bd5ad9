// The Today item library as the Today screen drives it: loaded by name, its
// entry called with a parent window that answers the watermark request, and
// the screen's window messages sent to the item window. Offscreen, on a
// temporary device with stand-ins for the monitor and the configuration
// program.
#include "NamedEvent.h"
#include "Process.h"
#include "SettingsStore.h"
#include "TodayContract.h"
#include "TodayTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace todaytest;
using namespace today;

namespace {

const QColor kWatermark(0xFF, 0x00, 0xFF);

// The screen's side of the contract: paints its background on request.
class CTestScreen : public QWidget
{
public:
    int watermarks = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == WindowMessageEventType) {
            auto *message = static_cast<CWindowMessageEvent *>(event);
            if (message->message == TODAYM_DRAWWATERMARK) {
                auto *info = reinterpret_cast<TODAYDRAWWATERMARKINFO *>(message->wParam);
                info->hdc->fillRect(info->rc, kWatermark);
                ++watermarks;
                message->result = 1;
            }
            return true;
        }
        return QWidget::event(event);
    }
};

class TodayItemTest : public ::testing::Test
{
protected:
    CTempDevice device;
    CTestScreen screen;
    TODAYLISTITEM item;
    void *library = nullptr;
    QWidget *window = nullptr;
    std::unique_ptr<CNamedEvent> shellReady;

    void SetUp() override
    {
        // The strip's sizes at the device's scale (16-pixel icons in 240 x 30).
        setenv("NARREL_DIALOG_SCALE", "1", 1);
        InstallStandIn(device, "Narrel_Monitor");
        InstallStandIn(device, "Narrel_Config");
    }
    ~TodayItemTest() override { StopDevicePrograms(); }
    void TearDown() override
    {
        unsetenv("NARREL_DIALOG_SCALE");
        delete window;
        StopDevicePrograms();
        if (library) {
            dlclose(library);
            // Unloaded, so the next test's load is a fresh attach.
            EXPECT_EQ(dlopen(NARREL_TODAY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
        }
    }
    // Loads the library and initialises the item.
    void Initialise()
    {
        Load();
        auto entry = reinterpret_cast<InitializeCustomItemFunction>(dlsym(library, InitializeCustomItemName));
        ASSERT_NE(entry, nullptr);
        window = entry(&item, &screen);
        ASSERT_NE(window, nullptr);
    }
    void Load()
    {
        library = dlopen(NARREL_TODAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void SetShellReady() { shellReady = std::make_unique<CNamedEvent>(ShellReadyEventName); }
    intptr_t Send(uint32_t message, uintptr_t wParam = 0)
    {
        CWindowMessageEvent event(message, wParam, 0);
        QCoreApplication::sendEvent(window, &event);
        return event.result;
    }
    intptr_t Query() { return Send(WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<uintptr_t>(&item)); }
    // The query with the message boxes it shows (headless: their text on standard error).
    intptr_t Query(std::string &messages)
    {
        testing::internal::CaptureStderr();
        const intptr_t answer = Query();
        messages = testing::internal::GetCapturedStderr();
        return answer;
    }
    QImage Paint()
    {
        window->resize(240, item.cyp > 0 ? item.cyp : 30);
        return window->grab().toImage();
    }
    void KillMonitor()
    {
        const std::vector<int> starts = Starts(device, "Narrel_Monitor", 1);
        ASSERT_FALSE(starts.empty());
        const int pid = starts.back();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 200 && platform::ProcessAlive(pid); ++i)
            ::usleep(10000);
        ASSERT_FALSE(platform::ProcessAlive(pid));
    }
};

constexpr char kMonitorMessage[] = "Fehler: Narrel-Monitor konnte nicht gestartet werden.";
constexpr char kConfigMessage[] = "Fehler: Narrel-Konfiguration konnte nicht gestartet werden.";

TEST_F(TodayItemTest, InitialisingStartsTheMonitorAndTheFirstQuerySetsTheHeight)
{
    SaveReadingOn(true);
    Initialise();
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Narrel Service"));
    EXPECT_EQ(window->width(), 240);
    SetShellReady();
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(item.cyp, 30);
    // Nothing changed, the height is set and the monitor runs: nothing to do.
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);
}

// The files of the registry ("registry.db" and SQLite's companions) that were
// opened, read or written since the last call, as inotify on the device root saw them.
int RegistryFileEvents(int watch)
{
    int events = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        if (length <= 0)
            return events;
        for (char *p = buffer; p < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (event->len > 0 && std::string_view(event->name).rfind("registry", 0) == 0)
                ++events;
            p += sizeof(inotify_event) + event->len;
        }
    }
}

TEST_F(TodayItemTest, LoadingTheLibraryTouchesNoRegistryAndTheItemReadsItWhenInitialised)
{
    SaveReadingOn(false);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, device.Root().c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
    Load();
    EXPECT_EQ(RegistryFileEvents(watch), 0) << "the library's attach read the registry";

    auto entry = reinterpret_cast<InitializeCustomItemFunction>(dlsym(library, InitializeCustomItemName));
    ASSERT_NE(entry, nullptr);
    window = entry(&item, &screen);
    ASSERT_NE(window, nullptr);
    EXPECT_GT(RegistryFileEvents(watch), 0) << "the item's initialisation reads the speech word";
    ::close(watch);
    // What it read is the known state: the first query sets only the height,
    // and the strip names the state already.
    EXPECT_EQ(window->accessibleName(), QStringLiteral("Vorlesen: aus"));
    EXPECT_EQ(window->toolTip(), QStringLiteral("Vorlesen: aus"));
    SetShellReady();
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(BookAt(Paint()), Book::Red);
}

TEST_F(TodayItemTest, BeforeTheShellIsReadyQueriesAnswerZeroAndLookAtNothing)
{
    SaveReadingOn(true);
    Initialise();
    KillMonitor();
    SaveReadingOn(false);
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(item.cyp, 0);
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);
    // Once ready, the first query does all of it.
    SetShellReady();
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(item.cyp, 30);
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 2).size(), 2u);
    // A shell that ended takes its event with it.
    shellReady.reset();
    SaveReadingOn(true);
    EXPECT_EQ(Query(), 0);
}

TEST_F(TodayItemTest, ReadingSwitchedOffAnswersOneAndThePaintShowsTheRedBook)
{
    SaveReadingOn(true);
    Initialise();
    SetShellReady();
    ASSERT_EQ(Query(), 1);
    QImage on = Paint();
    EXPECT_EQ(BookAt(on), Book::Blue);
    EXPECT_TRUE(IsYellow(PixelAt(on, 2 + 8, 2 + 8)));
    // Behind the icons is the screen's own background, painted at the item's request.
    EXPECT_GT(screen.watermarks, 0);
    EXPECT_EQ(QColor(PixelAt(on, 200, 15)), kWatermark);
    EXPECT_EQ(QColor(PixelAt(on, 20, 28)), kWatermark);

    SaveReadingOn(false);
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(BookAt(Paint()), Book::Red);
    EXPECT_EQ(Query(), 0);
    SaveReadingOn(true);
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(BookAt(Paint()), Book::Blue);
}

TEST_F(TodayItemTest, UnreadableSettingsKeepTheLastStateAndARedBookWhileNothingWasLoaded)
{
    // No settings at all: the state is not known and the book is red.
    Initialise();
    SetShellReady();
    EXPECT_EQ(Query(), 1); // the height
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(BookAt(Paint()), Book::Red);
    // The first settings that can be read are a change.
    SaveReadingOn(true);
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(BookAt(Paint()), Book::Blue);
    // A registry that cannot be read: the last state and the last book stay.
    fs::rename(device.Root() / "registry.db", device.Root() / "registry.aside");
    std::ofstream(device.Root() / "registry.db") << "not a database";
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(BookAt(Paint()), Book::Blue);
}

TEST_F(TodayItemTest, AGoneMonitorIsStartedAgainAndAFailingStartIsShownAtEveryQuery)
{
    SaveReadingOn(true);
    Initialise();
    SetShellReady();
    std::string messages;
    ASSERT_EQ(Query(messages), 1);
    EXPECT_EQ(messages, "");

    KillMonitor();
    EXPECT_EQ(Query(messages), 0);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(Starts(device, "Narrel_Monitor", 2).size(), 2u);
    EXPECT_TRUE(platform::ProcessAlive(Starts(device, "Narrel_Monitor").back()));

    // Gone, and it cannot be started: the message at every query, the item goes on working.
    KillMonitor();
    const fs::path monitor = device.Host(std::string(kHome) + "Narrel_Monitor");
    fs::rename(monitor, device.Root() / "monitor.aside");
    for (int query = 0; query < 3; ++query) {
        EXPECT_EQ(Query(messages), 0);
        EXPECT_EQ(messages, std::string(kMonitorMessage) + "\n") << "query " << query;
    }
    SaveReadingOn(false);
    EXPECT_EQ(Query(messages), 1);
    EXPECT_EQ(messages, std::string(kMonitorMessage) + "\n");

    fs::rename(device.Root() / "monitor.aside", monitor);
    EXPECT_EQ(Query(messages), 0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 3).size(), 3u);
    EXPECT_EQ(Query(messages), 0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 3).size(), 3u);
}

TEST_F(TodayItemTest, AMonitorThatCannotBeStartedAtInitialisationIsShownAndTriedAtTheFirstQuery)
{
    SaveReadingOn(true);
    fs::remove(device.Host(std::string(kHome) + "Narrel_Monitor"));
    testing::internal::CaptureStderr();
    Initialise();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kMonitorMessage) + "\n");
    ASSERT_NE(window, nullptr);
    InstallStandIn(device, "Narrel_Monitor");
    SetShellReady();
    std::string messages;
    EXPECT_EQ(Query(messages), 1);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Starts(device, "Narrel_Monitor", 1).size(), 1u);
}

TEST_F(TodayItemTest, EveryTapStartsTheConfigurationProgramAgain)
{
    SaveReadingOn(true);
    Initialise();
    EXPECT_EQ(Send(WM_LBUTTONUP), 1);
    EXPECT_EQ(Send(WM_LBUTTONUP), 1);
    const std::vector<int> starts = Starts(device, "Narrel_Config", 2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0], starts[1]);
    EXPECT_TRUE(platform::ProcessAlive(starts[0]));
    EXPECT_TRUE(platform::ProcessAlive(starts[1]));

    fs::remove(device.Host(std::string(kHome) + "Narrel_Config"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Send(WM_LBUTTONUP), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kConfigMessage) + "\n");
    // Other messages are answered with 1.
    EXPECT_EQ(Send(0x0100), 1);
}

TEST_F(TodayItemTest, EnterOrSpaceOnTheStripIsATapAndAHeldKeyOnlyOne)
{
    SaveReadingOn(true);
    Initialise();
    EXPECT_EQ(window->focusPolicy(), Qt::StrongFocus);
    const struct
    {
        int key;
        bool autoRepeat;
    } keys[] = {
        { Qt::Key_Space, false },
        { Qt::Key_Return, false },
        { Qt::Key_Enter, false },
        { Qt::Key_Space, true }, // the key held down: no further start
        { Qt::Key_A, false },
    };
    for (const auto &k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
            QString(), k.autoRepeat);
        QCoreApplication::sendEvent(window, &press);
    }
    EXPECT_EQ(Starts(device, "Narrel_Config", 3).size(), 3u);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
