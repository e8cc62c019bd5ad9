// Device paths and file operations: case-insensitive, case-preserving
// resolution, the device root as a boundary, whole-file writes and copies.
#include "Files.h"
#include "Device.h"
#include "OutsideFolder.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test
{
protected:
    CTempDevice device;

    // Sorted because a folder listing has no fixed order. The sort goes by bytes, so "Sub.txt"
    // comes before "a.TXT". A failed search is reported as a test failure and gives an empty list
    // or whatever was found.
    std::vector<std::string> Names(const WString &pattern)
    {
        std::vector<FindEntry> entries;
        EXPECT_TRUE(FindFiles(pattern, entries)) << ToUtf8(pattern);
        std::vector<std::string> names;
        for (const FindEntry &e : entries)
            names.push_back(ToUtf8(e.name));
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(FilesTest, DeviceRootFromEnvironmentAndDefaults)
{
    EXPECT_EQ(DeviceRoot(), device.Root());
    const std::string saved = device.Root().string();
    const char *oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may become invalid when the environment is
    // changed below.
    const std::string home = oldHome ? oldHome : "";
    const char *oldData = std::getenv("XDG_DATA_HOME");
    const std::string data = oldData ? oldData : "";
    // This variable comes first; the defaults show only once it is gone.
    unsetenv("NARREL_DEVICE_ROOT");
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(DeviceRoot(), fs::path("/data/home/narrel/device"));
    // Without XDG_DATA_HOME the path falls back to ".local/share" below HOME.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/user", 1);
    EXPECT_EQ(DeviceRoot(), fs::path("/home/user/.local/share/narrel/device"));
    // Put back before the fixture is destroyed, so that later code sees the test's own root again.
    setenv("NARREL_DEVICE_ROOT", saved.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    // The old pointer serves only as a flag here; the value comes from the copy. A variable that
    // was not set stays unset.
    if (oldData)
        setenv("XDG_DATA_HOME", data.c_str(), 1);
}

TEST_F(FilesTest, ComponentsResolveWithoutRegardToCase)
{
    device.WriteHostFile("Korvex-GMBH/Quillon/report.txt", "hello");
    auto host = HostPath(u"\\KORVEX-gmbh\\quillon\\REPORT.TXT");
    ASSERT_TRUE(host);
    // The result has the spelling found on disk, not the one asked for.
    EXPECT_EQ(*host, device.Root() / "Korvex-GMBH/Quillon/report.txt");
    EXPECT_EQ(HostPath(u"/korvex-gmbh/QUILLON/Report.txt"), host); // '/' separates too
    EXPECT_EQ(HostPath(u"\\"), device.Root());
    // Without a second argument the whole path has to exist.
    EXPECT_FALSE(HostPath(u"\\Korvex-GMBH\\missing.txt"));
    // For creating, the last component may be missing and keeps an existing name of other case.
    EXPECT_EQ(HostPath(u"\\korvex-gmbh\\quillon\\new.TXT", Resolve::ForCreate),
        device.Root() / "Korvex-GMBH/Quillon/new.TXT");
    // An existing file wins over the spelling asked for, so creating does not add a second file
    // that differs only in case.
    EXPECT_EQ(HostPath(u"\\korvex-gmbh\\quillon\\REPORT.txt", Resolve::ForCreate), host);
    // Only the last component may be missing; the folder above it must exist.
    EXPECT_FALSE(HostPath(u"\\nofolder\\new.txt", Resolve::ForCreate));
    // The way back also gives the spelling on disk, with backslashes and a leading one.
    EXPECT_EQ(DevicePathOf(*host), WString(u"\\Korvex-GMBH\\Quillon\\report.txt"));
    // A host path outside the device root has no device path.
    EXPECT_FALSE(DevicePathOf("/etc/passwd"));
}

TEST_F(FilesTest, NonAsciiNamesFoldToo)
{
    device.WriteHostFile("My Documents/Übung.txt", "x");
    ASSERT_TRUE(HostPath(u"\\my documents\\übUNG.TXT"));
    device.WriteHostFile("Straße.txt", "x");
    // The sharp s matches itself between letters of either case.
    EXPECT_TRUE(HostPath(u"\\STRAßE.TXT"));
    // Folding goes character by character, so one sharp s never matches the two letters "SS".
    EXPECT_FALSE(HostPath(u"\\STRASSE.TXT"));
}

TEST_F(FilesTest, ExactMatchWinsAndAmbiguousNamesFail)
{
    // The two names differ only in case, so this test needs a host file system that tells them
    // apart.
    device.WriteHostFile("dir/Read.txt", "mixed");
    device.WriteHostFile("dir/READ.TXT", "upper");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(u"\\dir\\READ.TXT", bytes));
    EXPECT_EQ(bytes, "upper");
    ASSERT_TRUE(ReadWholeFile(u"\\dir\\Read.txt", bytes));
    EXPECT_EQ(bytes, "mixed");
    // Neither matches exactly: no guess.
    EXPECT_FALSE(ReadWholeFile(u"\\dir\\read.txt", bytes));
    EXPECT_FALSE(DeleteFile(u"\\dir\\read.txt"));
    EXPECT_FALSE(CopyFile(u"\\dir\\read.txt", u"\\dir\\copy.txt", false));
    EXPECT_FALSE(MoveFile(u"\\dir\\read.txt", u"\\dir\\moved.txt"));
    // Writing must not settle the question by creating a third file "read.txt".
    EXPECT_FALSE(WriteWholeFile(u"\\dir\\read.txt", "new"));
    EXPECT_EQ(device.ReadHostFile("dir/Read.txt"), "mixed");
    EXPECT_EQ(device.ReadHostFile("dir/READ.TXT"), "upper");
}

TEST_F(FilesTest, PathsNeverLeaveTheRoot)
{
    fs::create_directories(device.Root() / "inner");
    device.WriteHostFile("inner/file.txt", "in");
    // The second path would end inside the root, at a file that exists. It is refused all the
    // same: a ".." component is rejected wherever the path would lead.
    const WString refused[]
        = { u"\\..\\outside.txt", u"\\inner\\..\\inner\\file.txt", u"..", u"\\inner\\..", u"/inner/../../etc/passwd" };
    for (const WString &p : refused) {
        EXPECT_FALSE(HostPath(p)) << ToUtf8(p);
        EXPECT_FALSE(HostPath(p, Resolve::ForCreate)) << ToUtf8(p);
        EXPECT_FALSE(WriteWholeFile(p, "x")) << ToUtf8(p);
    }
    // A host-absolute path is taken as a device path, inside the root.
    auto inside = HostPath(u"/etc/passwd", Resolve::Existing);
    // The device has no "etc" folder yet, and the one of the host must not be used in its place.
    EXPECT_FALSE(inside);
    fs::create_directories(device.Root() / "etc");
    EXPECT_EQ(HostPath(u"/etc/passwd", Resolve::ForCreate), device.Root() / "etc/passwd");
    // A symbolic link that points out of the device is not followed.
    fs::create_symlink("/etc", device.Root() / "link");
    EXPECT_FALSE(HostPath(u"\\link\\passwd"));
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(u"\\link\\passwd", bytes));
    EXPECT_FALSE(WriteWholeFile(u"\\link\\narrel-test", "x"));
    EXPECT_TRUE(HostPath(u"\\.\\inner\\.\\FILE.txt")); // "." is harmless
}

TEST_F(FilesTest, WriteReplacesTheFileOfOtherCaseAndKeepsItsName)
{
    device.WriteHostFile("Notes.TXT", "old");
    // An unusual mode, so the check below can tell a kept mode from the default of a newly made
    // file.
    chmod(device.Host("Notes.TXT").c_str(), 0640);
    ASSERT_TRUE(WriteWholeFile(u"\\notes.txt", "new content"));
    EXPECT_EQ(device.ReadHostFile("Notes.TXT"), "new content");
    // A second file in the caller's spelling would make later lookups ambiguous.
    EXPECT_FALSE(fs::exists(device.Root() / "notes.txt"));
    struct stat st;
    ASSERT_EQ(stat(device.Host("Notes.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The pattern lists the whole root, so a leftover under another name would show up here.
    EXPECT_EQ(Names(u"\\*.*"), std::vector<std::string> { "Notes.TXT" }); // no temporary file left
    ASSERT_TRUE(WriteWholeFile(u"\\empty.bin", ""));
    // Starts non-empty, so reading an empty file has to clear the string.
    std::string bytes = "x";
    ASSERT_TRUE(ReadWholeFile(u"\\EMPTY.bin", bytes));
    EXPECT_EQ(bytes, "");
    // The length 4 keeps the bytes after the embedded zero: 'a', 0, 'b', 0xFF.
    const std::string binary("a\0b\xFF", 4);
    ASSERT_TRUE(WriteWholeFile(u"\\binary", binary));
    ASSERT_TRUE(ReadWholeFile(u"\\BINARY", bytes));
    EXPECT_EQ(bytes, binary);
}

TEST_F(FilesTest, CopyResolvesCaseAndRefusesItself)
{
    device.WriteHostFile("src/Voice.vdf", "voice");
    chmod(device.Host("src/Voice.vdf").c_str(), 0755);
    fs::create_directories(device.Root() / "GER_W");
    // The target does not exist yet, so it takes the caller's spelling "voice.vdf", while its
    // folder keeps the "GER_W" from disk.
    ASSERT_TRUE(CopyFile(u"\\SRC\\voice.VDF", u"\\ger_w\\voice.vdf", true));
    EXPECT_EQ(device.ReadHostFile("GER_W/voice.vdf"), "voice");
    struct stat st;
    ASSERT_EQ(stat(device.Host("GER_W/voice.vdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // installed programs stay executable
    // failIfExists sees the target in any case; without it the old file is replaced in place.
    EXPECT_FALSE(CopyFile(u"\\src\\Voice.vdf", u"\\GER_W\\VOICE.VDF", true));
    // New content, so that the next copy visibly replaces the old one.
    device.WriteHostFile("src/Voice.vdf", "voice 2");
    ASSERT_TRUE(CopyFile(u"\\src\\Voice.vdf", u"\\GER_W\\VOICE.VDF", false));
    EXPECT_EQ(device.ReadHostFile("GER_W/voice.vdf"), "voice 2");
    EXPECT_FALSE(fs::exists(device.Root() / "GER_W/VOICE.VDF"));
    // Onto itself, under any spelling: fails and the file is intact.
    EXPECT_FALSE(CopyFile(u"\\src\\Voice.vdf", u"\\src\\Voice.vdf", false));
    // The two paths differ as text but resolve to the same host file. Opening the target for
    // writing first would empty the source.
    EXPECT_FALSE(CopyFile(u"\\src\\Voice.vdf", u"\\SRC\\VOICE.VDF", false));
    EXPECT_EQ(device.ReadHostFile("src/Voice.vdf"), "voice 2");
    EXPECT_FALSE(CopyFile(u"\\src\\none.vdf", u"\\GER_W\\x.vdf", false));
    EXPECT_FALSE(CopyFile(u"\\src\\Voice.vdf", u"\\nofolder\\x.vdf", false));
    EXPECT_FALSE(CopyFile(u"\\src", u"\\GER_W\\folder", false)); // folders are not copied
}

TEST_F(FilesTest, RenameAndDelete)
{
    device.WriteHostFile("KVPollingIn/report.txt", "doc");
    fs::create_directories(device.Root() / "KVPollingOut");
    ASSERT_TRUE(MoveFile(u"\\kvpollingin\\REPORT.TXT", u"\\KVPOLLINGOUT\\REPORT.TXT"));
    EXPECT_EQ(device.ReadHostFile("KVPollingOut/REPORT.TXT"), "doc");
    EXPECT_FALSE(FileExists(u"\\KVPollingIn\\report.txt"));
    // A target of other case counts as existing.
    device.WriteHostFile("KVPollingIn/other.txt", "other");
    EXPECT_FALSE(MoveFile(u"\\KVPollingIn\\other.txt", u"\\KVPollingOut\\report.txt"));
    ASSERT_TRUE(ReplaceFile(u"\\KVPollingIn\\other.txt", u"\\KVPollingOut\\report.txt"));
    EXPECT_EQ(device.ReadHostFile("KVPollingOut/REPORT.TXT"), "other");
    // Renaming to another case of the same name changes the case.
    ASSERT_TRUE(MoveFile(u"\\KVPollingOut\\REPORT.TXT", u"\\KVPollingOut\\Report.txt"));
    EXPECT_EQ(Names(u"\\KVPollingOut\\*"), std::vector<std::string> { "Report.txt" });
    ASSERT_TRUE(DeleteFile(u"\\kvpollingout\\REPORT.txt"));
    EXPECT_FALSE(FileExists(u"\\KVPollingOut\\Report.txt"));
    EXPECT_FALSE(DeleteFile(u"\\KVPollingOut\\Report.txt"));
    EXPECT_FALSE(DeleteFile(u"\\KVPollingOut")); // a folder is not a file

    // A link that leads out of the device is moved as the link it is; what it
    // points at stays where it is, untouched.
    const fs::path outside = device.Root().parent_path() / (device.Root().filename().string() + "-outside.txt");
    std::ofstream(outside) << "outside";
    fs::create_symlink(outside, device.Root() / "KVPollingOut/NOTIZ.TXT");
    ASSERT_TRUE(MoveFile(u"\\KVPollingOut\\NOTIZ.TXT", u"\\KVPollingOut\\NOTIZ~1.TXT"));
    EXPECT_TRUE(fs::is_symlink(device.Root() / "KVPollingOut/NOTIZ~1.TXT"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(device.Root() / "KVPollingOut/NOTIZ.TXT")));
    std::string kept;
    std::getline(std::ifstream(outside), kept);
    EXPECT_EQ(kept, "outside");
    fs::remove(outside);
}

TEST_F(FilesTest, Folders)
{
    ASSERT_TRUE(CreateDirectory(u"\\Korvex-GMBH"));
    EXPECT_FALSE(CreateDirectory(u"\\KORVEX-GMBH")); // exists in other case
    ASSERT_TRUE(CreateDirectory(u"\\korvex-gmbh\\Quillon"));
    EXPECT_TRUE(fs::is_directory(device.Root() / "Korvex-GMBH/Quillon"));
    EXPECT_FALSE(CreateDirectory(u"\\missing\\child"));
    EXPECT_TRUE(DirectoryExists(u"\\KORVEX-GMBH\\QUILLON"));
    // FileExists is true for a folder too; DirectoryExists tells the two apart.
    EXPECT_TRUE(FileExists(u"\\KORVEX-GMBH\\QUILLON"));
    device.WriteHostFile("Korvex-GMBH/file", "");
    EXPECT_FALSE(DirectoryExists(u"\\Korvex-GMBH\\file"));
    // It still holds "Quillon" and "file". Removal is not recursive.
    EXPECT_FALSE(RemoveDirectory(u"\\korvex-gmbh")); // not empty
    ASSERT_TRUE(RemoveDirectory(u"\\korvex-gmbh\\quillon"));
    EXPECT_FALSE(DirectoryExists(u"\\Korvex-GMBH\\Quillon"));
}

TEST_F(FilesTest, FindFilesMatchesPatternsWithoutRegardToCase)
{
    // Five bytes of content each, which the size check below relies on.
    for (const char *name : { "a.TXT", "b.txt", "c.Tdf", "noext", "sound.WAV", "x.txt.bak" })
        device.WriteHostFile(std::string("dir/") + name, "12345");
    fs::create_directories(device.Root() / "dir/Sub.txt");
    // The expected names stand in the byte order that Names sorts them into. "*.*" also matches
    // "noext", which has no dot, as on Windows. "*.txt" must reach the end of the name, so
    // "x.txt.bak" is left out, and "?" stands for one character, so "?.TXT" skips "Sub.txt".
    struct Case
    {
        WString pattern;
        std::vector<std::string> names;
    } cases[] = {
        { u"\\DIR\\*.*", { "Sub.txt", "a.TXT", "b.txt", "c.Tdf", "noext", "sound.WAV", "x.txt.bak" } },
        { u"\\dir\\*", { "Sub.txt", "a.TXT", "b.txt", "c.Tdf", "noext", "sound.WAV", "x.txt.bak" } },
        { u"\\dir\\*.txt", { "Sub.txt", "a.TXT", "b.txt" } },
        { u"\\dir\\*.tdf", { "c.Tdf" } },
        { u"\\dir\\*.wav", { "sound.WAV" } },
        { u"\\dir\\?.TXT", { "a.TXT", "b.txt" } },
        { u"\\dir\\*.none", {} },
        { u"\\dir\\NOEXT", { "noext" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Names(c.pattern), c.names) << ToUtf8(c.pattern);
    std::vector<FindEntry> entries;
    ASSERT_TRUE(FindFiles(u"\\dir\\sub.*", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].directory);
    // The same vector is used again; one entry afterwards shows that a search replaces the old
    // results instead of adding to them.
    ASSERT_TRUE(FindFiles(u"\\dir\\a.txt", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_FALSE(entries[0].directory);
    // A missing folder is a failure, while a pattern without a match, like "*.none" above,
    // succeeds with an empty list.
    EXPECT_FALSE(FindFiles(u"\\missing\\*.*", entries));
}

TEST_F(FilesTest, FindFilesSkipsHostNamesThatAreNotUtf8)
{
    device.WriteHostFile("dir/good.txt", "");
    device.WriteHostFile("dir/bad\xE4.txt", ""); // a Latin-1 name from another tool
    EXPECT_EQ(Names(u"\\dir\\*.txt"), std::vector<std::string> { "good.txt" });
    EXPECT_TRUE(FileExists(u"\\dir\\GOOD.TXT"));

    // Asked for, they are handed back as the host's bytes, filtered by the pattern.
    device.WriteHostFile("dir/M\xFCller.doc", "");
    std::vector<FindEntry> entries;
    std::vector<std::string> unnamed { "stale" };
    ASSERT_TRUE(FindFiles(u"\\dir\\*.TXT", entries, &unnamed));
    EXPECT_EQ(unnamed, std::vector<std::string> { "bad\xE4.txt" });
    ASSERT_TRUE(FindFiles(u"\\dir\\*.*", entries, &unnamed));
    std::sort(unnamed.begin(), unnamed.end());
    EXPECT_EQ(unnamed, (std::vector<std::string> { "M\xFCller.doc", "bad\xE4.txt" }));
}

TEST_F(FilesTest, DeviceFileReadWriteSeek)
{
    fs::create_directories(device.Root() / "Data");
    CDeviceFile file;
    // Opening for reading does not create the file, though its folder exists.
    EXPECT_FALSE(file.Open(u"\\data\\jobs.tdf", CDeviceFile::Mode::Read));
    ASSERT_TRUE(file.Open(u"\\data\\jobs.tdf", CDeviceFile::Mode::Write));
    ASSERT_TRUE(file.Write("0123456789", 10));
    file.Close();
    EXPECT_TRUE(fs::exists(device.Root() / "Data/jobs.tdf"));
    ASSERT_TRUE(file.Open(u"\\DATA\\JOBS.TDF", CDeviceFile::Mode::Read));
    EXPECT_EQ(file.Length(), 10);
    ASSERT_TRUE(file.Seek(6));
    // Filled with zeros, so the 4 bytes read below are followed by a terminator for the string
    // comparison.
    char buffer[16] = {};
    // From position 6 of 10 only 4 bytes are left. A short read is a success and returns the real
    // count.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "6789");
    // At the end of the file the result is 0; the -1 below means that the file is not open.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(file.Write("x", 1)); // opened for reading
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 1), -1);
    // Writing truncates the file of other case, keeping its name.
    ASSERT_TRUE(file.Open(u"\\data\\JOBS.tdf", CDeviceFile::Mode::Write));
    // The file held 10 bytes. Only "ab" may be left afterwards, not "ab23456789".
    ASSERT_TRUE(file.Write("ab", 2));
    file.Close();
    EXPECT_EQ(device.ReadHostFile("Data/jobs.tdf"), "ab");
    EXPECT_FALSE(file.Open(u"\\Data", CDeviceFile::Mode::Read)); // a folder
}

namespace {

// Every way the platform writes a file under a final name.
struct Writer
{
    const char *name;
    bool (*write)(const WString &path);
};

bool WriteWhole(const WString &path)
{
    return WriteWholeFile(path, "new");
}
bool CopyOnto(const WString &path)
{
    return WriteWholeFile(u"\\source.txt", "new") && CopyFile(u"\\source.txt", path, false);
}
bool OpenForWrite(const WString &path)
{
    CDeviceFile file;
    return file.Open(path, CDeviceFile::Mode::Write) && file.Write("new", 3) && file.Close();
}
bool RenameOnto(const WString &path)
{
    return WriteWholeFile(u"\\moved.txt", "new") && ReplaceFile(u"\\moved.txt", path);
}
bool Replacing(const WString &path)
{
    CReplacingFile file;
    return file.Create(path) && file.Write("new", 3) && file.Commit();
}
bool FromHost(const WString &path)
{
    const fs::path from = DeviceRoot() / "host-source";
    std::ofstream(from) << "new";
    return CopyHostFileInto(from, path, 0644);
}

const Writer Writers[]
    = { { "WriteWholeFile", WriteWhole }, { "CopyFile", CopyOnto }, { "CDeviceFile::Write", OpenForWrite },
          { "ReplaceFile", RenameOnto }, { "CReplacingFile", Replacing }, { "CopyHostFileInto", FromHost } };

} // namespace

TEST_F(FilesTest, LinkUnderAFinalNameIsReplacedNeverFollowed)
{
    for (const Writer &writer : Writers) {
        for (const bool dangling : { false, true }) {
            SCOPED_TRACE(std::string(writer.name) + (dangling ? ", dangling link" : ", link to a file"));
            COutsideFolder outside;
            const fs::path target = dangling ? outside.Path() / "created-outside" : outside.Secret();
            const fs::path link = device.Root() / "Final.WAV";
            fs::remove(link);
            fs::create_symlink(target, link);
            outside.Touched();

            EXPECT_TRUE(writer.write(u"\\final.wav"));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
            EXPECT_EQ(device.ReadHostFile("Final.WAV"), "new");
            EXPECT_EQ(outside.Touched(), std::vector<std::string>());
            EXPECT_FALSE(fs::exists(outside.Path() / "created-outside"));
            std::ifstream secret(outside.Secret());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
        }
    }
}

TEST_F(FilesTest, TemporaryNamesAreFreshHiddenAndRemovable)
{
    const WString a = TemporaryPathFor(u"\\Data\\NOTES.WAV");
    const WString b = TemporaryPathFor(u"\\Data\\NOTES.WAV");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with(u"\\Data\\$~$NOTES.WAV.")) << ToUtf8(a);
    const WString name = a.substr(6);
    EXPECT_TRUE(IsTemporaryName(name));
    EXPECT_TRUE(IsTemporaryNameOf(name, u"notes.wav"));
    EXPECT_EQ(TemporaryFinalName(u"$~$$~$a.txt.0123456789abcdef.0123456789abcdef"), u"a.txt");
    for (const WString other : { u"$~$ReadAloud.TXT", u"$~$20261218.tmp", u"$~$a.txt.0123456789ABCDEF", u"a.txt" })
        EXPECT_FALSE(IsTemporaryName(other)) << ToUtf8(other);

    // A name too long for its temporary form is shortened there, not refused.
    const std::string longName(250, 'x');
    EXPECT_TRUE(WriteWholeFile(FromUtf8("\\" + longName), "long"));
    EXPECT_EQ(device.ReadHostFile(longName), "long");

    device.WriteHostFile("$~$NOTES.WAV.0123456789abcdef", "half");
    device.WriteHostFile("$~$OTHER.WAV.0123456789abcdef", "half");
    device.WriteHostFile("$~$ReadAloud.TXT", "a document");
    EXPECT_EQ(Names(u"\\*.*"), (std::vector<std::string> { "$~$ReadAloud.TXT", longName }));
    EXPECT_EQ(RemoveTemporaries(u"\\", u"notes.wav"), 1);
    EXPECT_TRUE(fs::exists(device.Host("$~$OTHER.WAV.0123456789abcdef")));
    EXPECT_EQ(RemoveTemporaries(u"\\"), 1);
    EXPECT_TRUE(fs::exists(device.Host("$~$ReadAloud.TXT")));
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndNothingWaits)
{
    COutsideFolder outside;
    ASSERT_EQ(::mkfifo(device.Host("fifo.txt").c_str(), 0600), 0);
    fs::create_directories(device.Host("folder.txt"));
    fs::create_symlink(outside.Secret(), device.Host("out.txt"));
    fs::create_symlink("/dev/zero", device.Host("zero.txt"));
    device.WriteHostFile("real.txt", "real");
    fs::create_symlink(device.Host("real.txt"), device.Host("inside.txt"));
    outside.Touched();

    for (const WString path : { u"\\fifo.txt", u"\\folder.txt", u"\\out.txt", u"\\zero.txt" }) {
        SCOPED_TRACE(ToUtf8(path));
        std::string bytes;
        EXPECT_FALSE(ReadWholeFile(path, bytes));
        CDeviceFile file;
        EXPECT_FALSE(file.Open(path, CDeviceFile::Mode::Read));
        EXPECT_FALSE(file.Open(path, CDeviceFile::Mode::ReadWrite));
        EXPECT_FALSE(CopyFile(path, u"\\copy.txt", false));
        EXPECT_EQ(OpenRegularFile(path), -1);
    }
    EXPECT_FALSE(fs::exists(device.Host("copy.txt")));
    EXPECT_EQ(outside.Touched(), std::vector<std::string>());
    // A link that stays inside the device is still read.
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(u"\\inside.txt", bytes));
    EXPECT_EQ(bytes, "real");

    std::vector<FindEntry> entries;
    ASSERT_TRUE(FindFiles(u"\\*.txt", entries));
    for (const FindEntry &e : entries)
        EXPECT_EQ(e.regular, ToUtf8(e.name) == "real.txt") << ToUtf8(e.name);
}

namespace {

// The host names in a folder, temporary ones included.
std::vector<std::string> HostNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A hand-over never replaces what another writer put under its name: a name
// that is taken, also in other case or by a link, leaves the temporary file for
// another name; with a free one it commits.
TEST_F(FilesTest, CommitNewKeepsTheTemporaryWhileTheNameIsTaken)
{
    const struct
    {
        const char *what;
        std::function<void(const fs::path &)> take;
    } cases[] = {
        { "the same name", [](const fs::path &name) { std::ofstream(name) << "theirs"; } },
        { "a name in other case",
            [](const fs::path &name) { std::ofstream(name.parent_path() / "REPORT.TXT") << "theirs"; } },
        { "a dangling link", [](const fs::path &name) { fs::create_symlink("nowhere", name); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = device.Host("Out");
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.take(folder / "report.txt");
        const std::vector<std::string> before = HostNames(folder);

        CReplacingFile file;
        ASSERT_TRUE(file.Create(u"\\Out\\report.txt", 0600, false));
        ASSERT_TRUE(file.Write("mine", 4));
        const fs::path temporary = file.TemporaryHostPath();
        errno = 0;
        EXPECT_FALSE(file.CommitNew());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(fs::is_regular_file(temporary));
        errno = 0;
        EXPECT_FALSE(file.CommitNew()) << "asked again, the name is still taken";
        EXPECT_EQ(errno, EEXIST);

        ASSERT_TRUE(file.SetFinalName(u"report_2.txt"));
        EXPECT_TRUE(file.CommitNew());
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(device.ReadHostFile("Out/report_2.txt"), "mine");
        EXPECT_EQ(fs::status(folder / "report_2.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
        std::vector<std::string> after = before;
        after.push_back("report_2.txt");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(HostNames(folder), after) << "what was there is untouched, nothing else is left";
    }

    // A name that cannot be one in the same folder is refused before any rename.
    CReplacingFile file;
    ASSERT_TRUE(file.Create(u"\\Out\\other.txt"));
    for (const WString bad : { u"", u".", u"..", u"sub\\x.txt", u"sub/x.txt" })
        EXPECT_FALSE(file.SetFinalName(bad)) << ToUtf8(bad);
}

namespace {

// What fsync was called on in this program, in order: the path of each
// descriptor, and for a folder whether the file being watched had its new
// content by then (the rename came first).
struct SyncCall
{
    std::string path;
    bool folder = false;
    bool watchedInPlace = false;
};
std::vector<SyncCall> g_syncs;
fs::path g_watched;
std::string g_watchedContent;

} // namespace

// The platform's fsync calls land here (this program's own definition wins
// over the C library's) and are recorded before the real system call.
extern "C" int fsync(int fd)
{
    SyncCall call;
    std::error_code ec;
    call.path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    struct stat st;
    call.folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (call.folder && !g_watched.empty()) {
        std::ifstream in(g_watched, std::ios::binary);
        call.watchedInPlace = in && std::string(std::istreambuf_iterator<char>(in), {}) == g_watchedContent;
    }
    g_syncs.push_back(call);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// A synced commit puts the file's data on the disk under its temporary name,
// renames it, then syncs the folder's entry; a plain one syncs nothing. (Whether
// a commit is whole at any moment is shown by the power-loss test, which kills
// writers at random points.)
TEST_F(FilesTest, SyncedCommitsSyncTheFileBeforeItsNameAndTheFolderAfter)
{
    fs::create_directories(device.Host("Data"));
    const fs::path folder = fs::canonical(device.Host("Data"));
    const std::string content = "position 42";
    const struct
    {
        const char *what;
        std::function<bool(Durability)> commit;
    } writers[] = {
        { "WriteWholeFile", [&](Durability d) { return WriteWholeFile(u"\\Data\\pos.dat", content, d); } },
        { "Commit",
            [&](Durability d) {
                CReplacingFile file;
                return file.Create(u"\\Data\\pos.dat", 0600, false) && file.Write(content.data(), content.size())
                    && file.Commit(d);
            } },
        { "CommitNew",
            [&](Durability d) {
                fs::remove(folder / "pos.dat");
                CReplacingFile file;
                return file.Create(u"\\Data\\pos.dat") && file.Write(content.data(), content.size())
                    && file.CommitNew(d);
            } },
        { "Commit of a released descriptor",
            [&](Durability d) {
                CReplacingFile file;
                if (!file.Create(u"\\Data\\pos.dat"))
                    return false;
                const int fd = file.Descriptor();
                file.ReleaseDescriptor();
                const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
                return ::close(fd) == 0 && written && file.Commit(d);
            } },
    };
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer.what);
        g_watched = folder / "pos.dat";
        g_watchedContent = content;
        g_syncs.clear();
        ASSERT_TRUE(writer.commit(Durability::Plain));
        EXPECT_TRUE(g_syncs.empty());

        fs::remove(folder / "pos.dat");
        g_syncs.clear();
        ASSERT_TRUE(writer.commit(Durability::Synced));
        g_watched.clear();
        EXPECT_EQ(device.ReadHostFile("Data/pos.dat"), content);
        ASSERT_EQ(g_syncs.size(), 2u);
        EXPECT_FALSE(g_syncs[0].folder);
        EXPECT_EQ(fs::path(g_syncs[0].path).parent_path(), folder);
        EXPECT_TRUE(fs::path(g_syncs[0].path).filename().string().starts_with("$~$pos.dat.")) << g_syncs[0].path;
        EXPECT_TRUE(g_syncs[1].folder);
        EXPECT_EQ(fs::path(g_syncs[1].path), folder);
        EXPECT_TRUE(g_syncs[1].watchedInPlace) << "the folder is synced after the rename";
    }
}
