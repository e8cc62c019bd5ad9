// The setup hooks on a temporary device, called by name from the built library
// as the installer calls them.
#include "SetupHooks.h"
#include "Broadcast.h"
#include "Files.h"
#include "IniReader.h"
#include "Process.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Given to the hooks without a closing backslash; the data root they store has one.
const char16_t kHome[] = u"\\Korvex-GMBH\\Quillon";

// Sixteen voice folders and three for documents. The hook has to create them in the install
// folder, even those for which the package brings no voice.
const char *const kFolders[]
    = { "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W", "NED_W", "POR_W", "SWE_W", "RUS_W", "POL_W", "CHI_W",
          "GERENG_W", "FRAENG_W", "SPAENG_W", "ITAENG_W", "NarrelData", "KVPollingIn", "KVPollingOut" };

// Holds the library open for as long as the four function pointers are used. If loading fails the
// pointers stay null, and SetUp stops the test before one is called.
struct Hooks
{
    void *handle = nullptr;
    InstallInitFunction installInit = nullptr;
    InstallExitFunction installExit = nullptr;
    UninstallInitFunction uninstallInit = nullptr;
    UninstallExitFunction uninstallExit = nullptr;

    Hooks()
    {
        // RTLD_NOW reports an unresolved symbol here instead of in the middle of a hook, and
        // RTLD_LOCAL keeps the library's symbols from serving other libraries loaded later.
        handle = dlopen(NARREL_SETUP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        // The names are looked up as plain strings, so a hook that is renamed or exported with C++
        // name mangling gives null here and not a link error.
        installInit = reinterpret_cast<InstallInitFunction>(dlsym(handle, "Install_Init"));
        installExit = reinterpret_cast<InstallExitFunction>(dlsym(handle, "Install_Exit"));
        uninstallInit = reinterpret_cast<UninstallInitFunction>(dlsym(handle, "Uninstall_Init"));
        uninstallExit = reinterpret_cast<UninstallExitFunction>(dlsym(handle, "Uninstall_Exit"));
    }
    ~Hooks()
    {
        if (handle)
            dlclose(handle);
    }
};

// A missing key, a missing value and one of the wrong type or size all give nullopt. A stored 0 is
// therefore distinct from "not there", which the checks on ValAlive and FontSize need.
std::optional<uint32_t> Dword(const char16_t *name)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(settings::ProductKey, &key) != platform::ERROR_SUCCESS)
        return std::nullopt;
    uint32_t value = 0, type = 0, size = sizeof value;
    const long rc = platform::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t *>(&value), &size);
    platform::RegCloseKey(key);
    if (rc != platform::ERROR_SUCCESS || type != platform::REG_DWORD || size != 4)
        return std::nullopt;
    return value;
}

// Creates the key if needed, so a test can plant settings before any hook has run.
void SetDword(const char16_t *name, uint32_t value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), platform::ERROR_SUCCESS);
    platform::RegSetValueEx(key, name, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), 4);
    platform::RegCloseKey(key);
}

std::optional<std::u16string> DataRoot()
{
    SettingsRecord record {};
    if (LoadDataRoot(record) != 0)
        return std::nullopt;
    return std::u16string(record.StrLangPath);
}

// A test lays out files and registry values as an earlier installation or the installer would have
// left them, calls one hook directly, and examines the device. `device` is declared before
// `hooks`, so the library is unloaded while the device still exists.
class SetupHooksTest : public ::testing::Test
{
protected:
    CTempDevice device;
    Hooks hooks;

    void SetUp() override
    {
        ASSERT_NE(hooks.handle, nullptr) << dlerror();
        ASSERT_TRUE(hooks.installInit && hooks.installExit && hooks.uninstallInit && hooks.uninstallExit);
    }

    // A package as the installer leaves it in the install folder before Install_Exit.
    void CopyPackage(const std::string &folder)
    {
        device.WriteHostFile(folder + "/Narrel_Service", "service");
        device.WriteHostFile(folder + "/Narrel_Monitor", "monitor");
        device.WriteHostFile(folder + "/GER_W.vdf", "german voice");
        // The extension is in capitals on purpose: this voice is placed only if the hook ignores
        // case.
        device.WriteHostFile(folder + "/ENG_W.VDF", "english voice");
    }

    int InstallExit(const std::u16string &folder) { return hooks.installExit(nullptr, folder.c_str(), 0, 0, 0, 0, 0); }

    bool Exists(const std::string &devicePath) const { return fs::exists(device.Host(devicePath)); }
};

TEST_F(SetupHooksTest, FirstInstallationIntoTheHomeFolder)
{
    CopyPackage("Korvex-GMBH/Quillon");
    EXPECT_EQ(InstallExit(kHome), 0);

    // Nothing was stored before, so these are the values the hook itself brings.
    EXPECT_EQ(Dword(u"ValSpeak"), 0x0A323232u);
    EXPECT_EQ(Dword(u"ValUsedLang"), 1u);
    EXPECT_EQ(Dword(u"ValWaitStart"), 50u);
    EXPECT_EQ(Dword(u"FontSize"), 0u);
    EXPECT_EQ(Dword(u"ValAlive"), 0u);
    EXPECT_EQ(DataRoot(), u"\\Korvex-GMBH\\Quillon\\");
    for (const char *folder : kFolders)
        EXPECT_TRUE(fs::is_directory(device.Host(std::string("Korvex-GMBH/Quillon/") + folder))) << folder;

    // Voice files in their folders (the extension matched in any case), programs where they were.
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/GER_W/voice.vdf"), "german voice");
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/ENG_W/voice.vdf"), "english voice");
    // The voices are moved: a copy left beside the folders would take the space twice.
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/GER_W.vdf"));
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/ENG_W.VDF"));
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/Narrel_Service"), "service");
}

// With ValSpeak, ValUsedLang and ValWaitStart all present, the stored choices win over the
// defaults. The running state does not: ValAlive goes back to 0, and the data root follows the new
// folder.
TEST_F(SetupHooksTest, ReinstallationKeepsTheUsersSettings)
{
    CopyPackage("Korvex-GMBH/Quillon");
    SetDword(u"ValSpeak", 0x02404040);
    SetDword(u"ValUsedLang", 0x43);
    SetDword(u"ValWaitStart", 7);
    SetDword(u"FontSize", 12);
    SetDword(u"ValAlive", 123456);
    SettingsRecord old {};
    std::u16string oldRoot = u"\\Storage Card\\Old\\";
    // The record was zeroed, so the copied characters are followed by a terminator although the
    // string's own is not copied.
    std::copy(oldRoot.begin(), oldRoot.end(), old.StrLangPath);
    ASSERT_EQ(SaveDataRoot(old), 0);

    EXPECT_EQ(InstallExit(kHome), 0);
    EXPECT_EQ(Dword(u"ValSpeak"), 0x02404040u);
    EXPECT_EQ(Dword(u"ValUsedLang"), 0x43u);
    EXPECT_EQ(Dword(u"ValWaitStart"), 7u);
    EXPECT_EQ(Dword(u"FontSize"), 12u);
    EXPECT_EQ(Dword(u"ValAlive"), 0u);
    EXPECT_EQ(DataRoot(), u"\\Korvex-GMBH\\Quillon\\");
}

// ValWaitStart is missing here, and that is enough to reset the other two as well: the stored
// 0x02404040 and language 3 are replaced. The three values are kept or defaulted as one set.
TEST_F(SetupHooksTest, MissingSettingValueBringsBackTheDefaults)
{
    SetDword(u"ValSpeak", 0x02404040);
    SetDword(u"ValUsedLang", 3);
    SetDword(u"FontSize", 12);
    EXPECT_EQ(InstallExit(kHome), 0);
    EXPECT_EQ(Dword(u"ValSpeak"), 0x0A323232u);
    EXPECT_EQ(Dword(u"ValUsedLang"), 1u);
    EXPECT_EQ(Dword(u"ValWaitStart"), 50u);
}

// Voices have to be sorted into their folders before the remaining plain files go to the home
// folder, or the .vdf files would be carried along. readme.txt shows that the move is not limited
// to known program names.
TEST_F(SetupHooksTest, InstallationOnAStorageCardMovesEveryPlainFileHome)
{
    CopyPackage("Storage Card/Narrel");
    device.WriteHostFile("Storage Card/Narrel/readme.txt", "readme");
    device.WriteHostFile("Storage Card/Narrel/NarrelData/report.txt", "a document");
    EXPECT_EQ(InstallExit(u"\\Storage Card\\Narrel"), 0);

    EXPECT_EQ(DataRoot(), u"\\Storage Card\\Narrel\\");
    for (const char *folder : kFolders)
        EXPECT_TRUE(fs::is_directory(device.Host(std::string("Storage Card/Narrel/") + folder))) << folder;
    EXPECT_EQ(device.ReadHostFile("Storage Card/Narrel/GER_W/voice.vdf"), "german voice");
    for (const char *file : { "Narrel_Service", "Narrel_Monitor", "readme.txt" }) {
        EXPECT_FALSE(Exists(std::string("Storage Card/Narrel/") + file)) << file;
        EXPECT_TRUE(Exists(std::string("Korvex-GMBH/Quillon/") + file)) << file;
    }
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/Narrel_Service"), "service");
    // Folders and what is in them stay on the card.
    EXPECT_EQ(device.ReadHostFile("Storage Card/Narrel/NarrelData/report.txt"), "a document");
    // The home folder receives files alone; the voice folders are made just on the card.
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/GER_W"));
}

// The options file of the text input page: the package's sample where there
// is none, on a first installation onto a storage card too; a user's own file
// stays at every installation.
TEST_F(SetupHooksTest, SampleOptionsFileWhereThereIsNone)
{
    const std::string sample = "; sample\n[Button_PPC]\nButton_PPC_OwnVoice_Enable=0\n";
    CopyPackage("Storage Card/Narrel");
    device.WriteHostFile("Storage Card/Narrel/QuillonCE_PPC_config.ini.sample", sample);
    EXPECT_EQ(InstallExit(u"\\Storage Card\\Narrel"), 0);
    // The phrase program's path is added where the file does not name one.
    const std::string phrasePath
        = "[ExePath_PPC]\nExePath_PPC_Redewendungen=\\Korvex-GMBH\\Quillon\\Narrel_Phrases.exe\n";
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini"), sample + "\n" + phrasePath);

    device.WriteHostFile(
        "Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini", "[Button_PPC]\nButton_PPC_OwnVoice_Enable=1\n");
    CopyPackage("Korvex-GMBH/Quillon");
    device.WriteHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini.sample", sample);
    EXPECT_EQ(InstallExit(kHome), 0);
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini"),
        "[Button_PPC]\nButton_PPC_OwnVoice_Enable=1\n\n" + phrasePath);
}

// The phrase button's program: written where the value is missing or still
// the page's default, in the section the page reads; a program of the user's
// own and every other byte of the file stay.
TEST_F(SetupHooksTest, ThePhraseProgramsPathIsWrittenWhereTheDefaultStands)
{
    const std::string path = "ExePath_PPC_Redewendungen=\\Korvex-GMBH\\Quillon\\Narrel_Phrases.exe";
    struct Case
    {
        const char *what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        { "the default, CR LF",
            "[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n[ExePath_PPC]\r\n"
            "ExePath_PPC_Redewendungen=\\TEST.EXE \r\n[MyOwnVoice_PPC]\r\nWordPath_PPC=\\W\\\r\n",
            "[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n[ExePath_PPC]\r\n" + path
                + "\r\n[MyOwnVoice_PPC]\r\nWordPath_PPC=\\W\\\r\n" },
        { "an empty value", "[exepath_ppc]\nExePath_PPC_Redewendungen=\n", "[exepath_ppc]\n" + path + "\n" },
        { "the section without the key, another after it", "[ExePath_PPC]\n; mine\n\n[Other]\nx=1\n",
            "[ExePath_PPC]\n; mine\n\n" + path + "\n[Other]\nx=1\n" },
        { "the key in another section only", "[Other]\nExePath_PPC_Redewendungen=\\mine.exe",
            "[Other]\nExePath_PPC_Redewendungen=\\mine.exe\n\n[ExePath_PPC]\n" + path + "\n" },
        { "a program of the user's own", "[ExePath_PPC]\nExePath_PPC_Redewendungen=\\Programme\\Sprich.exe\n",
            "[ExePath_PPC]\nExePath_PPC_Redewendungen=\\Programme\\Sprich.exe\n" },
    };
    for (const Case &c : cases) {
        device.WriteHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini", c.before);
        CopyPackage("Korvex-GMBH/Quillon");
        EXPECT_EQ(InstallExit(kHome), 0);
        EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini"), c.after) << c.what;
        // What the text input page reads from it.
        IniReader ini(IniReader::Flavor::Config);
        ASSERT_TRUE(ini.LoadBytes(c.after));
        char program[1024];
        ini.GetString("ExePath_PPC", "ExePath_PPC_Redewendungen", program, sizeof program, "\\test.exe");
        EXPECT_STRNE(program, "\\test.exe") << c.what;
    }
    // Without any options file (no sample in the package) one naming the program is made.
    fs::remove(device.Host("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini"));
    EXPECT_EQ(InstallExit(kHome), 0);
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini"), "[ExePath_PPC]\r\n" + path + "\r\n");
}

// The shipped sample reads as own voice off, with both recording folders named,
// and the phrase button on.
TEST(SampleOptionsFile, OwnVoiceOffWithItsFoldersAndThePhraseButtonOn)
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/resources/config/QuillonCE_PPC_config.ini.sample", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    IniReader ini(IniReader::Flavor::Config);
    ASSERT_TRUE(ini.LoadBytes(text));
    int enabled = -1;
    ini.GetInt("Button_PPC", "Button_PPC_OwnVoice_Enable", enabled, 1);
    EXPECT_EQ(enabled, 0);
    char folder[1024];
    ASSERT_TRUE(ini.GetString("MyOwnVoice_PPC", "WordPath_PPC", folder, sizeof folder));
    EXPECT_STREQ(folder, "\\My Documents\\Wort\\");
    ASSERT_TRUE(ini.GetString("MyOwnVoice_PPC", "SilbePath_PPC", folder, sizeof folder));
    EXPECT_STREQ(folder, "\\My Documents\\Silbe\\");
    // The phrase button is on and starts the suite's phrase program.
    ini.GetInt("Button_PPC", "ExeButton_PPC_Redewendungen_Enable", enabled, 0);
    EXPECT_EQ(enabled, 1);
    ASSERT_TRUE(ini.GetString("ExePath_PPC", "ExePath_PPC_Redewendungen", folder, sizeof folder));
    EXPECT_STREQ(folder, "\\Korvex-GMBH\\Quillon\\Narrel_Phrases.exe");
}

// "\KORVEX-gmbh" must be recognised as the home prefix in spite of its case; otherwise the
// programs would be moved to Quillon. The data root keeps the spelling that was passed in.
TEST_F(SetupHooksTest, HomePrefixInOtherCaseCountsAsHome)
{
    CopyPackage("Korvex-GMBH/Other");
    EXPECT_EQ(InstallExit(u"\\KORVEX-gmbh\\Other"), 0);
    EXPECT_EQ(DataRoot(), u"\\KORVEX-gmbh\\Other\\");
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Other/Narrel_Service"), "service");
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon"));
    EXPECT_TRUE(fs::is_directory(device.Host("Korvex-GMBH/Other/KVPollingIn")));
}

// XYZ_W is not among the known folders, so the hook neither creates one nor discards the file, and
// the other voices are still placed.
TEST_F(SetupHooksTest, VoiceFileWithoutVoiceFolderStays)
{
    CopyPackage("Korvex-GMBH/Quillon");
    device.WriteHostFile("Korvex-GMBH/Quillon/XYZ_W.vdf", "unknown voice");
    EXPECT_EQ(InstallExit(kHome), 0);
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/XYZ_W.vdf"), "unknown voice");
    EXPECT_FALSE(Exists("Korvex-GMBH/Quillon/XYZ_W"));
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/GER_W/voice.vdf"), "german voice");
}

TEST_F(SetupHooksTest, DataRootIsWrittenOnlyWhenTheFolderFits)
{
    // A path of exactly `length` characters made of short components.
    const auto folderOf = [](size_t length) {
        std::u16string folder = u"\\Storage Card";
        // Each round adds 11 characters while more than 12 are missing, which leaves 2 to 12: room
        // for the backslash and at least one x. For 254, the 13 of the prefix and 21 rounds make
        // 244, then come the backslash and nine x. A length below 13 would wrap the unsigned
        // difference.
        while (length - folder.size() > 12)
            folder += u"\\abcdefghij";
        folder += u'\\';
        folder.append(length - folder.size(), u'x');
        return folder;
    };
    struct Case
    {
        size_t length;
        // The added backslash counts too: 254 becomes 255 and is stored, 255 would become 256 and
        // is not.
        bool written;
    } cases[] = { { 254, true }, { 255, false }, { 300, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // A new device for each length, so the data root stored by the 254 case cannot show up in
        // the two that expect none.
        CTempDevice fresh;
        const std::u16string folder = folderOf(c.length);
        ASSERT_EQ(folder.size(), c.length);
        ASSERT_TRUE(fs::create_directories(fresh.Host(platform::ToUtf8(folder))));
        // Success is returned even when the data root was left out, so the return value does not
        // tell whether it was written.
        EXPECT_EQ(InstallExit(folder), 0);
        if (c.written)
            EXPECT_EQ(DataRoot(), folder + u"\\");
        else
            EXPECT_EQ(DataRoot(), std::nullopt);
        // The other steps go on.
        EXPECT_EQ(Dword(u"ValAlive"), 0u);
        EXPECT_EQ(Dword(u"ValSpeak"), 0x0A323232u);
        EXPECT_TRUE(fs::is_directory(fresh.Host(platform::ToUtf8(folder) + "/KVPollingOut")));
    }
}

// Programs of the suite as stand-ins that only run; returns their pids.
std::vector<int> StartPrograms(CTempDevice &device, const std::vector<std::string> &names)
{
    std::vector<int> pids;
    for (const std::string &name : names) {
        const fs::path target = device.Host("Korvex-GMBH/Quillon/" + name);
        fs::create_directories(target.parent_path());
        // The calling test runs its body twice on the same device, so the second round finds the
        // files of the first and has to replace them.
        fs::copy_file(NARREL_IDLE_PROGRAM, target, fs::copy_options::overwrite_existing);
    }
    for (const std::string &name : names) {
        int pid = 0;
        // The device path ends in .exe while the file copied above has no extension; starting it
        // relies on the platform layer mapping one to the other. On failure the pid stays 0.
        EXPECT_TRUE(platform::CreateProcess(u"\\Korvex-GMBH\\Quillon\\" + platform::FromUtf8(name) + u".exe", {}, &pid))
            << name;
        pids.push_back(pid);
    }
    return pids;
}

// Termination may take a moment to show, so this polls up to 500 times at 10 ms, about five
// seconds. The final query also counts a process that ended during the last sleep.
bool WaitGone(int pid)
{
    for (int i = 0; i < 500 && platform::ProcessAlive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !platform::ProcessAlive(pid);
}

TEST_F(SetupHooksTest, StoppingTerminatesTheSuiteOnThisDeviceOnly)
{
    for (bool install : { true, false }) {
        SCOPED_TRACE(install ? "Install_Init" : "Uninstall_Init");
        // A monitor of another device root must survive.
        int foreign = 0;
        {
            // CreateProcess takes a device path and resolves it under the current root. The
            // foreign monitor is therefore started while `other` is that root, and the variable is
            // pointed back to the test's device before its own programs start and the hook runs.
            CTempDevice other;
            foreign = StartPrograms(other, { "Narrel_Monitor" }).at(0);
            setenv("NARREL_DEVICE_ROOT", device.Root().c_str(), 1);
            std::vector<int> mine
                = StartPrograms(device, { "Narrel_Monitor", "Narrel_Service", "Narrel_Config", "Narrel_Today_Host" });
            // Two copies of the monitor, started from the same file.
            int second = 0;
            ASSERT_TRUE(platform::CreateProcess(u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe", {}, &second));
            // Becomes mine[4], after the four programs above. Both monitors have to go, so the
            // hook cannot stop at the first match.
            mine.push_back(second);
            EXPECT_EQ(install ? hooks.installInit(nullptr, 1, 0, kHome) : hooks.uninstallInit(nullptr, kHome), 0);
            for (int pid : { mine[0], mine[1], mine[2], mine[4] })
                EXPECT_TRUE(WaitGone(pid)) << pid;
            // A program that is not one of the three is left alone.
            EXPECT_TRUE(platform::ProcessAlive(mine[3]));
            platform::TerminateProcess(mine[3]);
            // Same program name, other root: matching by name alone would have ended this one too.
            EXPECT_TRUE(platform::ProcessAlive(foreign));
            platform::TerminateProcess(foreign);
        }
    }
}

TEST_F(SetupHooksTest, InstallAndRemovalEndWithTheTodayReload)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<platform::BroadcastMessage> received;
    platform::CBroadcastListener listener([&](const platform::BroadcastMessage &m) {
        // The settings store announces the defaults it saves (wParam 0); only
        // the Today reload is of interest here.
        if (m.message == 0x001Au && m.wParam == 0)
            return;
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(m);
        changed.notify_all();
    });
    ASSERT_TRUE(listener.IsListening());
    const auto waitFor = [&](size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return received.size() >= count; });
    };
    CopyPackage("Korvex-GMBH/Quillon");
    EXPECT_EQ(InstallExit(kHome), 0);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(hooks.uninstallExit(nullptr), 0);
    ASSERT_TRUE(waitFor(2));
    std::lock_guard<std::mutex> guard(lock);
    for (const platform::BroadcastMessage &m : received) {
        EXPECT_EQ(m.message, 0x001Au);
        EXPECT_EQ(m.wParam, 0xF2u);
        EXPECT_EQ(m.lParam, 0);
    }
    // The hooks leave everything in place at removal.
    EXPECT_EQ(DataRoot(), u"\\Korvex-GMBH\\Quillon\\");
    EXPECT_TRUE(fs::is_directory(device.Host("Korvex-GMBH/Quillon/KVPollingIn")));
}

} // namespace
