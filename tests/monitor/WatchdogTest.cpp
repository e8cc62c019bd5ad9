// The watch logic against a simulated device: a virtual clock that the sleep
// port advances, programs whose heartbeats follow that clock, and a starter that
// records every start. Runs in microseconds.
#include "Watchdog.h"
#include "AliveFeed.h"
#include "MonitorConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace monitor;

namespace {

// Drives CWatchdog through the ports from MakePorts, which read and write the fixture's fields.
// The sleep port moves now, heartbeats are computed from now, and starts and messages are logged
// in events with their time and cycle. A test sets fields, calls StartUp, then usually runs watch
// cycles and reads the logs. Ports look at the fields when called, so a field changed between
// cycles counts from the next call on. Tests with several cases build a new CWatchdog for each,
// while the simulated programs and, unless reset, the clock carry over.
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
// Shorter than the 16993 ms watch cycle, so a live program writes at least once between two checks
// and its value changes.
constexpr int kHeartbeatMs = 13150;
constexpr uint32_t kEpochSeconds = 1'700'000'000;

// A program of the simulated device: every start adds an instance that writes
// its heartbeat (the clock in seconds) at its start and every 13150 ms until it ends.
struct SimProgram
{
    bool startable = true;
    // When false, a start still succeeds but adds no instance, so the heartbeat stands still.
    bool writesHeartbeat = true;
    struct Instance
    {
        int64_t start;
        int64_t end;
    };
    std::vector<Instance> instances;
    std::vector<int64_t> startTimes;
    uint32_t initialValue = 0;
    bool readable = true;

    // Computes the last write instead of simulating each one. An instance started at 5000 has, at
    // 40000, written twice more: 5000 + 35000 / 13150 * 13150 = 31300 in integer arithmetic, which
    // gives kEpochSeconds + 31. With several instances the latest write wins.
    uint32_t Heartbeat(int64_t now) const
    {
        int64_t lastWrite = -1;
        for (const Instance &i : instances) {
            const int64_t until = std::min(now, i.end);
            if (until < i.start)
                continue;
            const int64_t write = i.start + (until - i.start) / kHeartbeatMs * kHeartbeatMs;
            lastWrite = std::max(lastWrite, write);
        }
        return lastWrite < 0 ? initialValue : kEpochSeconds + static_cast<uint32_t>(lastWrite / 1000);
    }
    void Kill(int64_t now)
    {
        // Taking the minimum leaves instances that ended earlier as they are; a later start adds a
        // new instance that this end does not affect.
        for (Instance &i : instances)
            i.end = std::min(i.end, now);
    }
};

struct Event
{
    enum Kind { Start, Message } kind;
    int64_t time;
    std::u16string what;
    int cycle; // 0: start-up, else the 1-based watch cycle
};

class WatchdogTest : public ::testing::Test
{
protected:
    int64_t now = 0;
    SimProgram service;
    SimProgram startDialog;
    std::string layout;
    // Bits 22 and 23, the dialog language in these tests, are 0 here, which selects German.
    uint32_t valSpeak = 0x0A323232;
    uint32_t valWaitStart = 5;
    bool settingsLoad = true;
    std::vector<Event> events;
    std::vector<int> sleeps;
    int guiAliveLoads = 0;
    int powerOns = 0;
    std::vector<int64_t> cycleTimes;
    int cycle = 0;

    CWatchdog::Ports MakePorts()
    {
        CWatchdog::Ports p;
        p.sleep = [this](int ms) {
            sleeps.push_back(ms);
            now += ms;
        };
        p.powerOn = [this] { ++powerOns; };
        p.startProgram = [this](std::u16string_view path) {
            SimProgram &program = path == kServicePath ? service : startDialog;
            EXPECT_TRUE(path == kServicePath || path == kStartDialogPath);
            // Logged before the startable check, so failed attempts count as starts in events.
            events.push_back({ Event::Start, now, std::u16string(path), cycle });
            if (!program.startable)
                return false;
            program.startTimes.push_back(now);
            if (program.writesHeartbeat)
                program.instances.push_back({ now, kForever });
            return true;
        };
        p.loadSettings = [this](CWatchdog::Values &v) {
            if (!settingsLoad)
                return 1;
            v.valSpeak = valSpeak;
            v.valWaitStart = valWaitStart;
            return 0;
        };
        p.loadAlive = [this](CWatchdog::Values &v) {
            if (!service.readable)
                return 1;
            v.valAlive = service.Heartbeat(now);
            return 0;
        };
        p.loadGuiAlive = [this](uint32_t &value) {
            // Counted before the readability check: the number shows whether the program is
            // watched at all.
            ++guiAliveLoads;
            if (!startDialog.readable)
                return 1;
            value = startDialog.Heartbeat(now);
            return 0;
        };
        p.readStartDialogLayout = [this] { return layout; };
        p.showMessage = [this](std::u16string_view text) {
            events.push_back({ Event::Message, now, std::u16string(text), cycle });
        };
        return p;
    }

    CWatchdog watchdog { MakePorts() };

    // The cycle number goes up before WatchCycle so that events carry the 1-based number, and
    // cycleTimes takes the time at which the cycle begins. Tests that call WatchCycle directly
    // leave cycle at 0, and StartCycles would find nothing there.
    void Cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            cycleTimes.push_back(now);
            ++cycle;
            watchdog.WatchCycle();
        }
    }
    std::vector<Event> Starts(std::u16string_view path) const
    {
        std::vector<Event> out;
        for (const Event &e : events)
            if (e.kind == Event::Start && e.what == path)
                out.push_back(e);
        return out;
    }
    std::vector<std::u16string> Messages() const
    {
        std::vector<std::u16string> out;
        for (const Event &e : events)
            if (e.kind == Event::Message)
                out.push_back(e.what);
        return out;
    }
    // 1-based numbers of the watch cycles in which the program was started.
    std::vector<int> StartCycles(std::u16string_view path) const
    {
        std::vector<int> out;
        for (const Event &e : Starts(path))
            if (e.cycle > 0)
                out.push_back(e.cycle);
        return out;
    }
};

TEST_F(WatchdogTest, StartUpWaitsTheDelayThenStartsTheServiceWithPowerOn)
{
    // The delay is the setting times 1000; a setting of 0 or a failed load gives 40000 ms instead.
    struct Case
    {
        bool loads;
        uint32_t waitStart;
        int expectedMs;
    } cases[] = { { true, 5, 5000 }, { true, 0, 40000 }, { false, 5, 40000 }, { true, 99, 99000 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedMs);
        events.clear();
        sleeps.clear();
        now = 0;
        powerOns = 0;
        settingsLoad = c.loads;
        valWaitStart = c.waitStart;
        CWatchdog w(MakePorts());
        w.StartUp();
        ASSERT_EQ(sleeps, std::vector<int> { c.expectedMs });
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].what, kServicePath);
        EXPECT_EQ(events[0].time, c.expectedMs);
        EXPECT_EQ(powerOns, 1);
    }
}

TEST_F(WatchdogTest, LiveServiceIsNeverRestartedAndCyclesLast16993Ms)
{
    watchdog.StartUp();
    Cycles(300);
    EXPECT_EQ(Starts(kServicePath).size(), 1u);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(watchdog.ServiceStaleCount(), 0u);
    // The first sleep is the start-up delay and is left out.
    EXPECT_TRUE(std::all_of(sleeps.begin() + 1, sleeps.end(), [](int ms) { return ms == kWatchCycleMs; }));
    EXPECT_EQ(guiAliveLoads, 0);
}

TEST_F(WatchdogTest, StoppedServiceIsStartedInThe4thStaleCycleAndEveryFollowingOne)
{
    watchdog.StartUp();
    Cycles(10);
    // The service dies just before cycle 11, which still sees its last write;
    // restarts start processes that never write a heartbeat.
    service.Kill(now);
    service.writesHeartbeat = false;
    Cycles(10);
    // Cycle 11 still sees a new value; 12, 13 and 14 bring the stale count to 3, and 15 to 4, the
    // first count that starts the service.
    EXPECT_EQ(StartCycles(kServicePath), (std::vector<int> { 15, 16, 17, 18, 19, 20 }));
    // The first restart comes four watch cycles, about 68 s, after the cycle that last saw a change.
    EXPECT_EQ(Starts(kServicePath)[1].time - cycleTimes[10], 4 * 16993);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WatchdogTest, RestartedServiceThatComesBackIsLeftAloneAgain)
{
    watchdog.StartUp();
    Cycles(5);
    service.Kill(now);
    Cycles(12);
    // The restart comes in cycle 10, after stale cycles 7 to 10; the seven cycles after it see new
    // values.
    EXPECT_EQ(Starts(kServicePath).size(), 2u);
    EXPECT_EQ(watchdog.ServiceStaleCount(), 0u);
}

TEST_F(WatchdogTest, UnreadableHeartbeatCountsAsUnchanged)
{
    watchdog.StartUp();
    service.readable = false;
    Cycles(6);
    // The value is unreadable from the first cycle on, so the count reaches 4 in the fourth.
    EXPECT_EQ(StartCycles(kServicePath), (std::vector<int> { 4, 5, 6 }));
    service.readable = true;
    Cycles(2);
    EXPECT_EQ(watchdog.ServiceStaleCount(), 0u);
}

TEST_F(WatchdogTest, UnstartableServiceShowsLongMessageOnEveryAttemptAndShortOnceAtCount20)
{
    service.startable = false;
    watchdog.StartUp();
    Cycles(30);
    const std::vector<std::u16string> messages = Messages();
    const std::u16string longText(kServiceStartFailed.german);
    const std::u16string shortText(kServiceRestartFailed.german);
    // One long message at start-up and one for each of the cycles 4 to 30.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), longText), 1 + 27);
    ASSERT_EQ(std::count(messages.begin(), messages.end(), shortText), 1);
    // The short one follows the long one of the 20th stale cycle.
    auto shortAt = std::find(messages.begin(), messages.end(), shortText) - messages.begin();
    // Index 18 follows 18 long messages: one from start-up and 17 from cycles 4 to 20.
    EXPECT_EQ(shortAt, 1 + 17);
    EXPECT_EQ(messages[shortAt - 1], longText);
    EXPECT_EQ(shortText, u"Narrel konnte nicht gestartet werden.");
}

TEST_F(WatchdogTest, MessagesFollowTheDialogLanguageAtTheMomentOfTheMessage)
{
    service.startable = false;
    startDialog.startable = false;
    layout = "240_320";
    struct Case
    {
        uint32_t language;
        bool english;
    } cases[] = { { 0, false }, { 1, true }, { 2, true }, { 3, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        events.clear();
        // Replaces only bits 22 and 23: language 1 sets 1 << 22, and the cases expect English for
        // every value but 0.
        valSpeak = (0x0A323232u & ~(3u << 22)) | (c.language << 22);
        CWatchdog w(MakePorts());
        w.StartUp();
        // The restart messages appear only at a stale count of 20, so fewer cycles would miss two
        // of the four pairs.
        for (int i = 0; i < 20; ++i)
            w.WatchCycle();
        const std::vector<std::u16string> m = Messages();
        for (const MessagePair &pair :
            { kServiceStartFailed, kStartDialogStartFailed, kServiceRestartFailed, kStartDialogRestartFailed }) {
            const std::u16string expected(c.english ? pair.english : pair.german);
            const std::u16string other(c.english ? pair.german : pair.english);
            EXPECT_NE(std::find(m.begin(), m.end(), expected), m.end());
            EXPECT_EQ(std::find(m.begin(), m.end(), other), m.end());
        }
    }
    // The language is loaded again before each message: a change takes effect at once.
    events.clear();
    valSpeak = 0x0A323232;
    CWatchdog w(MakePorts());
    w.StartUp();
    valSpeak |= 1u << 22;
    for (int i = 0; i < 4; ++i)
        w.WatchCycle();
    const std::vector<std::u16string> m = Messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], kStartDialogStartFailed.german);
    EXPECT_EQ(m[1], kServiceStartFailed.german);
    // Start-up handles the start-dialog program first, a watch cycle handles it after the service,
    // so its message stands at both ends.
    EXPECT_EQ(m.back(), kStartDialogStartFailed.english);
}

TEST_F(WatchdogTest, OnlyTheFourLayoutsEnableTheStartDialogProgram)
{
    struct Case
    {
        // A trailing carriage return is accepted, as can be left over from an ini file with CRLF
        // lines; a trailing space or another case is not.
        const char *value;
        bool enabled;
    } cases[] = {
        { "240_320", true },
        { "240_320_Exit_Button", true },
        { "240_320_Full", true },
        { "240_320_Full_Exit_Button", true },
        { "240_320_Full\r", true },
        { "240_320_Full ", false },
        { "240_320_full", false },
        { " 240_320", false },
        { "240_320_Full_Exit", false },
        { "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        events.clear();
        guiAliveLoads = 0;
        layout = c.value;
        CWatchdog w(MakePorts());
        w.StartUp();
        for (int i = 0; i < 6; ++i)
            w.WatchCycle();
        std::vector<std::u16string> started;
        for (const Event &e : events)
            if (e.kind == Event::Start)
                started.push_back(e.what);
        if (c.enabled) {
            // Started before the service, and watched.
            ASSERT_GE(started.size(), 2u);
            EXPECT_EQ(started[0], kStartDialogPath);
            EXPECT_EQ(started[1], kServicePath);
            // One read for each of the six cycles and none at start-up.
            EXPECT_EQ(guiAliveLoads, 6);
        } else {
            EXPECT_EQ(started, std::vector<std::u16string> { std::u16string(kServicePath) });
            EXPECT_EQ(guiAliveLoads, 0);
        }
    }
}

TEST_F(WatchdogTest, StartDialogProgramIsWatchedLikeTheService)
{
    layout = "240_320_Full";
    watchdog.StartUp();
    Cycles(20);
    EXPECT_EQ(Starts(kStartDialogPath).size(), 1u);
    startDialog.Kill(now);
    startDialog.writesHeartbeat = false;
    Cycles(8);
    // One start at start-up and restarts in cycles 25 to 28: cycle 21 still sees the last write
    // and 22 to 24 only count.
    EXPECT_GE(Starts(kStartDialogPath).size(), 5u);
    EXPECT_EQ(Starts(kServicePath).size(), 1u);
}

TEST_F(WatchdogTest, LayoutEnabledLaterIsStartedAfter4EnabledStaleCycles)
{
    startDialog.writesHeartbeat = false;
    watchdog.StartUp();
    Cycles(5);
    layout = "240_320";
    Cycles(3);
    EXPECT_TRUE(Starts(kStartDialogPath).empty());
    // The five cycles with the program disabled added nothing; cycles 6 to 8 make the 3.
    EXPECT_EQ(watchdog.StartDialogStaleCount(), 3u);
    Cycles(1);
    EXPECT_EQ(StartCycles(kStartDialogPath), std::vector<int> { 9 });
    // Disabled again: neither watched nor counted.
    layout = "";
    Cycles(5);
    EXPECT_EQ(Starts(kStartDialogPath).size(), 1u);
    // The count stays at the 4 of cycle 9: a disabled program neither raises nor clears it.
    EXPECT_EQ(watchdog.StartDialogStaleCount(), 4u);
}

TEST_F(WatchdogTest, ProgramsAlreadyRunningAreNotStartedTwiceAtStartUp)
{
    CWatchdog::Ports ports = MakePorts();
    // MakePorts leaves this port unset, so this is the one test here in which StartUp can learn
    // that a program already runs.
    ports.programRunning = [](std::u16string_view path) { return path == kServicePath; };
    layout = "240_320";
    CWatchdog w(ports);
    w.StartUp();
    EXPECT_TRUE(Starts(kServicePath).empty());
    EXPECT_EQ(Starts(kStartDialogPath).size(), 1u);
}

} // namespace

TEST_F(WatchdogTest, FrozenServiceIsEndedBeforeEachStartOfANewOne)
{
    // The service hangs (its heartbeat stands still) and keeps running; only
    // once it is ended can the new one take over.
    bool frozenRuns = false;
    std::vector<int> endCycles;
    CWatchdog::Ports ports = MakePorts();
    ports.endFrozenService = [&](std::u16string_view path) {
        EXPECT_EQ(path, kServicePath);
        endCycles.push_back(cycle);
        EXPECT_TRUE(Starts(kServicePath).size() == 1 || !frozenRuns); // ended before the start
        const bool was = frozenRuns;
        frozenRuns = false;
        return was;
    };
    CWatchdog frozen(std::move(ports));
    layout = "240_320_Full";
    frozen.StartUp();
    for (int i = 0; i < 5; ++i, ++cycle)
        frozen.WatchCycle();
    service.Kill(now); // the process stays; its heartbeat stops
    frozenRuns = true;
    startDialog.Kill(now);
    for (int i = 0; i < 6; ++i) {
        ++cycle;
        frozen.WatchCycle();
    }
    // The fourth stale cycle ends the frozen service and starts a new one, which beats again.
    ASSERT_EQ(endCycles.size(), 1u);
    EXPECT_FALSE(frozenRuns);
    EXPECT_EQ(Starts(kServicePath).size(), 2u);
    EXPECT_GE(Starts(kStartDialogPath).size(), 2u); // restarted, but never "ended"
}

TEST_F(WatchdogTest, TodayScreenSeenRunningIsStartedAgainAfterTwoCyclesGone)
{
    bool todayRuns = false;
    int todayStarts = 0;
    CWatchdog::Ports ports = MakePorts();
    ports.todayRunning = [&] { return todayRuns; };
    ports.startToday = [&] {
        ++todayStarts;
        todayRuns = true;
        return true;
    };
    CWatchdog withToday(std::move(ports));
    withToday.StartUp();
    for (int i = 0; i < 4; ++i)
        withToday.WatchCycle();
    EXPECT_EQ(todayStarts, 0); // a monitor without a Today screen starts none
    todayRuns = true;
    withToday.WatchCycle();
    todayRuns = false; // killed
    withToday.WatchCycle();
    EXPECT_EQ(todayStarts, 0); // one cycle gone: the whole suite may be stopping
    withToday.WatchCycle();
    EXPECT_EQ(todayStarts, 1);
    EXPECT_TRUE(todayRuns);
    for (int i = 0; i < 4; ++i)
        withToday.WatchCycle();
    EXPECT_EQ(todayStarts, 1);
}

// The heartbeat through the feed: the registry value and the datagrams heard.
TEST(AliveFeed, ChangesWhenEitherSourceIsNewAndStaysOtherwise)
{
    uint32_t registry = 0;
    bool readable = true;
    CAliveFeed feed([&](CWatchdog::Values &v) {
        if (!readable)
            return 1;
        v.valAlive = registry;
        v.valSpeak = 7; // the rest of the record comes along
        return 0;
    });
    struct Step
    {
        const char *what;
        uint32_t registry;
        bool readable;
        int datagrams;
        bool changed;
        int result;
    };
    const Step steps[] = {
        { "nothing saved yet, nothing heard", 0, true, 0, false, 0 },
        { "a value left by an earlier service", 500, true, 0, true, 0 },
        { "the same value again", 500, true, 0, false, 0 },
        { "a new registry value", 513, true, 0, true, 0 },
        { "disk full: the value stands, a datagram came", 513, true, 1, true, 0 },
        { "several datagrams count as one change", 513, true, 3, true, 0 },
        { "neither", 513, true, 0, false, 0 },
        { "registry unreadable, a datagram came", 513, false, 1, true, 0 },
        { "registry unreadable, nothing heard", 513, false, 0, false, 1 },
        { "readable again with the old value", 513, true, 0, false, 0 },
        { "both new at once", 526, true, 1, true, 0 },
    };
    CWatchdog::Values values;
    uint32_t last = values.valAlive;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        registry = step.registry;
        readable = step.readable;
        for (int i = 0; i < step.datagrams; ++i)
            feed.Heard();
        EXPECT_EQ(feed.Load(values), step.result);
        EXPECT_EQ(values.valAlive != last, step.changed);
        last = values.valAlive;
    }
    EXPECT_EQ(values.valSpeak, 7u);
}

// A disk that fills while the service runs: its registry heartbeat stands still
// from then on, its datagrams go on.
TEST_F(WatchdogTest, ServiceHeardOnlyByDatagramIsNeverReplacedAndOneThatFallsSilentIs)
{
    bool datagrams = true;
    int64_t lastDatagram = -1;
    CAliveFeed feed([this](CWatchdog::Values &v) {
        v.valAlive = service.Heartbeat(std::min<int64_t>(now, 20 * 16993)); // the disk is full from cycle 20
        return 0;
    });
    CWatchdog::Ports ports = MakePorts();
    ports.loadAlive = [&](CWatchdog::Values &v) {
        // A datagram for every beat of the service since the last load.
        const int64_t beat = now / kHeartbeatMs;
        if (datagrams && !service.instances.empty() && beat != lastDatagram) {
            lastDatagram = beat;
            feed.Heard();
        }
        return feed.Load(v);
    };
    CWatchdog w(std::move(ports));
    w.StartUp();
    for (int i = 0; i < 300; ++i)
        w.WatchCycle();
    EXPECT_EQ(Starts(kServicePath).size(), 1u);
    EXPECT_EQ(w.ServiceStaleCount(), 0u);
    // Datagrams stop too (the service died): replaced in the fourth stale cycle.
    datagrams = false;
    for (int i = 0; i < 4; ++i)
        w.WatchCycle();
    EXPECT_EQ(Starts(kServicePath).size(), 2u);
}

// Every start and restart is one line of the device's log.
TEST_F(WatchdogTest, EveryStartAndRestartIsOneLogLine)
{
    std::vector<std::string> lines;
    bool todayRuns = true;
    CWatchdog::Ports ports = MakePorts();
    ports.log = [&](std::string_view what) { lines.emplace_back(what); };
    ports.endFrozenService = [](std::u16string_view) { return true; };
    ports.todayRunning = [&] { return todayRuns; };
    ports.startToday = [&] { return todayRuns = true; };
    CWatchdog w(std::move(ports));
    w.StartUp();
    ASSERT_EQ(lines, std::vector<std::string> { "the monitor starts the service" });
    lines.clear();
    for (int i = 0; i < 3; ++i)
        w.WatchCycle();
    EXPECT_TRUE(lines.empty()); // a living service and Today screen: nothing to say
    service.Kill(now);
    service.writesHeartbeat = false;
    todayRuns = false;
    for (int i = 0; i < 6; ++i)
        w.WatchCycle();
    const std::vector<std::string> expected = {
        "the Today screen has been gone for 2 watch cycles; starting it again",
        "the heartbeat of the service stood still for 4 watch cycles while it still ran; it was ended",
        "the heartbeat of the service stood still for 4 watch cycles; starting it again",
        "the heartbeat of the service stood still for 5 watch cycles while it still ran; it was ended",
        "the heartbeat of the service stood still for 5 watch cycles; starting it again",
    };
    EXPECT_EQ(lines, expected);

    // A program that cannot be started says so; one that runs already is only watched.
    lines.clear();
    service.startable = false;
    CWatchdog::Ports failing = MakePorts();
    failing.log = [&](std::string_view what) { lines.emplace_back(what); };
    failing.programRunning = [](std::u16string_view path) { return path == kStartDialogPath; };
    layout = "240_320";
    CWatchdog f(std::move(failing));
    f.StartUp();
    EXPECT_EQ(lines,
        (std::vector<std::string> { "the start-dialog program runs already; the monitor watches it",
            "the monitor starts the service", "the service cannot be started" }));
}
