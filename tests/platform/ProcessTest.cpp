// Processes: the ".exe" rule, starting without a shell, liveness, and the
// snapshot and termination by name that only sees this device root.
#include "Process.h"
#include "Files.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The path comes from the build. With "args" the program writes its further arguments to a file,
// and with "wait" it keeps running until it is stopped.
const fs::path Helper = NARREL_TEST_HELPER;

// Waits up to 10 s for a condition.
template <typename F> bool Eventually(F condition)
{
    // The steady clock does not jump when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Makes a real copy under the root, because the process snapshot goes by the device root a program
// lies in. The mode makes the copy executable.
void InstallHelper(const fs::path &root, const std::string &relative)
{
    const fs::path target = root / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(Helper, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
}

// Finds programs of the current device root. The ".exe" ending and the case of the name do not
// matter. The order is that of the snapshot, so sort before comparing several pids.
std::vector<int> PidsNamed(WStringView exeName)
{
    std::vector<int> pids;
    for (const ProcessEntry &e : ProcessSnapshot())
        if (SameExecutable(e.exeName, exeName))
            pids.push_back(e.pid);
    return pids;
}

class ProcessTest : public ::testing::Test
{
protected:
    CTempDevice device;
    std::vector<int> started;

    // This body runs before the device member is destroyed, so the programs are killed while their
    // root still exists. It also cleans up after a test that stopped early.
    ~ProcessTest() override
    {
        for (int pid : started)
            if (ProcessAlive(pid))
                kill(pid, SIGKILL);
    }

    // Returns 0 if the start failed, which callers check where they need a valid pid. EXPECT is
    // used because ASSERT works only in functions that return void.
    int Start(WStringView path, const std::vector<WString> &args)
    {
        int pid = 0;
        EXPECT_TRUE(CreateProcess(path, args, &pid)) << ToUtf8(path);
        if (pid > 0)
            started.push_back(pid);
        return pid;
    }
};

} // namespace

TEST_F(ProcessTest, ExecutableNameRule)
{
    device.WriteHostFile("Korvex-GMBH/Quillon/Narrel_Service", "");
    device.WriteHostFile("WINDOWS/wmplayer.exe", "");
    // The file on disk has no ending; the ".exe" asked for is dropped to find it.
    EXPECT_EQ(ExecutableHostPath(u"\\Korvex-GMBH\\Quillon\\Narrel_Service.exe"),
        device.Root() / "Korvex-GMBH/Quillon/Narrel_Service");
    EXPECT_EQ(ExecutableHostPath(u"\\korvex-gmbh\\quillon\\NARREL_SERVICE.EXE"),
        device.Root() / "Korvex-GMBH/Quillon/Narrel_Service");
    // Here the file itself ends in ".exe" and is found under its full name.
    EXPECT_EQ(ExecutableHostPath(u"\\WINDOWS\\wmplayer.exe"), device.Root() / "WINDOWS/wmplayer.exe");
    EXPECT_EQ(ExecutableHostPath(u"\\Korvex-GMBH\\Quillon\\Narrel_Service"),
        device.Root() / "Korvex-GMBH/Quillon/Narrel_Service");
    EXPECT_FALSE(ExecutableHostPath(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe"));
    EXPECT_FALSE(ExecutableHostPath(u"\\Korvex-GMBH\\Quillon")); // a folder

    struct Case
    {
        // The name a process has and the name asked for. An ".exe" at the very end may be present
        // on either side, but in "Narrel_Service.exe.bak" it is not at the end and does not count.
        WStringView entry, name;
        bool same;
    } cases[] = {
        { u"Narrel_Service", u"Narrel_Service.exe", true },
        { u"narrel_service.EXE", u"Narrel_Service.exe", true },
        { u"Narrel_Service", u"NARREL_SERVICE", true },
        { u"Narrel_Service2", u"Narrel_Service.exe", false },
        { u"Narrel_Monitor", u"Narrel_Service.exe", false },
        { u"Narrel_Service.exe.bak", u"Narrel_Service.exe", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameExecutable(c.entry, c.name), c.same) << ToUtf8(c.entry) << " / " << ToUtf8(c.name);
}

TEST_F(ProcessTest, ArgumentsArriveUnchangedAndNoZombieRemains)
{
    InstallHelper(device.Root(), "Korvex-GMBH/Quillon/Narrel_Service");
    const fs::path out = device.Root() / "args.out";
    // The first two are for the helper: its mode and the output file. The others would be split,
    // expanded or dropped if a shell or a joined command line came between.
    const std::vector<WString> args = { u"args", FromUtf8(out.string()), u"two words", u"\"quoted\" 'single'",
        u"$HOME `id` ; | > x", u"", u"Grüße" };
    const int pid = Start(u"\\Korvex-GMBH\\Quillon\\Narrel_Service.exe", args);
    ASSERT_GT(pid, 0);
    // The output file is complete only once the program has ended.
    ASSERT_TRUE(Eventually([&] { return !ProcessAlive(pid); }));
    std::string expected;
    // Starts at 2, behind the mode and the output path. The zero after each argument keeps the
    // empty one visible.
    for (size_t i = 2; i < args.size(); ++i)
        expected += ToUtf8(args[i]) + '\0';
    EXPECT_EQ(device.ReadHostFile("args.out"), expected);
    EXPECT_FALSE(fs::exists(device.Root() / "x"));
    // The program is not a child of ours: there is nothing left to reap.
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessTest, StartFailuresAreReported)
{
    // Not 0, so the check below proves that a failed start resets the pid.
    int pid = 123;
    EXPECT_FALSE(CreateProcess(u"\\Korvex-GMBH\\missing.exe", {}, &pid));
    EXPECT_EQ(pid, 0);
    device.WriteHostFile("noexec", "data");
    // The path resolves, so the failure comes from the file itself, which is plain data.
    EXPECT_FALSE(CreateProcess(u"\\noexec", {}, &pid));
    // Executable but exec fails (an interpreter that does not exist).
    device.WriteHostFile("broken", "#!/nonexistent/interpreter\n");
    fs::permissions(device.Root() / "broken", fs::perms(0755));
    // The failure appears only when the program is executed and still has to reach the caller.
    EXPECT_FALSE(CreateProcess(u"\\BROKEN", {}, &pid));
    // To kill(), 0 means the caller's own process group and -1 nearly every process, so neither
    // may be taken for a pid.
    EXPECT_FALSE(ProcessAlive(0));
    EXPECT_FALSE(ProcessAlive(-1));
    EXPECT_FALSE(TerminateProcess(0));
}

TEST_F(ProcessTest, TerminateByNameOnlyUnderTheSameDeviceRoot)
{
    InstallHelper(device.Root(), "Korvex-GMBH/Quillon/Narrel_Monitor");
    const int first = Start(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe", { u"wait" });
    const int second = Start(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe", { u"wait" });
    int other = 0;
    {
        // The same program in another device root.
        CTempDevice otherDevice;
        InstallHelper(otherDevice.Root(), "Korvex-GMBH/Quillon/Narrel_Monitor");
        // The same device path as above, but the other root is current now, so its copy is
        // started.
        other = Start(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe", { u"wait" });
        ASSERT_GT(other, 0);
        // first and second are running too, but they belong to the other root and must not be
        // listed.
        ASSERT_TRUE(Eventually([&] { return PidsNamed(u"Narrel_Monitor.exe") == std::vector<int> { other }; }));
        EXPECT_TRUE(ProcessAlive(other));
        // Its root goes away with otherDevice; the program keeps running from the deleted file.
    }
    // The first root is current again, and now the third program is the one left out.
    ASSERT_TRUE(Eventually([&] { return PidsNamed(u"Narrel_Monitor.exe").size() == 2; }));
    std::vector<int> pids = PidsNamed(u"narrel_monitor.exe");
    // The snapshot need not list the programs in the order they were started.
    std::sort(pids.begin(), pids.end());
    std::vector<int> expected = { first, second };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pids, expected);
    for (const ProcessEntry &e : ProcessSnapshot())
        if (e.pid == first) {
            // The name is that of the file on disk, without the ".exe" used to start it.
            EXPECT_EQ(e.exeName, u"Narrel_Monitor");
            EXPECT_EQ(e.devicePath, u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor");
        }
    for (int pid : pids)
        EXPECT_TRUE(TerminateProcess(pid));
    EXPECT_TRUE(Eventually([&] { return !ProcessAlive(first) && !ProcessAlive(second); }));
    EXPECT_TRUE(ProcessAlive(other));
    // It is not in the snapshot of this root, so it is killed directly by its pid.
    kill(other, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return !ProcessAlive(other); }));
}

TEST_F(ProcessTest, ProgramReplacedByRenameIsStillFound)
{
    InstallHelper(device.Root(), "Korvex-GMBH/Quillon/Narrel_Service");
    const int pid = Start(u"\\Korvex-GMBH\\Quillon\\Narrel_Service.exe", { u"wait" });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Eventually([&] { return PidsNamed(u"Narrel_Service.exe") == std::vector<int> { pid }; }));
    // The installer writes the new file under a temporary name and renames it over the old one.
    device.WriteHostFile("new/Narrel_Service", "new version");
    ASSERT_TRUE(ReplaceFile(u"\\new\\Narrel_Service", u"\\Korvex-GMBH\\Quillon\\Narrel_Service"));
    // The running program's old file is gone. On Linux the link /proc/<pid>/exe then ends in "
    // (deleted)", and the name must match in spite of that.
    EXPECT_EQ(PidsNamed(u"Narrel_Service.exe"), std::vector<int> { pid });
    ASSERT_TRUE(TerminateProcess(pid));
    EXPECT_TRUE(Eventually([&] { return !ProcessAlive(pid); }));
    EXPECT_TRUE(PidsNamed(u"Narrel_Service.exe").empty());
}
