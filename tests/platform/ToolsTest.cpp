// The device's command-line tools, run as a user would.
#include "Broadcast.h"
#include "Clipboard.h"
#include "Files.h"
#include "Registry.h"
#include "TempDevice.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

// Handed to posix_spawn so that a tool sees the variables the test has set, such as the device
// root.
extern char **environ;

namespace {

struct Result
{
    // Stays -1 when the pipe or the spawn fails or the tool dies from a signal. Exit codes run
    // from 0 to 255, so it cannot be mistaken for one.
    int status = -1;
    std::string out;
};

// Runs a tool without a shell and collects its standard output (with
// withErrors, its standard error too).
Result RunTool(const char *tool, std::vector<std::string> args, bool withErrors = false)
{
    Result result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), tool);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, tool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return result;
}

} // namespace

TEST(Tools, RegistryToolSetsQueriesDeletesAndExports)
{
    CTempDevice device;
    const char *reg = NARREL_REG_TOOL;
    EXPECT_NE(RunTool(reg, { "query", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValSpeak" }).status, 0); // no registry yet
    EXPECT_EQ(RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValSpeak", "dword", "0x0A323232" }).status, 0);
    EXPECT_EQ(
        RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "StrLangPath", "sz", "\\Storage Card\\Grüße\\" }).status,
        0);
    EXPECT_EQ(RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "Blob", "binary", "00ff10" }).status, 0);
    // Digits followed by other letters are refused as a whole, as is a binary value with half a
    // byte.
    EXPECT_NE(RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "Bad", "dword", "12abc" }).status, 0);
    EXPECT_NE(RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "Bad", "binary", "0" }).status, 0);

    // What the tool wrote is what the programs read.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), ERROR_SUCCESS);
    // The size goes in as the buffer's capacity in bytes and comes back as the bytes stored, so it
    // is set anew before the next query.
    uint32_t type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueEx(key, u"ValSpeak", &type, reinterpret_cast<uint8_t *>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x0A323232u);
    char16_t text[64] = {};
    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, u"StrLangPath", &type, reinterpret_cast<uint8_t *>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(WString(text), u"\\Storage Card\\Grüße\\");
    EXPECT_EQ(size, (WString(text).size() + 1) * 2); // with its terminator
    RegCloseKey(key);

    // Key and value are spelled in lower case here to show that lookup ignores case.
    Result q = RunTool(reg, { "query", "software\\korvex-gmbh\\narrel", "valspeak" });
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out, "REG_DWORD 0x0a323232 (171061810)\n");
    q = RunTool(reg, { "query", "SOFTWARE\\Korvex-GMBH\\Narrel", "StrLangPath" });
    EXPECT_EQ(q.out, "REG_SZ \\Storage Card\\Grüße\\\n");
    Result e = RunTool(reg, { "export" });
    EXPECT_EQ(e.status, 0);
    // Values come out by name and not in the order they were set, and backslashes are doubled
    // inside quotes.
    EXPECT_EQ(e.out,
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvex-GMBH\\Narrel]\n"
        "\"Blob\"=hex:00,ff,10\n"
        "\"StrLangPath\"=\"\\\\Storage Card\\\\Grüße\\\\\"\n"
        "\"ValSpeak\"=dword:0a323232\n");
    EXPECT_EQ(RunTool(reg, { "delete", "SOFTWARE\\Korvex-GMBH\\Narrel", "Blob" }).status, 0);
    EXPECT_NE(RunTool(reg, { "query", "SOFTWARE\\Korvex-GMBH\\Narrel", "Blob" }).status, 0);
    EXPECT_NE(RunTool(reg, { "delete", "SOFTWARE\\Missing", "Blob" }).status, 0);
    EXPECT_EQ(RegOpenKeyEx(u"SOFTWARE\\Missing", &key), ERROR_FILE_NOT_FOUND); // not created by the delete
    // Without a value name the key goes with everything below it: the Narrel key still held two
    // values, yet the export is then empty.
    EXPECT_EQ(RunTool(reg, { "delete", "SOFTWARE\\Korvex-GMBH" }).status, 0);
    EXPECT_EQ(RunTool(reg, { "export" }).out, "");
    EXPECT_NE(RunTool(reg, { "bogus" }).status, 0);
}

TEST(Tools, ClipboardToolHandsAnsiTextOver)
{
    CTempDevice device;
    const char *clip = NARREL_CLIP_TOOL;
    EXPECT_EQ(RunTool(clip, { "get" }).out, "");
    ASSERT_EQ(RunTool(clip, { "put", "Grüße €" }).status, 0);
    std::optional<std::string> block;
    ASSERT_TRUE(ClipboardLook(block));
    // The length 8 is given because the string would otherwise end at the first zero byte, and
    // that terminator is part of what is compared.
    EXPECT_EQ(block,
        std::string("Gr\xFC\xDF"
                    "e \x80\0",
            8)); // Windows-1252, terminated
    EXPECT_EQ(RunTool(clip, { "get" }).out, "Grüße €\n");
    // Unlike "get", this empties the channel after printing. What remains is a block of one zero
    // byte, not a missing block.
    EXPECT_EQ(RunTool(clip, { "take" }).out, "Grüße €\n");
    ASSERT_TRUE(ClipboardLook(block));
    EXPECT_EQ(block, std::string(1, '\0'));
    device.WriteHostFile("text.txt", "Zeile eins\nZeile zwei");
    ASSERT_EQ(RunTool(clip, { "put-file", device.Host("text.txt").string() }).status, 0);
    ASSERT_TRUE(ClipboardLook(block));
    // 11 bytes for the first line with its newline, 10 for the second and 1 for the terminator
    // make 22.
    EXPECT_EQ(block, std::string("Zeile eins\nZeile zwei\0", 22));
    EXPECT_NE(RunTool(clip, { "put-file", (device.Root() / "missing").string() }).status, 0);
}

TEST(Tools, ProvisionCreatesANewDeviceOnce)
{
    CTempDevice device;
    const fs::path root = device.Root() / "fresh";
    // Moves the device root to a folder that is not there yet, both for the tool and for the
    // registry calls made in this process.
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    Result first = RunTool(NARREL_PROVISION_TOOL, {});
    ASSERT_EQ(first.status, 0);
    EXPECT_NE(first.out.find("created"), std::string::npos);
    for (const char *folder : { "My Documents", "Storage Card", "WINDOWS", "Korvex-GMBH" })
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_TRUE(fs::exists(root / "registry.db"));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(u"SOFTWARE", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A second run changes nothing and keeps a folder the user renamed in other case.
    fs::rename(root / "WINDOWS", root / "Windows");
    Result second = RunTool(NARREL_PROVISION_TOOL, {});
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(second.out.find("created"), std::string::npos) << second.out;
    // The folder must be found under its new spelling; a comparison by exact case would have
    // created a second one beside it.
    EXPECT_FALSE(fs::exists(root / "WINDOWS"));
}

TEST(Tools, HelpShowsTheUsageAndDoesNothing)
{
    CTempDevice device;
    const fs::path root = device.Root() / "untouched";
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    for (const char *tool : { NARREL_PROVISION_TOOL, NARREL_REG_TOOL, NARREL_CLIP_TOOL, NARREL_PATH_TOOL }) {
        for (const char *help : { "--help", "-h" }) {
            const Result result = RunTool(tool, { help });
            EXPECT_EQ(result.status, 0) << tool << " " << help;
            EXPECT_NE(result.out.find("usage:"), std::string::npos) << tool << " " << help;
        }
    }
    EXPECT_FALSE(fs::exists(root)); // not provisioned, no channel or registry created
}

TEST(Tools, RegistryToolNamesWhyTheRegistryCannotBeUsed)
{
    CTempDevice device;
    const char *reg = NARREL_REG_TOOL;
    const auto query = [&] { return RunTool(reg, { "query", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValSpeak" }, true); };

    Result missing = query();
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.out.find("missing"), std::string::npos) << missing.out;

    ASSERT_EQ(RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValSpeak", "dword", "7" }).status, 0);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((device.Root() / "registry.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    Result locked = RunTool(reg, { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValSpeak", "dword", "8" }, true);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_NE(locked.status, 0);
    EXPECT_NE(locked.out.find("locked"), std::string::npos) << locked.out;
    std::printf("locked registry reported after %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));

    for (const char *suffix : { "", "-wal", "-shm" })
        fs::remove(device.Root() / (std::string("registry.db") + suffix));
    std::ofstream(device.Root() / "registry.db") << std::string(4096, 'x');
    Result foreign = query();
    EXPECT_NE(foreign.status, 0);
    EXPECT_NE(foreign.out.find("not a registry"), std::string::npos) << foreign.out;
}

// The scripts find device files through narrel-path, by the platform's rule.
TEST(Tools, PathToolFindsWithoutRegardToCaseAndRefusesAnAmbiguousName)
{
    CTempDevice device;
    device.WriteHostFile("WINDOWS/narrel-today", "");
    device.WriteHostFile("Home/Doc/a.txt", "");
    device.WriteHostFile("Home/DOC/b.txt", "");
    Result found = RunTool(NARREL_PATH_TOOL, { "\\windows\\NARREL-TODAY" });
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, (device.Root() / "WINDOWS/narrel-today").string() + "\n");
    EXPECT_EQ(RunTool(NARREL_PATH_TOOL, { "\\Home\\doc" }).status, 1) << "two folders match";
    EXPECT_EQ(RunTool(NARREL_PATH_TOOL, { "\\WINDOWS\\missing" }).status, 1);
    EXPECT_EQ(RunTool(NARREL_PATH_TOOL, {}).status, 2);
}

// A value whose length does not fit its type is shown as what is stored: its
// type, its byte count and its bytes, never as a number it is not.
TEST(Tools, RegistryToolShowsAnIrregularValueAsItsTypeAndBytes)
{
    CTempDevice device;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), ERROR_SUCCESS);
    const struct
    {
        const char16_t *name;
        uint32_t type;
        std::string bytes;
        const char *shown;
    } cases[] = {
        { u"OwnVoice", REG_DWORD, "1", "REG_DWORD of 1 byte (a DWORD has 4): 31 \"1\"\n" },
        { u"Short", REG_DWORD, std::string("\x1e\0", 2), "REG_DWORD of 2 bytes (a DWORD has 4): 1e 00\n" },
        { u"Whole", REG_DWORD, std::string("\x1e\0\0\0", 4), "REG_DWORD 0x0000001e (30)\n" },
        { u"Odd", REG_SZ, std::string("A\0B", 3), "REG_SZ of 3 bytes (not whole UTF-16 characters): 41 00 42\n" },
        { u"Blob", REG_BINARY, std::string("\x00\xff", 2), "REG_BINARY of 2 bytes: 00 ff\n" },
        { u"Other", 7, "ab", "type 7 of 2 bytes: 61 62 \"ab\"\n" },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(RegSetValueEx(key, c.name, c.type, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                      static_cast<uint32_t>(c.bytes.size())),
            ERROR_SUCCESS);
        const Result q = RunTool(NARREL_REG_TOOL, { "query", "SOFTWARE\\Korvex-GMBH\\Narrel", ToUtf8(c.name) });
        EXPECT_EQ(q.status, 0) << ToUtf8(c.name);
        EXPECT_EQ(q.out, c.shown);
    }
    RegCloseKey(key);
}

// narrel-stop says whether it stopped a reading: 0 when the service stopped
// one, 1 with the reason when nothing was read or nothing of the suite runs.
TEST(Tools, StopToolTellsWhetherAReadingWasStopped)
{
    CTempDevice device;
    const struct
    {
        const char *what;
        int listeners; // 0: none, 1: one that does not answer (the Today screen), 2: also the service
        std::optional<int64_t> serviceAnswer;
        int status;
        const char *message;
    } cases[] = {
        { "nothing runs", 0, std::nullopt, 1, "no program of the suite runs" },
        { "no service", 1, std::nullopt, 1, "the speech service does not run" },
        { "nothing read", 2, 0, 1, "nothing was being read" },
        { "a reading", 2, 1, 0, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> heard { 0 };
        std::unique_ptr<CBroadcastListener> today, service;
        if (c.listeners >= 1)
            today = std::make_unique<CBroadcastListener>(
                [&](const BroadcastMessage &m) { heard += m.message == StopReadingMessage ? 1 : 0; });
        if (c.listeners >= 2)
            service = std::make_unique<CBroadcastListener>(
                AnsweringListener {}, [&](const BroadcastMessage &m) -> std::optional<int64_t> {
                    heard += m.message == StopReadingMessage ? 1 : 0;
                    return c.serviceAnswer;
                });
        const auto started = std::chrono::steady_clock::now();
        const Result result = RunTool(NARREL_STOP_TOOL, {}, true);
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        if (c.status == 0) {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(heard.load(), c.listeners);
        std::printf("%s: answered after %lld ms\n", c.what,
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count()));
    }
}

// The report of narrel-provision reaches a file as it does a terminal, and a
// report that cannot be written is an error, not a silent success.
TEST(Tools, ProvisionReportsIntoAFileAndFailsWhenItCannot)
{
    CTempDevice device;
    const auto provision = [&](const char *stdoutPath, std::string &errors) {
        setenv("NARREL_DEVICE_ROOT", (device.Root() / "fresh").c_str(), 1);
        int errorPipe[2];
        if (pipe(errorPipe) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
        char *argv[] = { const_cast<char *>(NARREL_PROVISION_TOOL), nullptr };
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, NARREL_PROVISION_TOOL, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(errorPipe[1]);
        char buffer[4096];
        ssize_t n;
        while (rc == 0 && (n = read(errorPipe[0], buffer, sizeof buffer)) > 0)
            errors.append(buffer, static_cast<size_t>(n));
        close(errorPipe[0]);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const fs::path report = device.Root() / "report.txt";
    std::string errors;
    EXPECT_EQ(provision(report.c_str(), errors), 0) << errors;
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("created registry"), std::string::npos) << text;
    EXPECT_NE(text.find("created folder \\WINDOWS"), std::string::npos) << text;

    errors.clear();
    EXPECT_EQ(provision("/dev/full", errors), 1);
    EXPECT_NE(errors.find("cannot write its report"), std::string::npos) << errors;
}
