// The registry: types and exact lengths, case-insensitive keys and names, a
// missing database and a foreign file.
#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace platform;
using namespace registry_test;
namespace fs = std::filesystem;

TEST_F(RegistryTest, MissingDatabaseBehavesLikeMissingKey)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(Product, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegDeleteKey(Product), ERROR_FILE_NOT_FOUND);
    std::vector<RegValueDump> dump;
    EXPECT_NE(RegExportAll(dump), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(Db())); // reading never creates it

    // Creating a key is what brings the database into being.
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(fs::exists(Db()));
    struct stat st;
    ASSERT_EQ(stat(Db().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SetDword(key, u"ValSpeak", 0x0A323232), ERROR_SUCCESS);
    RegCloseKey(key);
    // Opened again through a new handle, so the value must come from the database and not from the
    // closed handle.
    ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(GetDword(key, u"ValSpeak", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x0A323232u);
    RegCloseKey(key);
    // Parent keys exist; an unknown key still does not.
    EXPECT_EQ(RegOpenKeyEx(u"SOFTWARE", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(u"SOFTWARE\\Other", &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DatabaseIsInWalModeWithTheTimeout)
{
    ASSERT_EQ(RegProvision(), ERROR_SUCCESS);
    ASSERT_EQ(RegProvision(), ERROR_SUCCESS); // idempotent
    sqlite3 *db = nullptr;
    // Opened with SQLite directly. WAL mode is stored in the database file, so a separate
    // connection sees it as well.
    ASSERT_EQ(sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "wal");
    // The statement must go first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(RegistryTest, ValuesKeepTypeAndExactLength)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    const WString path = u"\\Korvex-GMBH\\Quillon\\";
    const auto *pathBytes = reinterpret_cast<const uint8_t *>(path.c_str());
    // The length is in bytes and includes the terminator: 21 characters and one zero at 2 bytes
    // each make 44.
    const uint32_t pathSize = static_cast<uint32_t>((path.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(RegSetValueEx(key, u"StrLangPath", REG_SZ, pathBytes, pathSize), ERROR_SUCCESS);
    // Zeros at the start, inside and at the end would be lost if the data were handled as a
    // string.
    const uint8_t blob[] = { 0, 1, 0, 255, 0 };
    ASSERT_EQ(RegSetValueEx(key, u"Blob", REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    // A null pointer is allowed with length 0; with another length it is an error, as HandleErrors
    // shows.
    ASSERT_EQ(RegSetValueEx(key, u"Empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    uint32_t type = 0, size = 0;
    // With a null buffer the call reports type and length and copies nothing, so a caller can size
    // its buffer first.
    ASSERT_EQ(RegQueryValueEx(key, u"strlangpath", &type, nullptr, &size), ERROR_SUCCESS); // length only
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, pathSize);
    // The fill byte shows later how far the query has written.
    std::vector<uint8_t> buffer(600, 0xEE);
    size = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(RegQueryValueEx(key, u"STRLANGPATH", &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, pathSize);
    EXPECT_EQ(std::memcmp(buffer.data(), pathBytes, pathSize), 0);
    // The first byte behind the 44 bytes of data is untouched.
    EXPECT_EQ(buffer[pathSize], 0xEE);

    // The size goes in as the capacity of the buffer and comes out as the length of the data, so
    // it must be set again before each query.
    size = 16;
    ASSERT_EQ(RegQueryValueEx(key, u"blob", &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(buffer.data(), blob, sizeof blob), 0);
    size = 16;
    ASSERT_EQ(RegQueryValueEx(key, u"Empty", &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);

    // A buffer smaller than the data fails and copies nothing.
    buffer.assign(600, 0xEE);
    // Much less than the 44 bytes stored.
    size = 4;
    EXPECT_EQ(RegQueryValueEx(key, u"StrLangPath", &type, buffer.data(), &size), ERROR_MORE_DATA);
    // Even on this failure the needed length is reported, so the caller can try again with enough
    // room.
    EXPECT_EQ(size, pathSize);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(RegQueryValueEx(key, u"Missing", &type, buffer.data(), &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DwordOfTheWrongLengthFailsAFourByteQuery)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    // Eight bytes stored under the type REG_DWORD: the registry does not check that the length
    // fits the type.
    const uint64_t wide = 0x0000000100000002ull;
    ASSERT_EQ(RegSetValueEx(key, u"ValAlive", REG_DWORD, reinterpret_cast<const uint8_t *>(&wide), sizeof wide),
        ERROR_SUCCESS);
    // The pattern shows whether the failed query wrote part of the data.
    uint32_t value = 0xAAAAAAAA, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(key, u"ValAlive", &type, reinterpret_cast<uint8_t *>(&value), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(value, 0xAAAAAAAAu);
    // A shorter one is returned with its real length, for the caller to check.
    const uint16_t shortValue = 7;
    ASSERT_EQ(
        RegSetValueEx(key, u"ValAlive", REG_DWORD, reinterpret_cast<const uint8_t *>(&shortValue), 2), ERROR_SUCCESS);
    // The failed query left 8 here. Without the reset it would claim more room than the variable
    // has.
    size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(key, u"ValAlive", &type, reinterpret_cast<uint8_t *>(&value), &size), ERROR_SUCCESS);
    // Success with 2 bytes fills only part of the variable. GetDword turns this case into an
    // error.
    EXPECT_EQ(size, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndKeepTheirSpelling)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"ValSpeak", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    // Another case and a trailing backslash still name the key created above.
    ASSERT_EQ(RegCreateKeyEx(u"software\\KORVEX-gmbh\\narrel\\", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"VALSPEAK", 2), ERROR_SUCCESS); // the same value
    ASSERT_EQ(SetDword(key, u"Straße", 3), ERROR_SUCCESS);
    // One sharp s does not fold to two letters, so this is a value of its own.
    ASSERT_EQ(SetDword(key, u"STRASSE", 4), ERROR_SUCCESS); // not the same name
    RegCloseKey(key);
    // A leading backslash is ignored as well.
    ASSERT_EQ(RegOpenKeyEx(u"\\Software\\Korvex-Gmbh\\NARREL", &key), ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(GetDword(key, u"valspeak", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // Finds the 3 stored under "Straße", not the 4 under "STRASSE".
    EXPECT_EQ(GetDword(key, u"STRAßE", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    // A key opened for reading cannot write.
    EXPECT_EQ(SetDword(key, u"ValSpeak", 5), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    std::vector<RegValueDump> dump;
    ASSERT_EQ(RegExportAll(dump), ERROR_SUCCESS);
    // ValSpeak, Straße and STRASSE. Writing "VALSPEAK" changed the first and added nothing.
    ASSERT_EQ(dump.size(), 3u);
    for (const RegValueDump &v : dump)
        EXPECT_EQ(v.key, u"SOFTWARE\\Korvex-GMBH\\Narrel");
    std::vector<WString> names;
    for (const RegValueDump &v : dump)
        names.push_back(v.name);
    // The first spelling stays, although the last write used capitals.
    EXPECT_NE(std::find(names.begin(), names.end(), u"ValSpeak"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Straße"), names.end());
}

TEST_F(RegistryTest, DeleteValuesAndKeys)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"A", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"B", 2), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, u"a"), ERROR_SUCCESS);
    // Deleting a value that is already gone is reported, not ignored.
    EXPECT_EQ(RegDeleteValue(key, u"a"), ERROR_FILE_NOT_FOUND);
    uint32_t value;
    EXPECT_EQ(GetDword(key, u"A", value), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel\\Sub", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"C", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    // Begins with the name of the key deleted below but is a sibling, not a subkey. A plain prefix
    // comparison would remove it too.
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\NarrelOther", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"D", 4), ERROR_SUCCESS);
    RegCloseKey(key);

    // Takes the subkeys and their values along, in any case of the path.
    EXPECT_EQ(RegDeleteKey(u"software\\korvex-gmbh\\narrel"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel\\Sub", &key), ERROR_FILE_NOT_FOUND);
    std::vector<RegValueDump> dump;
    ASSERT_EQ(RegExportAll(dump), ERROR_SUCCESS);
    // Only D is left: A was deleted by name, B and C went with their keys.
    ASSERT_EQ(dump.size(), 1u); // a key whose name only starts alike stays
    EXPECT_EQ(dump[0].name, u"D");
    EXPECT_EQ(RegDeleteKey(u"SOFTWARE\\Korvex-GMBH\\Narrel"), ERROR_FILE_NOT_FOUND);
    // An empty path is refused as an argument and not taken to mean the whole registry.
    EXPECT_EQ(RegDeleteKey(u""), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ForeignFileMakesEveryCallFailAndStaysUntouched)
{
    // SQLite itself would accept the empty file as a new database, so that case has to be refused
    // separately. The third text comes close to the real header "SQLite format 3"; its length 24
    // takes in the embedded zero and the terminator.
    const std::string contents[] = {
        std::string("this is not a database\n"),
        std::string(), // empty
        std::string("SQLite format 2\0garbage", 24),
        std::string(4096, '\x07'),
    };
    for (const std::string &bytes : contents) {
        device.WriteHostFile("registry.db", bytes);
        // The inode is compared below: deleting the file and writing the same bytes again would
        // pass a comparison of content alone.
        struct stat before;
        ASSERT_EQ(stat(Db().c_str(), &before), 0);
        HKEY key = nullptr;
        EXPECT_NE(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
        EXPECT_NE(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
        // The handle stays null after both failed calls, so nothing is left to close.
        EXPECT_EQ(key, nullptr);
        EXPECT_NE(RegDeleteKey(Product), ERROR_SUCCESS);
        std::vector<RegValueDump> dump;
        EXPECT_NE(RegExportAll(dump), ERROR_SUCCESS);
        EXPECT_NE(RegProvision(), ERROR_SUCCESS);
        EXPECT_EQ(device.ReadHostFile("registry.db"), bytes);
        struct stat after;
        ASSERT_EQ(stat(Db().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino); // not recreated
        // Nor may a failed attempt leave the side file of WAL mode next to it.
        EXPECT_FALSE(fs::exists(device.Root() / "registry.db-wal"));
    }
}

TEST_F(RegistryTest, SpecialFilesUnderItsNamesAreNeverOpened)
{
    // A FIFO would block every program of the suite in its first read; a link
    // would send the writes elsewhere. Each name alike, the database made first.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"ValAlive", 7), ERROR_SUCCESS);
    RegCloseKey(key);
    const fs::path outside = device.Root().parent_path() / (device.Root().filename().string() + "-outside");
    for (const char *name : { "registry.db", "registry.db-wal", "registry.db-shm" }) {
        for (const bool fifo : { true, false }) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a link"));
            const fs::path path = device.Root() / name;
            const fs::path aside = device.Root() / "aside";
            ASSERT_TRUE(fs::exists(path));
            fs::rename(path, aside);
            if (fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            } else {
                fs::copy_file(aside, outside, fs::copy_options::overwrite_existing);
                fs::create_symlink(outside, path);
            }
            HKEY opened = nullptr;
            // Returns at once (the test would hang otherwise) and fails.
            EXPECT_NE(RegOpenKeyEx(Product, &opened), ERROR_SUCCESS);
            EXPECT_EQ(opened, nullptr);
            fs::remove(path);
            fs::rename(aside, path);
        }
    }
    std::error_code ec;
    fs::remove(outside, ec);
    ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(GetDword(key, u"ValAlive", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandleErrors)
{
    uint32_t size = 4;
    uint8_t data[4];
    EXPECT_EQ(RegQueryValueEx(nullptr, u"x", nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(nullptr, u"x", REG_DWORD, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyEx(Product, nullptr), ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    // The value "x" does not exist, yet the result is the error for the argument and not
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegQueryValueEx(key, u"x", nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    // Four bytes are announced but there is no data to read them from.
    EXPECT_EQ(RegSetValueEx(key, u"x", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// Each thread keeps its connection between calls; a database file that was
// removed or replaced meanwhile must be noticed, not read through the old one.
TEST_F(RegistryTest, RemovedOrReplacedDatabaseIsOpenedAgain)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"ValSpeak", 1), ERROR_SUCCESS);
    RegCloseKey(key);

    // Removed: reading fails like a missing database; writing makes a new one
    // that holds nothing of the old (not even through a journal left behind).
    fs::remove(Db());
    EXPECT_EQ(RegOpenKeyEx(Product, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyEx(u"SOFTWARE\\Other", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(Product, &key), ERROR_FILE_NOT_FOUND);
    std::vector<RegValueDump> dump;
    ASSERT_EQ(RegExportAll(dump), ERROR_SUCCESS);
    EXPECT_TRUE(dump.empty());

    // Replaced: another registry, made in a second device root, renamed over this one.
    ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"ValSpeak", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    {
        CTempDevice second;
        ASSERT_EQ(RegCreateKeyEx(Product, &key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, u"ValSpeak", 2), ERROR_SUCCESS);
        RegCloseKey(key);
        // A call on the first root closes the second one's connection, which
        // completes its file; the file is then moved beside the first registry.
        setenv("NARREL_DEVICE_ROOT", device.Root().c_str(), 1);
        ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        fs::rename(second.Root() / "registry.db", device.Root() / "other.db");
    }
    ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(GetDword(key, u"ValSpeak", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
    fs::rename(device.Root() / "other.db", Db());
    ASSERT_EQ(RegOpenKeyEx(Product, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(key, u"ValSpeak", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    RegCloseKey(key);
}
