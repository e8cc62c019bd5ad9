// The run command of the README (scripts/install-suite.sh) on a fresh device
// folder: it installs the built package and starts the monitor, which starts the
// real service after the start-up delay. Once at a tenth of the periods and once
// at the real period scale.
#include "DeviceProcesses.h"
#include "E2E.h"
#include "Process.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kWatchCycleSeconds = 16.993;

class SuiteEndToEndTest : public ::testing::TestWithParam<double>
{
protected:
    CTempDevice device;

    ~SuiteEndToEndTest() override
    {
        e2e::EndDeviceProcesses();
        unsetenv("NARREL_PERIOD_SCALE");
    }
    double Scale() const { return GetParam(); }
    std::chrono::milliseconds Cycles(double n) const
    {
        return std::chrono::milliseconds(static_cast<long>((n * kWatchCycleSeconds * Scale() + 5.0) * 1000));
    }
};

TEST_P(SuiteEndToEndTest, RunCommandInstallsAndStartsTheSuiteAndADeadServiceComesBack)
{
    setenv("NARREL_PERIOD_SCALE", std::to_string(Scale()).c_str(), 1);
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    const char *build = std::getenv("NARREL_BUILD_DIR");
    ASSERT_TRUE(source && build);

    // Earlier settings of the user: a start-up delay of 5 s, reading without asking.
    SettingsRecord record {};
    record.ValSpeak = settings::DefaultValSpeak;
    settings::speak::readWithoutAsking.Set(record.ValSpeak, 1);
    record.ValUsedLang = settings::DefaultValUsedLang;
    record.ValWaitStart = 5;
    record.FontSize = 10;
    ASSERT_EQ(SaveSettings(record), 0);

    std::string output;
    const int rc = e2e::Run("/bin/bash", { std::string(source) + "/scripts/install-suite.sh", build }, &output);
    const auto scriptDone = std::chrono::steady_clock::now();
    ASSERT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("KVPollingIn"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_regular_file(device.Host("Korvex-GMBH/Quillon/Narrel_Service")));

    // ValWaitStart 5: the service runs 10 s later.
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::RunningOnDevice(u"Narrel_Service.exe").size() == 1; },
        std::chrono::duration_cast<std::chrono::milliseconds>(10s - (std::chrono::steady_clock::now() - scriptDone)),
        50ms));
    EXPECT_EQ(e2e::RunningOnDevice(u"Narrel_Monitor.exe").size(), 1u);

    // Killed, it runs again within five watch cycles, and a document dropped
    // meanwhile is read and archived.
    const std::vector<int> services = e2e::RunningOnDevice(u"Narrel_Service.exe");
    ASSERT_FALSE(services.empty()) << "the service ended right after it started; the log says:\n"
                                   << device.ReadHostFile("today.log");
    const int first = services.front();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !platform::ProcessAlive(first); }, 5s));
    device.WriteHostFile("Korvex-GMBH/Quillon/KVPollingIn/report.txt", "Guten Tag. Das ist ein Test.\r\n");
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::RunningOnDevice(u"Narrel_Service.exe").size() == 1; }, Cycles(5)));
    const std::vector<int> again = e2e::RunningOnDevice(u"Narrel_Service.exe");
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again.front(), first);
    ASSERT_TRUE(
        e2e::WaitFor([&] { return fs::exists(device.Host("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT")); }, 60s));
    EXPECT_FALSE(fs::exists(device.Host("Korvex-GMBH/Quillon/KVPollingIn/report.txt")));
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT"), "Guten Tag. Das ist ein Test.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    PeriodScale, SuiteEndToEndTest, ::testing::Values(0.1, 1.0), [](const ::testing::TestParamInfo<double> &info) {
        return info.param == 1.0 ? std::string("RealPeriods") : std::string("TenthPeriods");
    });

} // namespace
