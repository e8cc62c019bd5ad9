// narrel-install on a temporary device with a small package: the real setup
// library and a few stand-in files.
#include "SettingsStore.h"
#include "TempDevice.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result
{
    int exitCode = -1;
    std::string output; // standard output and standard error
};

Result RunInstaller(const std::vector<std::string> &arguments)
{
    std::vector<std::string> args { NARREL_INSTALLER };
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Result result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::u16string> DataRoot()
{
    SettingsRecord record {};
    if (LoadDataRoot(record) != 0)
        return std::nullopt;
    return std::u16string(record.StrLangPath);
}

class InstallerTest : public ::testing::Test
{
protected:
    CTempDevice device;
    fs::path package;

    void SetUp() override
    {
        package = device.Root().parent_path() / (device.Root().filename().string() + "-package");
        fs::create_directories(package);
        fs::copy_file(NARREL_SETUP_LIBRARY, package / "libNarrel_Setup.so");
        WritePackageFile("Narrel_Service", "service 1");
        WritePackageFile("Narrel_Helper", "helper 1");
        WritePackageFile("GER_W.vdf", "german voice");
    }
    void TearDown() override { fs::remove_all(package); }

    void WritePackageFile(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(package / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    bool Exists(const std::string &devicePath) const { return fs::exists(device.Host(devicePath)); }
};

TEST_F(InstallerTest, InstallsIntoTheHomeFolderAndRemovesAgain)
{
    const Result installed = RunInstaller({ "install", package.string() });
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_NE(installed.output.find("copied Narrel_Service"), std::string::npos) << installed.output;
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/Narrel_Service"), "service 1");
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/GER_W/voice.vdf"), "german voice");
    EXPECT_TRUE(fs::is_directory(device.Host("Korvex-GMBH/Quillon/KVPollingIn")));
    EXPECT_EQ(DataRoot(), u"\\Korvex-GMBH\\Quillon\\");
    // No temporary file is left behind.
    for (const fs::directory_entry &entry : fs::directory_iterator(device.Host("Korvex-GMBH/Quillon")))
        EXPECT_NE(entry.path().filename().string().rfind("$~$", 0), 0u) << entry.path();

    device.WriteHostFile("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT", "a read document");
    const Result removed = RunInstaller({ "remove" });
    ASSERT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/Narrel_Service"));
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/Narrel_Helper"));
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/GER_W/voice.vdf"));
    // The user's documents, the folders and the settings stay.
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/KVPollingOut/REPORT.TXT"), "a read document");
    EXPECT_EQ(DataRoot(), u"\\Korvex-GMBH\\Quillon\\");

    const Result again = RunInstaller({ "remove" });
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("not installed"), std::string::npos) << again.output;
}

TEST_F(InstallerTest, TheReadMeTheVoiceMessageNamesIsInstalledHome)
{
    // The build's package carries it; installed from it, it lies in the home folder unchanged.
    std::ifstream in(fs::path(NARREL_PACKAGE_DIR) / "ReadMe.TXT", std::ios::binary);
    ASSERT_TRUE(in) << "the package holds no ReadMe.TXT";
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    WritePackageFile("ReadMe.TXT", readme);
    const Result installed = RunInstaller({ "install", package.string() });
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/ReadMe.TXT"), readme);

    // Windows-1252 with CR LF, as the device's editor reads it.
    for (size_t i = 0; i < readme.size(); ++i) {
        if (readme[i] == '\n') {
            ASSERT_TRUE(i > 0 && readme[i - 1] == '\r') << "a bare line feed at byte " << i;
        }
    }
    EXPECT_NE(readme.find("Tonh\xF6he"), std::string::npos) << "umlauts in Windows-1252";
    EXPECT_FALSE(platform::IsValidUtf8(readme)) << "UTF-8, not Windows-1252";
    // Both languages, the messages that send the user here, every voice folder the service reads.
    for (const char *text : { "Die notwendigen Sprachedateien fehlen",
             "Fault at the access to the data for the speech generation", "GER_W\\voice.vdf", "GER_M\\voice.vdf",
             "ENG_W\\voice.vdf", "FRA_W\\voice.vdf", "SPA_W\\voice.vdf", "ITA_W\\voice.vdf" })
        EXPECT_NE(readme.find(text), std::string::npos) << text;
}

TEST_F(InstallerTest, InstallationOnAStorageCardPutsTheProgramsHome)
{
    const Result installed = RunInstaller({ "install", package.string(), "\\Storage Card\\Narrel" });
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_EQ(DataRoot(), u"\\Storage Card\\Narrel\\");
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/Narrel_Service"), "service 1");
    EXPECT_FALSE(Exists("Storage Card/Narrel/Narrel_Service"));
    EXPECT_EQ(device.ReadHostFile("Storage Card/Narrel/GER_W/voice.vdf"), "german voice");

    ASSERT_EQ(RunInstaller({ "remove" }).exitCode, 0);
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/Narrel_Service"));
    EXPECT_FALSE(Exists("Storage Card/Narrel/GER_W/voice.vdf"));
    EXPECT_TRUE(fs::is_directory(device.Host("Storage Card/Narrel/NarrelData")));
}

TEST_F(InstallerTest, ReinstallationLeavesARunningProgramItsOldFile)
{
    ASSERT_EQ(RunInstaller({ "install", package.string() }).exitCode, 0);
    // A program that still runs holds its file open.
    const int held = open(device.Host("Korvex-GMBH/Quillon/Narrel_Helper").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    WritePackageFile("Narrel_Helper", "helper 2, longer");
    const Result again = RunInstaller({ "install", package.string() });
    ASSERT_EQ(again.exitCode, 0) << again.output;
    char old[32] = {};
    EXPECT_EQ(pread(held, old, sizeof old - 1, 0), 8);
    EXPECT_STREQ(old, "helper 1");
    close(held);
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/Narrel_Helper"), "helper 2, longer");
}

TEST_F(InstallerTest, FailuresTheUserMustKnowOf)
{
    fs::create_directories(package.parent_path() / "empty-package");
    const std::u16string longFolder = u"\\Storage Card\\" + std::u16string(250, u'x');
    struct Case
    {
        const char *what;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        { "missing package", { "install", (package / "missing").string() }, "package folder" },
        { "package without setup library", { "install", (package.parent_path() / "empty-package").string() },
            "no setup library" },
        { "install folder too long for the data root", { "install", package.string(), platform::ToUtf8(longFolder) },
            "longer than the 254 characters" },
        { "not a device path", { "install", package.string(), "Korvex-GMBH" }, "device path" },
        { "no arguments", {}, "usage" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = RunInstaller(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(DataRoot(), std::nullopt);
        EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/Narrel_Service"));
    }
    fs::remove_all(package.parent_path() / "empty-package");

    // A device root that does not exist.
    const std::string missingRoot = (device.Root() / "no-such-device").string();
    setenv("NARREL_DEVICE_ROOT", missingRoot.c_str(), 1);
    const Result result = RunInstaller({ "install", package.string() });
    setenv("NARREL_DEVICE_ROOT", device.Root().c_str(), 1);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("does not exist"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(missingRoot));
}

} // namespace
