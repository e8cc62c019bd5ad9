// Narrel_Monitor as the Today item starts it, on a temporary device whose
// service and start-dialog program are stand-ins (standins/). The periods run
// at a tenth of their length, except in the test marked as running at the real
// period scale. Needs no display: message boxes go to standard error.
#include "Device.h"
#include "DeviceProcesses.h"
#include "Files.h"
#include "Process.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts the real monitor program as a separate process and judges it from outside, by the start
// log and the process list. A test sets the scale, installs programs and settings, starts the
// monitor and then polls with WaitUntil, whose limits mostly come from Cycles. The scale reaches
// the monitor through the environment, so it has to be set before StartMonitor. Checks that
// nothing more happens sleep for several cycles first and then compare the totals.
constexpr double kWatchCycleSeconds = 16.993;

struct Start
{
    std::string name;
    int pid;
};

class MonitorEndToEndTest : public ::testing::Test
{
protected:
    CTempDevice device;
    // Copy of the value in the environment, for the tests' own waiting times; SetScale keeps the
    // two equal.
    double scale = 0.1;

    void SetUp() override { SetScale(0.1); }
    ~MonitorEndToEndTest() override
    {
        // Everything started from this device goes, before the device root does.
        e2e::EndDeviceProcesses();
        unsetenv("NARREL_PERIOD_SCALE");
    }

    void SetScale(double value)
    {
        scale = value;
        setenv("NARREL_PERIOD_SCALE", std::to_string(value).c_str(), 1);
    }

    // The name matters beyond the path: HeartbeatStandIn.cpp picks the value it writes from the
    // name it runs under.
    void InstallProgram(const char *built, const std::string &name)
    {
        const fs::path target = device.Host("Korvex-GMBH/Quillon/" + name);
        fs::create_directories(target.parent_path());
        fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    }

    void Install(const char *service = NARREL_HEARTBEAT_PROGRAM)
    {
        InstallProgram(NARREL_MONITOR_PROGRAM, "Narrel_Monitor");
        InstallProgram(service, "Narrel_Service");
        SettingsRecord record {};
        record.ValSpeak = settings::DefaultValSpeak;
        record.ValUsedLang = 1;
        record.ValWaitStart = 5;
        // A failed ASSERT leaves only this helper, and the test goes on.
        ASSERT_EQ(SaveSettings(record), 0);
        ASSERT_EQ(SaveAlive(record), 0);
    }

    int StartMonitor()
    {
        int pid = 0;
        EXPECT_TRUE(platform::CreateProcess(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe", {}, &pid));
        return pid;
    }

    std::vector<Start> Starts() const
    {
        std::vector<Start> starts;
        std::ifstream log(device.Root() / "starts.log");
        Start s;
        while (log >> s.name >> s.pid)
            starts.push_back(s);
        return starts;
    }
    size_t StartsOf(const std::string &name) const
    {
        size_t n = 0;
        for (const Start &s : Starts())
            n += s.name == name;
        return n;
    }
    static std::vector<int> Running(const char16_t *exe) { return e2e::RunningOnDevice(exe); }
    // What the device shows, for failure messages.
    std::string State() const
    {
        std::ostringstream text;
        text << "starts:";
        for (const Start &s : Starts())
            text << ' ' << s.name << '/' << s.pid;
        text << "; running:";
        for (const platform::ProcessEntry &entry : platform::ProcessSnapshot())
            text << ' ' << platform::ToUtf8(entry.exeName) << '/' << entry.pid
                 << (platform::ProcessAlive(entry.pid) ? "" : "(gone)");
        return text.str();
    }
    // The service runs and has logged its start.
    bool ServiceUp(size_t starts) const
    {
        return StartsOf("Narrel_Service") == starts && Running(u"Narrel_Service.exe").size() == 1;
    }
    void Kill(int pid) const
    {
        ASSERT_EQ(::kill(pid, SIGKILL), 0) << std::strerror(errno);
        ASSERT_TRUE(WaitUntil([&] { return !platform::ProcessAlive(pid); }, 5s));
    }
    static bool WaitUntil(const std::function<bool()> &condition, std::chrono::duration<double> limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return condition();
    }
    // A number of watch cycles at the current scale, with room for a slow start of the programs.
    std::chrono::duration<double> Cycles(double n) const
    {
        return std::chrono::duration<double>(n * kWatchCycleSeconds * scale + 5.0);
    }
};

TEST_F(MonitorEndToEndTest, RealPeriodsServiceStartsAfterDelayAndIsRestartedAfterSigkill)
{
    SetScale(1);
    Install();
    StartMonitor();
    // ValWaitStart 5: the service runs 10 s later.
    ASSERT_TRUE(WaitUntil([&] { return ServiceUp(1); }, 10s)) << State();
    const int first = Running(u"Narrel_Service.exe").at(0);
    Kill(first);
    ASSERT_TRUE(WaitUntil([&] { return ServiceUp(2); }, Cycles(5))) << State();
    // A different process id shows a new process rather than a survivor.
    EXPECT_NE(Running(u"Narrel_Service.exe").at(0), first);
}

TEST_F(MonitorEndToEndTest, KilledServiceRunsAgainWithinFiveWatchCyclesAndIsThenLeftAlone)
{
    Install();
    StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return ServiceUp(1); }, Cycles(1))) << State();
    for (size_t round = 0; round < 2; ++round) {
        Kill(Running(u"Narrel_Service.exe").at(0));
        // Five cycles cover one that may still see the last heartbeat and the four stale ones
        // before a restart.
        ASSERT_TRUE(WaitUntil([&] { return ServiceUp(round + 2); }, Cycles(5))) << State();
    }
    // A service whose heartbeat changes is not started again.
    std::this_thread::sleep_for(std::chrono::duration<double>(6 * kWatchCycleSeconds * scale));
    // Three are the first start and the two restarts. The six cycles slept exceed the four a wrong
    // restart would need.
    EXPECT_EQ(StartsOf("Narrel_Service"), 3u);
    EXPECT_EQ(Running(u"Narrel_Service.exe").size(), 1u);
}

TEST_F(MonitorEndToEndTest, ServiceThatStopsIsStartedInEveryCycleFromTheFourth)
{
    Install(NARREL_STOPPER_PROGRAM);
    StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return StartsOf("Narrel_Service") == 1; }, Cycles(1)));
    // One start belongs to start-up; restarts in stale cycles 4, 5 and 6 bring the total to four,
    // which leaves one cycle to spare.
    ASSERT_TRUE(WaitUntil([&] { return StartsOf("Narrel_Service") >= 4; }, Cycles(7)));
}

TEST_F(MonitorEndToEndTest, TwoMonitorsLeaveExactlyOneService)
{
    Install();
    const int firstMonitor = StartMonitor();
    StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return ServiceUp(1); }, Cycles(1))) << State();
    std::this_thread::sleep_for(std::chrono::duration<double>(6 * kWatchCycleSeconds * scale));
    EXPECT_EQ(Running(u"Narrel_Service.exe").size(), 1u);
    EXPECT_EQ(StartsOf("Narrel_Service"), 1u);
    EXPECT_EQ(Running(u"Narrel_Monitor.exe").size(), 2u);

    // The second monitor takes over when the first one is gone.
    Kill(firstMonitor);
    // The service goes only after the first monitor, so the new start has to come from the second.
    Kill(Running(u"Narrel_Service.exe").at(0));
    ASSERT_TRUE(WaitUntil([&] { return ServiceUp(2); }, Cycles(6))) << State();
}

TEST_F(MonitorEndToEndTest, StartDialogProgramNamedByItsIniFileIsStartedFirstAndWatched)
{
    Install();
    InstallProgram(NARREL_HEARTBEAT_PROGRAM, "KV_SB_StartDialog_CE_NET2");
    device.WriteHostFile("Korvex-GMBH/Quillon/KV_SB_StartDialog_PPC_config.ini",
        "; layout of the start dialog\r\n[StartDialogProps]\r\nStartDialog_DialogSize=240_320_Full\r\n");
    StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return Starts().size() == 2; }, Cycles(1)));
    // The two programs log their starts in the order the system runs them; the
    // process ids show the order in which the monitor created them.
    std::vector<Start> starts = Starts();
    std::sort(starts.begin(), starts.end(), [](const Start &a, const Start &b) { return a.pid < b.pid; });
    EXPECT_EQ(starts[0].name, "KV_SB_StartDialog_CE_NET2");
    EXPECT_EQ(starts[1].name, "Narrel_Service");
    Kill(Running(u"KV_SB_StartDialog_CE_NET2.exe").at(0));
    ASSERT_TRUE(WaitUntil([&] { return StartsOf("KV_SB_StartDialog_CE_NET2") == 2; }, Cycles(5)));
    // The service kept its heartbeat, so restarting the other program must not touch it.
    EXPECT_EQ(StartsOf("Narrel_Service"), 1u);
}

TEST_F(MonitorEndToEndTest, OtherLayoutLeavesTheStartDialogProgramAlone)
{
    Install();
    InstallProgram(NARREL_HEARTBEAT_PROGRAM, "KV_SB_StartDialog_CE_NET2");
    // Only the lower-case f in full differs from the layout that enables the program, so the
    // comparison has to respect case.
    device.WriteHostFile("Korvex-GMBH/Quillon/KV_SB_StartDialog_PPC_config.ini",
        "[StartDialogProps]\nStartDialog_DialogSize=240_320_full\n");
    StartMonitor();
    ASSERT_TRUE(WaitUntil([&] { return StartsOf("Narrel_Service") == 1; }, Cycles(1)));
    // Five cycles reach past the fourth, in which a watched but silent program would be started.
    std::this_thread::sleep_for(std::chrono::duration<double>(5 * kWatchCycleSeconds * scale));
    EXPECT_EQ(StartsOf("KV_SB_StartDialog_CE_NET2"), 0u);
}

} // namespace
