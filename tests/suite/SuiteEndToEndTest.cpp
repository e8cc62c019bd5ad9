// The run command of the README (scripts/install-suite.sh) on a fresh device
// folder: it installs the built package and starts the monitor, which starts the
// real service after the start-up delay. Once at a tenth of the periods and once
// at the real period scale.
#include "Process.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

int RunProgram(const std::vector<std::string> &arguments, std::string &output)
{
    std::vector<std::string> args = arguments;
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()> &condition, std::chrono::duration<double> limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

std::vector<int> Running(const char16_t *exe)
{
    std::vector<int> pids;
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot())
        if (platform::SameExecutable(entry.exeName, exe) && platform::ProcessAlive(entry.pid))
            pids.push_back(entry.pid);
    return pids;
}

class SuiteEndToEndTest : public ::testing::TestWithParam<double>
{
protected:
    CTempDevice device;

    ~SuiteEndToEndTest() override
    {
        for (int round = 0; round < 3; ++round) {
            for (const platform::ProcessEntry &entry : platform::ProcessSnapshot())
                platform::TerminateProcess(entry.pid);
            std::this_thread::sleep_for(50ms);
        }
        unsetenv("NARREL_PERIOD_SCALE");
    }
    double Scale() const { return GetParam(); }
    std::chrono::duration<double> Cycles(double n) const
    {
        return std::chrono::duration<double>(n * kWatchCycleSeconds * Scale() + 5.0);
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
    const int rc = RunProgram({ "/bin/bash", std::string(source) + "/scripts/install-suite.sh", build }, output);
    const auto scriptDone = std::chrono::steady_clock::now();
    ASSERT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("KVPollingIn"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_regular_file(device.Host("Korvex-GMBH/Quillon/Narrel_Service")));

    // ValWaitStart 5: the service runs 10 s later.
    ASSERT_TRUE(WaitUntil([] { return Running(u"Narrel_Service.exe").size() == 1; },
        10s - (std::chrono::steady_clock::now() - scriptDone)));
    EXPECT_EQ(Running(u"Narrel_Monitor.exe").size(), 1u);

    // Killed, it runs again within five watch cycles, and a document dropped
    // meanwhile is read and archived.
    const int first = Running(u"Narrel_Service.exe").at(0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !platform::ProcessAlive(first); }, 5s));
    device.WriteHostFile("Korvex-GMBH/Quillon/KVPollingIn/report.txt", "Guten Tag. Das ist ein Test.\r\n");
    ASSERT_TRUE(WaitUntil([] { return Running(u"Narrel_Service.exe").size() == 1; }, Cycles(5)));
    EXPECT_NE(Running(u"Narrel_Service.exe").at(0), first);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(device.Host("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT")); }, 60s));
    EXPECT_FALSE(fs::exists(device.Host("Korvex-GMBH/Quillon/KVPollingIn/report.txt")));
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT"), "Guten Tag. Das ist ein Test.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    PeriodScale, SuiteEndToEndTest, ::testing::Values(0.1, 1.0), [](const ::testing::TestParamInfo<double> &info) {
        return info.param == 1.0 ? std::string("RealPeriods") : std::string("TenthPeriods");
    });

} // namespace
