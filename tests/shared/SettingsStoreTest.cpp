// Settings store against the device registry of a temporary device root.
#include "SettingsStore.h"

#include "Registry.h"
#include "TempDevice.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh root has no registry; remove the keys as well in case a
        // store outlives the root.
        RegDeleteKey(settings::ProductKey);
        // The results of both deletions are ignored, because on a fresh root there is nothing to
        // delete and that is the normal case.
        RegDeleteKey(settings::BusyKey);
    }

    // Stores the bytes exactly as given, without matching their count to the type. That lets tests
    // plant a REG_DWORD of one, two or eight bytes. A failed ASSERT returns from this helper only:
    // the test is marked as failed, but its body runs on.
    static void SetRaw(WStringView keyPath, WStringView name, uint32_t type, const std::vector<uint8_t> &bytes)
    {
        HKEY key = nullptr;
        // Opens the key if it is already there, so several calls in one test add their values side
        // by side.
        ASSERT_EQ(RegCreateKeyEx(keyPath, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Writes to the product key only. A value for the busy key has to go through SetRaw.
    static void SetDword(WStringView name, uint32_t value)
    {
        std::vector<uint8_t> bytes(4);
        // The bytes keep the machine's own order: on a little-endian one, 50 is stored as 32 00 00
        // 00 in hexadecimal.
        std::memcpy(bytes.data(), &value, 4);
        SetRaw(settings::ProductKey, name, REG_DWORD, bytes);
    }

    // Type and bytes as stored, or false when the value is missing.
    static bool GetRaw(WStringView keyPath, WStringView name, uint32_t &type, std::vector<uint8_t> &bytes)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(keyPath, &key) != ERROR_SUCCESS)
            return false;
        uint32_t size = 0;
        // With a null buffer the query reports only type and size. The second query then gets a
        // buffer of exactly that size, and size tells it how much room there is.
        long error = RegQueryValueEx(key, name, &type, nullptr, &size);
        if (error == ERROR_SUCCESS) {
            bytes.assign(size, 0);
            error = RegQueryValueEx(key, name, &type, bytes.data(), &size);
        }
        // Reached whether or not the queries succeeded, so an opened key is closed on both paths
        // before the result is judged.
        RegCloseKey(key);
        return error == ERROR_SUCCESS;
    }

    // Gives a record that no load would produce by chance: a 32-bit field reads 0xA5A5A5A5. Two
    // calls give the same bytes, so a test can compare against a new Sentinel() and need not keep
    // a copy.
    static SettingsRecord Sentinel()
    {
        SettingsRecord record;
        std::memset(static_cast<void *>(&record), 0xA5, sizeof record);
        // Ends the path after ten characters, so that reading it as a string stops inside the
        // array even if no load has written to it.
        record.StrLangPath[10] = 0;
        return record;
    }

    // The lines of the device's log.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_device.Root() / "today.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Google Test builds a new fixture object for each test, so the device root exists before
    // SetUp runs and goes away after the test body.
    CTempDevice m_device;
};

// Compares the whole record as raw bytes. A load that changed only the part of the path behind its
// terminator would be noticed too.
bool SameRecord(const SettingsRecord &a, const SettingsRecord &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The offsets are checked at compile time, so a moved or resized field stops the build. The 512
// bytes of the path are 256 UTF-16 units, which is where the limit of 255 characters plus
// terminator in the path tests comes from.
TEST_F(SettingsStoreTest, RecordLayoutFollowsTheDataModel)
{
    static_assert(offsetof(SettingsRecord, ValSpeak) == 0);
    static_assert(offsetof(SettingsRecord, ValAlive) == 4);
    static_assert(offsetof(SettingsRecord, ValUsedLang) == 8);
    static_assert(offsetof(SettingsRecord, ValDoSpeak) == 12);
    static_assert(offsetof(SettingsRecord, ValRdState) == 16);
    static_assert(offsetof(SettingsRecord, ValWaitStart) == 20);
    static_assert(offsetof(SettingsRecord, FontSize) == 24);
    static_assert(offsetof(SettingsRecord, StrLangPath) == 28);
    static_assert(sizeof(SettingsRecord::StrLangPath) == 512);
    // A default-constructed record must be all zero bytes. Other tests build on this, for example
    // when they copy a path into a new record without writing a terminator.
    SettingsRecord cleared;
    SettingsRecord zeros;
    std::memset(static_cast<void *>(&zeros), 0, sizeof zeros);
    EXPECT_TRUE(SameRecord(cleared, zeros));
}

TEST_F(SettingsStoreTest, EveryLoadFailsOnAMissingKeyAndLeavesItsDestination)
{
    const std::vector<std::pair<const char *, std::function<int(SettingsRecord &)>>> loads = {
        { "LoadSettings", [](SettingsRecord &r) { return LoadSettings(r); } },
        { "LoadSpeechWord", LoadSpeechWord },
        { "LoadAlive", LoadAlive },
        { "LoadReadState", LoadReadState },
        { "LoadBusyFlag", LoadBusyFlag },
        { "LoadDataRoot", [](SettingsRecord &r) { return LoadDataRoot(r); } },
    };
    for (const auto &[name, load] : loads) {
        SettingsRecord record = Sentinel();
        EXPECT_EQ(load(record), 1) << name;
        EXPECT_TRUE(SameRecord(record, Sentinel())) << name;
    }
    uint32_t gui = 77;
    EXPECT_EQ(LoadGuiAlive(gui), 1);
    EXPECT_EQ(gui, 77u);
    bool flag = true;
    EXPECT_EQ(LoadOwnVoice(flag), 1);
    EXPECT_TRUE(flag);
}

TEST_F(SettingsStoreTest, FirstSaveCreatesTheKeyAndValuesRoundTrip)
{
    SettingsRecord saved;
    saved.ValSpeak = settings::DefaultValSpeak;
    // 0x83 fills both parts of the word: the low six bits hold language number 3, and the bits
    // above hold list position 2 (2 * 64 + 3 = 131).
    saved.ValUsedLang = 0x83;
    saved.ValWaitStart = 50;
    saved.FontSize = 12;
    ASSERT_EQ(SaveSettings(saved), 0);

    SettingsRecord loaded = Sentinel();
    ASSERT_EQ(LoadSettings(loaded), 0);
    EXPECT_EQ(loaded.ValSpeak, saved.ValSpeak);
    EXPECT_EQ(loaded.ValUsedLang, saved.ValUsedLang);
    EXPECT_EQ(loaded.ValWaitStart, 50u);
    EXPECT_EQ(loaded.FontSize, 12);
    // Only the four fields were touched.
    EXPECT_EQ(loaded.ValAlive, Sentinel().ValAlive);
    EXPECT_EQ(loaded.ValDoSpeak, Sentinel().ValDoSpeak);

    // Each value is a 4-byte REG_DWORD.
    for (WStringView name : { WStringView(settings::ValSpeakName), WStringView(settings::ValUsedLangName),
             WStringView(settings::ValWaitStartName), WStringView(settings::FontSizeName) }) {
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(GetRaw(settings::ProductKey, name, type, bytes));
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(bytes.size(), 4u);
    }

    // This record starts at zero instead of the sentinel. Its wait start must stay 0 although 50
    // is stored, which shows that LoadSpeechWord takes just the two speech values.
    SettingsRecord word;
    ASSERT_EQ(LoadSpeechWord(word), 0);
    EXPECT_EQ(word.ValSpeak, saved.ValSpeak);
    EXPECT_EQ(word.ValUsedLang, saved.ValUsedLang);
    EXPECT_EQ(word.ValWaitStart, 0u);
}

TEST_F(SettingsStoreTest, SingleValuesRoundTripInTheirKeys)
{
    SettingsRecord record;
    // This number needs 31 bits, so a value cut to 16 bits on the way would show.
    record.ValAlive = 1700000000;
    record.ValRdState = 1;
    record.ValDoSpeak = 1;
    ASSERT_EQ(SaveAlive(record), 0);
    ASSERT_EQ(SaveReadState(record), 0);
    ASSERT_EQ(SaveBusyFlag(record), 0);

    // The three loads fill the same record one after another, so each must also leave alone what
    // the earlier ones stored.
    SettingsRecord loaded;
    ASSERT_EQ(LoadAlive(loaded), 0);
    ASSERT_EQ(LoadReadState(loaded), 0);
    ASSERT_EQ(LoadBusyFlag(loaded), 0);
    EXPECT_EQ(loaded.ValAlive, 1700000000u);
    EXPECT_EQ(loaded.ValRdState, 1u);
    EXPECT_EQ(loaded.ValDoSpeak, 1u);

    // The busy flag lives in its own key, not in the product key.
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(GetRaw(settings::BusyKey, settings::ValDoSpeakName, type, bytes));
    EXPECT_FALSE(GetRaw(settings::ProductKey, settings::ValDoSpeakName, type, bytes));

    // The GUI's value is planted directly in the product key, which is where LoadGuiAlive has to
    // look for it.
    SetDword(settings::GuiValAliveName, 4242);
    uint32_t gui = 0;
    ASSERT_EQ(LoadGuiAlive(gui), 0);
    EXPECT_EQ(gui, 4242u);
}

// A value that cannot be read keeps every field of the last good load, says
// which value it was and what was found, and is logged once until it reads
// well again.
TEST_F(SettingsStoreTest, UnreadableValueKeepsTheLastGoodSettingsAndIsLoggedOnce)
{
    struct Case
    {
        const char16_t *name;
        std::vector<uint8_t> bytes; // empty with missing: the value is deleted
        bool missing;
        const char *english;
        const char16_t *german;
    } cases[] = {
        { settings::ValSpeakName, { 0x32, 0x32, 0x32 }, false, "ValSpeak has 3 bytes, not 4",
            u"ValSpeak hat 3 Bytes statt 4" },
        { settings::ValSpeakName, { 1, 2, 3, 4, 5, 6, 7, 8 }, false, "ValSpeak has 8 bytes, not 4", nullptr },
        { settings::ValSpeakName, {}, false, "ValSpeak has 0 bytes, not 4", nullptr },
        { settings::ValUsedLangName, { 1, 0 }, false, "ValUsedLang has 2 bytes, not 4", nullptr },
        { settings::ValUsedLangName, {}, true, "ValUsedLang is missing", u"ValUsedLang fehlt" },
        { settings::ValWaitStartName, {}, true, "ValWaitStart is missing", nullptr },
    };
    for (const Case &c : cases) {
        const std::string name = ToUtf8(c.name);
        SetDword(settings::ValSpeakName, settings::DefaultValSpeak);
        SetDword(settings::ValUsedLangName, 3);
        SetDword(settings::ValWaitStartName, 50);
        SetDword(settings::FontSizeName, 12);
        SettingsRecord good = Sentinel();
        ASSERT_EQ(LoadSettings(good), 0) << name;

        if (c.missing) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(settings::ProductKey, &key), ERROR_SUCCESS);
            ASSERT_EQ(RegDeleteValue(key, c.name), ERROR_SUCCESS);
            RegCloseKey(key);
        } else {
            SetRaw(settings::ProductKey, c.name, REG_DWORD, c.bytes);
        }
        const size_t logged = LogLines().size();
        for (int pass = 0; pass < 3; ++pass) {
            SettingsRecord record = good;
            SettingsProblem problem;
            EXPECT_EQ(LoadSettings(record, &problem), 1) << c.english;
            EXPECT_TRUE(SameRecord(record, good)) << c.english;
            EXPECT_EQ(ToUtf8(DescribeSettingsProblem(problem)), c.english);
            if (c.german) {
                EXPECT_EQ(DescribeSettingsProblem(problem, false), c.german);
            }
            if (c.name != std::u16string_view(settings::ValWaitStartName)) {
                EXPECT_EQ(LoadSpeechWord(record), 1) << c.english;
                EXPECT_TRUE(SameRecord(record, good)) << c.english;
            }
        }
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), logged + 1) << c.english;
        EXPECT_NE(lines.back().find(std::string("settings: ") + c.english + "; the last good settings are used"),
            std::string::npos)
            << lines.back();

        // Repaired, the value is read; broken again, it is logged again.
        SetDword(c.name, 7);
        SettingsRecord record = good;
        EXPECT_EQ(LoadSettings(record), 0) << c.english;
        SetRaw(settings::ProductKey, c.name, REG_DWORD, { 9 });
        EXPECT_EQ(LoadSettings(record), 1);
        EXPECT_EQ(LogLines().size(), logged + 2) << c.english;
    }
}

TEST_F(SettingsStoreTest, MissingWaitStartFailsAfterStoringTheSpeechValues)
{
    SetDword(settings::ValSpeakName, 0x0A323232);
    SetDword(settings::ValUsedLangName, 3);
    SetDword(settings::FontSizeName, 14);
    SettingsRecord record = Sentinel();
    EXPECT_EQ(LoadSettings(record), 1);
    EXPECT_EQ(record.ValSpeak, 0x0A323232u);
    EXPECT_EQ(record.ValUsedLang, 3u);
    EXPECT_EQ(record.ValWaitStart, Sentinel().ValWaitStart);
    EXPECT_EQ(record.FontSize, Sentinel().FontSize);

    // A half-read value is never stored, and ends the load before the values after it.
    SetRaw(settings::ProductKey, settings::ValSpeakName, REG_DWORD, { 0x34, 0x12 });
    SetDword(settings::ValUsedLangName, 1);
    SetDword(settings::ValWaitStartName, 50);
    record = Sentinel();
    EXPECT_EQ(LoadSettings(record), 1);
    EXPECT_EQ(record.ValSpeak, Sentinel().ValSpeak);
    EXPECT_EQ(record.ValUsedLang, Sentinel().ValUsedLang);
}

TEST_F(SettingsStoreTest, AMissingKeyOrAMissingValueWithoutDefaultIsNoFaultToLog)
{
    SettingsRecord record = Sentinel();
    SettingsProblem problem;
    EXPECT_EQ(LoadSettings(record, &problem), 1);
    EXPECT_EQ(problem.kind, SettingsProblem::Kind::KeyMissing);
    EXPECT_EQ(LoadReadState(record), 1);
    SetDword(settings::ValSpeakName, 1);
    EXPECT_EQ(LoadReadState(record), 1); // ValRdState has no default
    EXPECT_EQ(LoadAlive(record), 1);
    EXPECT_TRUE(LogLines().empty());

    // A single value of the wrong length fails and is logged.
    SetRaw(settings::ProductKey, settings::ValRdStateName, REG_DWORD, { 1 });
    record.ValRdState = 5;
    EXPECT_EQ(LoadReadState(record), 1);
    EXPECT_EQ(record.ValRdState, 5u);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("ValRdState has 1 bytes, not 4"), std::string::npos);
}

TEST_F(SettingsStoreTest, MissingFontSizeGivesEightAndStoredZeroStaysZero)
{
    SetDword(settings::ValSpeakName, 1);
    SetDword(settings::ValUsedLangName, 1);
    SetDword(settings::ValWaitStartName, 50);
    SettingsRecord record = Sentinel();
    EXPECT_EQ(LoadSettings(record), 0);
    EXPECT_EQ(record.FontSize, 8);

    SetDword(settings::FontSizeName, 0);
    EXPECT_EQ(LoadSettings(record), 0);
    EXPECT_EQ(record.FontSize, 0);

    // One of another length counts as missing, and is logged.
    SetRaw(settings::ProductKey, settings::FontSizeName, REG_DWORD, { 12, 0 });
    EXPECT_EQ(LoadSettings(record), 0);
    EXPECT_EQ(record.FontSize, 8);
    ASSERT_FALSE(LogLines().empty());
    EXPECT_NE(LogLines().back().find("settings: FontSize has 2 bytes, not 4; 8 points are used"), std::string::npos);
}

TEST_F(SettingsStoreTest, OverlongValuesFailTheirLoads)
{
    // Eight bytes do not fit a 4-byte field. ValSpeak is the first value read, so both loads fail
    // before storing anything, even though the other values are valid.
    const std::vector<uint8_t> eight = { 1, 2, 3, 4, 5, 6, 7, 8 };
    SetRaw(settings::ProductKey, settings::ValSpeakName, REG_DWORD, eight);
    SetDword(settings::ValUsedLangName, 1);
    SetDword(settings::ValWaitStartName, 50);
    SettingsRecord record = Sentinel();
    EXPECT_EQ(LoadSettings(record), 1);
    EXPECT_EQ(LoadSpeechWord(record), 1);
    EXPECT_TRUE(SameRecord(record, Sentinel()));

    SetRaw(settings::ProductKey, settings::ValAliveName, REG_DWORD, eight);
    EXPECT_EQ(LoadAlive(record), 1);
    EXPECT_EQ(record.ValAlive, Sentinel().ValAlive);
}

TEST_F(SettingsStoreTest, DataRootRoundTripsUpTo255Characters)
{
    const std::u16string path = u"\\Speicherkarte\\Narrel\\";
    SettingsRecord record;
    // Copies the characters alone; the terminator is the zero already in the new record.
    std::copy(path.begin(), path.end(), record.StrLangPath);
    ASSERT_EQ(SaveDataRoot(record), 0);
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(GetRaw(settings::ProductKey, settings::StrLangPathName, type, bytes));
    EXPECT_EQ(type, REG_SZ);
    // The stored size counts the terminator: 22 characters give (22 + 1) * 2 = 46 bytes.
    EXPECT_EQ(bytes.size(), (path.size() + 1) * 2);

    // The sentinel has no zero at index 22, so the string can only end there if the load brings
    // the terminator along.
    SettingsRecord loaded = Sentinel();
    ASSERT_EQ(LoadDataRoot(loaded), 0);
    EXPECT_EQ(std::u16string(loaded.StrLangPath), path);

    SettingsRecord longest;
    // 255 characters and the terminator fill the 256 units of the field exactly, the longest path
    // that can make the round trip.
    std::fill_n(longest.StrLangPath, 255, u'x');
    ASSERT_EQ(SaveDataRoot(longest), 0);
    ASSERT_EQ(LoadDataRoot(loaded), 0);
    EXPECT_EQ(std::u16string(loaded.StrLangPath), std::u16string(255, u'x'));
}

TEST_F(SettingsStoreTest, DataRootThatDoesNotFitFailsAndKeepsThePreviousPath)
{
    SettingsRecord record;
    const std::u16string previous = u"\\Alt\\";
    std::copy(previous.begin(), previous.end(), record.StrLangPath);

    struct Case
    {
        const char *name;
        size_t characters;
        bool terminated;
        const char *problem;
    };
    for (const Case &c : { Case { "256 characters", 256, true, "StrLangPath has 514 bytes, more than 512" },
             Case { "300 characters", 300, true, "StrLangPath has 602 bytes, more than 512" },
             Case {
                 "256 characters without terminator", 256, false, "StrLangPath has no end within 256 characters" } }) {
        std::vector<uint8_t> bytes((c.characters + (c.terminated ? 1 : 0)) * 2, 0);
        for (size_t i = 0; i < c.characters; ++i)
            bytes[2 * i] = 'y';
        SetRaw(settings::ProductKey, settings::StrLangPathName, REG_SZ, bytes);
        SettingsProblem problem;
        EXPECT_EQ(LoadDataRoot(record, &problem), 1) << c.name;
        EXPECT_EQ(std::u16string(record.StrLangPath), previous) << c.name;
        EXPECT_EQ(ToUtf8(DescribeSettingsProblem(problem)), c.problem);
    }
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u); // one value, one line, until it reads well again
    EXPECT_NE(lines[0].find("settings: StrLangPath has 514 bytes, more than 512; the last good data root is used"),
        std::string::npos)
        << lines[0];

    // A record whose path fills all 256 characters has no terminator to save.
    SettingsRecord full;
    std::fill_n(full.StrLangPath, 256, u'z');
    EXPECT_EQ(SaveDataRoot(full), 1);
}

// The flag is stored as the character '1' or '0' in a single byte, although its type says
// REG_DWORD. Reading it as a 4-byte number would not work.
TEST_F(SettingsStoreTest, OwnVoiceIsOneByte)
{
    ASSERT_EQ(SaveOwnVoice(true), 0);
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(GetRaw(settings::ProductKey, settings::OwnVoiceName, type, bytes));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(bytes, std::vector<uint8_t>({ '1' }));
    ASSERT_EQ(SaveOwnVoice(false), 0);
    ASSERT_TRUE(GetRaw(settings::ProductKey, settings::OwnVoiceName, type, bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>({ '0' }));

    struct Case
    {
        std::vector<uint8_t> stored;
        int result;
        bool flag; // the flag starts as !flag where the load succeeds
    };
    // Only the character '1' (0x31) means true. A byte with the value 1 or any other character
    // tried here loads successfully as false.
    const Case cases[] = {
        { { '1' }, 0, true },
        { { '0' }, 0, false },
        { { 1 }, 0, false },
        { { 'x' }, 0, false },
    };
    for (const Case &c : cases) {
        SetRaw(settings::ProductKey, settings::OwnVoiceName, REG_DWORD, c.stored);
        // Starts from the opposite value, so the expected result can only come from the load.
        bool flag = !c.flag;
        EXPECT_EQ(LoadOwnVoice(flag), c.result) << int(c.stored[0]);
        EXPECT_EQ(flag, c.flag) << int(c.stored[0]);
    }
    // More than one byte fails and leaves the flag.
    for (bool start : { true, false }) {
        // Tried with both start values, because with one alone a flag set to that same value would
        // look untouched.
        SetRaw(settings::ProductKey, settings::OwnVoiceName, REG_DWORD, { '1', '1' });
        bool flag = start;
        EXPECT_EQ(LoadOwnVoice(flag), 1);
        EXPECT_EQ(flag, start);
    }
}

TEST(SettingsBitFields, InstallerDefaultDecodes)
{
    using namespace settings;
    const uint32_t word = DefaultValSpeak;
    // The field holds half of the speed: the low byte is 0x32, which is 50, and doubling gives
    // 100. Pitch and volume work the same way, but with seven and six bits they reach only 254 and
    // 126.
    EXPECT_EQ(speak::speedHalf.Get(word) * 2, 100u);
    EXPECT_EQ(speak::pitchHalf.Get(word) * 2, 100u);
    EXPECT_EQ(speak::volumeHalf.Get(word) * 2, 100u);
    EXPECT_EQ(speak::dialogLanguage.Get(word), 0u);
    EXPECT_EQ(speak::maleVoice.Get(word), 0u);
    EXPECT_EQ(speak::readingOn.Get(word), 1u);
    EXPECT_EQ(speak::readWithoutAsking.Get(word), 0u);
    EXPECT_EQ(usedLang::languageNumber.Get(DefaultValUsedLang), 1u);
    EXPECT_EQ(usedLang::languageListPosition.Get(DefaultValUsedLang), 0u);
}

TEST(SettingsBitFields, SettingOneFieldKeepsEveryOtherBit)
{
    using namespace settings;
    uint32_t word = DefaultValSpeak;
    // 240 / 2 is 120, or 0x78, so only the low byte may change, from 0x32 to 0x78.
    speak::speedHalf.Set(word, 240 / 2);
    EXPECT_EQ(word, 0x0A323278u);
    // Bit 27 is set in the default but lies outside every speak field in the table below, so code
    // that rebuilt the word from its fields would lose it.
    EXPECT_EQ(word & (1u << 27), 1u << 27);

    struct Case
    {
        const char *name;
        BitField field;
        uint32_t mask;
    };
    const Case cases[] = {
        { "speedHalf", speak::speedHalf, 0x000000FF },
        { "pitchHalf", speak::pitchHalf, 0x00007F00 },
        { "volumeHalf", speak::volumeHalf, 0x003F0000 },
        { "dialogLanguage", speak::dialogLanguage, 0x00C00000 },
        { "maleVoice", speak::maleVoice, 0x01000000 },
        { "readingOn", speak::readingOn, 0x02000000 },
        { "readWithoutAsking", speak::readWithoutAsking, 0x04000000 },
        { "languageNumber", usedLang::languageNumber, 0x0000003F },
        { "languageListPosition", usedLang::languageListPosition, 0xFFFFFFC0 },
    };
    for (const Case &c : cases) {
        uint32_t ones = 0xFFFFFFFF;
        // Clearing a field in a word of all ones shows exactly which bits Set touches.
        c.field.Set(ones, 0);
        EXPECT_EQ(ones, ~c.mask) << c.name;
        uint32_t zeros = 0;
        // A value too wide for the field is cut to its width and must not spill into its
        // neighbours.
        c.field.Set(zeros, 0xFFFFFFFF);
        EXPECT_EQ(zeros, c.mask) << c.name;
        // Get returns the field moved down to bit 0: for pitchHalf, 0x7F00 becomes 0x7F.
        EXPECT_EQ(c.field.Get(0xFFFFFFFF), c.mask >> c.field.shift) << c.name;
    }
}

} // namespace
