// INI reader: loading filter, lookups and the two flavours' value endings.
#include "IniReader.h"

#include "TempDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Flavor = IniReader::Flavor;

// Returns what GetString left in the buffer, up to the first zero byte. The buffer is 8 bytes
// longer than the size passed on and filled with "#", so a value without a terminator would show
// up as trailing "#" characters.
std::string Lookup(const IniReader &reader, const char *section, const char *key, bool *found = nullptr,
    size_t size = 256, const char *defaultValue = nullptr)
{
    std::string out(size + 8, '#');
    const bool result = reader.GetString(section, key, out.data(), size, defaultValue);
    if (found)
        *found = result;
    return std::string(out.c_str());
}

const char *Name(Flavor flavor)
{
    return flavor == Flavor::Monitor ? "monitor" : "config";
}

// Runs all four pairs of line end and flavour. With CR LF the value must still be "240_320",
// without the carriage return.
TEST(IniReader, StartDialogLayoutInBothFlavoursAndLineEnds)
{
    CTempDevice device;
    const char *path = "\\Korvex-GMBH\\Quillon\\KV_SB_StartDialog_PPC_config.ini";
    for (const char *eol : { "\n", "\r\n" }) {
        const std::string file = std::string("; start dialog") + eol + "[StartDialogProps]" + eol
            + "StartDialog_DialogSize=240_320" + eol + "StartDialog_Visible=1" + eol;
        device.WriteHostFile(path, file);
        for (Flavor flavor : { Flavor::Monitor, Flavor::Config }) {
            IniReader reader(flavor);
            ASSERT_TRUE(reader.Load(path)) << Name(flavor);
            bool found = false;
            EXPECT_EQ(Lookup(reader, "StartDialogProps", "StartDialog_DialogSize", &found), "240_320")
                << Name(flavor) << (eol[0] == '\r' ? " CR LF" : " LF");
            EXPECT_TRUE(found);
        }
    }
}

// The file is written with slashes and mixed case and loaded with backslashes and other case,
// extension included. Section and key ignore case too, while the value keeps its own.
TEST(IniReader, LoadResolvesThePathWithoutRegardToCase)
{
    CTempDevice device;
    device.WriteHostFile("/Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini", "[Paths]\nPhrase=\\Programme\\x.exe\n");
    IniReader reader(Flavor::Config);
    ASSERT_TRUE(reader.Load("\\KORVEX-GMBH\\quillon\\quillonce_ppc_config.INI"));
    EXPECT_EQ(Lookup(reader, "paths", "phrase"), "\\Programme\\x.exe");
}

// A failed Load also discards the text loaded before it, so "Key" from a.ini is gone. Lookups then
// return false but still deliver the default, for strings and for integers.
TEST(IniReader, MissingFileLeavesTheReaderEmpty)
{
    CTempDevice device;
    device.WriteHostFile("/a.ini", "Key=1\n");
    IniReader reader(Flavor::Monitor);
    ASSERT_TRUE(reader.Load("\\a.ini"));
    EXPECT_FALSE(reader.Load("\\missing.ini"));
    EXPECT_EQ(reader.Text(), nullptr);
    bool found = true;
    EXPECT_EQ(Lookup(reader, nullptr, "Key", &found, 256, "dflt"), "dflt");
    EXPECT_FALSE(found);
    int value = 0;
    EXPECT_FALSE(reader.GetInt(nullptr, "Key", value, 9));
    EXPECT_EQ(value, 9);
}

// A comment line has ";" or "#" as its very first character, so " ;blank=first" stays. Names are
// upper-cased up to the "=", and so is a bracketed part inside a value: "[ab]cd" becomes "[AB]cd".
// A line without "=" or brackets passes unchanged.
TEST(IniReader, FilterDropsCommentAndEmptyLinesAndUpperCasesNames)
{
    IniReader reader(Flavor::Config);
    ASSERT_TRUE(reader.LoadBytes("; comment\n"
                                 "\n"
                                 "#other=1\n"
                                 "[Section One]\n"
                                 "key=Value\n"
                                 " ;blank=first\n"
                                 "path=[ab]cd\n"
                                 "plain text line\n"
                                 "last=line"));
    EXPECT_STREQ(reader.Text(),
        "[SECTION ONE]\n"
        "KEY=Value\n"
        " ;BLANK=first\n"
        "PATH=[AB]cd\n"
        "plain text line\n"
        "LAST=line");
}

// One file, many lookups; each case holds for both flavours.
TEST(IniReader, Lookups)
{
    const char *file = "[General]\n"
                       "Name=Mixed Case\n"
                       "Spaced =no\n"
                       "Padded=   yes\n"
                       "Quoted=\" word\"\n"
                       "StartDialog_DialogSize=240_320\n"
                       "Early=before\n"
                       ";Hidden=1\n"
                       "#Hash=1\n"
                       " ;Shown=2\n"
                       "Bracket=[x]y\n"
                       "[Later]\n"
                       "OnlyLater=late\n"
                       "Tail=end";
    struct Case
    {
        const char *section;
        const char *key;
        bool found;
        const char *value;
    };
    // A section only sets where the search starts, not where it ends: "OnlyLater" is found from
    // General, but "Early" is not found from Later. The key may match the tail of a longer name,
    // as "DialogSize" does in "StartDialog_DialogSize", and "=" must follow it directly, which
    // rules out "Spaced =no". Blanks before a value are skipped, those inside quotes are kept.
    const Case cases[] = {
        { "general", "NAME", true, "Mixed Case" },
        { "GENERAL", "name", true, "Mixed Case" },
        { nullptr, "Name", true, "Mixed Case" },
        { "General", "Spaced", false, "" },
        { "General", "Padded", true, "yes" },
        { "General", "Quoted", true, " word" },
        { "General", "DialogSize", true, "240_320" },
        { "General", "OnlyLater", true, "late" },
        { "Later", "Early", false, "" },
        { "Missing", "Name", false, "" },
        { nullptr, "Hidden", false, "" },
        { nullptr, "Hash", false, "" },
        { nullptr, "Shown", true, "2" },
        { "General", "Bracket", true, "[X]y" },
        { "Later", "Tail", true, "end" },
    };
    for (Flavor flavor : { Flavor::Monitor, Flavor::Config }) {
        IniReader reader(flavor);
        ASSERT_TRUE(reader.LoadBytes(file));
        for (const Case &c : cases) {
            // Starts as the opposite of the expected result, so a call that leaves it unset fails
            // the check.
            bool found = !c.found;
            EXPECT_EQ(Lookup(reader, c.section, c.key, &found), c.value)
                << Name(flavor) << " " << (c.section ? c.section : "-") << "/" << c.key;
            EXPECT_EQ(found, c.found) << Name(flavor) << " " << c.key;
        }
    }
}

// The comment filter does not reach a last line that has no line feed: ";Note=kept" stays in the
// text, and "Note" matches behind the semicolon.
TEST(IniReader, LastLineWithoutLineFeedIsNeverAComment)
{
    IniReader reader(Flavor::Monitor);
    ASSERT_TRUE(reader.LoadBytes("[S]\nA=1\n;Note=kept"));
    bool found = false;
    EXPECT_EQ(Lookup(reader, "S", "Note", &found), "kept");
    EXPECT_TRUE(found);
}

TEST(IniReader, ValueEndsDifferByFlavour)
{
    struct Case
    {
        const char *file;
        const char *monitor;
        const char *config;
    };
    // The flavours part only at a carriage return that ends the text without a line feed: for
    // "K=a\r" the monitor keeps it in the value and the config flavour cuts it off. Before a line
    // feed both drop it, and in the middle of a line both keep it.
    const Case cases[] = {
        { "K=abc\r\n", "abc", "abc" },
        { "K=abc\n", "abc", "abc" },
        { "K=abc", "abc", "abc" },
        { "K=\"abc\"\r\n", "abc", "abc" },
        { "K=\r\n", "", "" },
        // A lone carriage return inside a line is no line end for text mode.
        { "K=a\rb\n", "a\rb", "a\rb" },
        { "K=a\r", "a\r", "a" },
    };
    for (const Case &c : cases) {
        IniReader monitor(Flavor::Monitor);
        IniReader config(Flavor::Config);
        ASSERT_TRUE(monitor.LoadBytes(c.file));
        ASSERT_TRUE(config.LoadBytes(c.file));
        EXPECT_EQ(Lookup(monitor, nullptr, "K"), c.monitor) << c.file;
        EXPECT_EQ(Lookup(config, nullptr, "K"), c.config) << c.file;
    }
}

TEST(IniReader, CrLfFileKeepsCarriageReturnLinesInTheConfigCopy)
{
    // The configuration copy reads bytes unchanged: an empty CR LF line is not empty.
    IniReader config(Flavor::Config);
    ASSERT_TRUE(config.LoadBytes("A=1\r\n\r\nB=2\r\n"));
    EXPECT_STREQ(config.Text(), "A=1\r\n\r\nB=2\r\n");
    // The monitor flavour turns CR LF into LF before filtering, so the middle line is truly empty
    // and is dropped.
    IniReader monitor(Flavor::Monitor);
    ASSERT_TRUE(monitor.LoadBytes("A=1\r\n\r\nB=2\r\n"));
    EXPECT_STREQ(monitor.Text(), "A=1\nB=2\n");
}

TEST(IniReader, ValuesAreCutToTheBufferAndDefaultsCopied)
{
    IniReader reader(Flavor::Monitor);
    ASSERT_TRUE(reader.LoadBytes("Long=0123456789\n"));
    // The size counts the terminator: 5 leaves room for "0123", and 1 gives an empty string. A
    // default is cut in the same way, "defaults" to "def" at size 4, and a null default gives an
    // empty string.
    EXPECT_EQ(Lookup(reader, nullptr, "Long", nullptr, 5), "0123");
    EXPECT_EQ(Lookup(reader, nullptr, "Long", nullptr, 1), "");
    bool found = true;
    EXPECT_EQ(Lookup(reader, nullptr, "None", &found, 4, "defaults"), "def");
    EXPECT_FALSE(found);
    EXPECT_EQ(Lookup(reader, nullptr, "None", &found, 256, nullptr), "");

    // Names longer than the 64-byte search patterns allow are never found.
    const std::string section61(61, 'S');
    const std::string key62(62, 'K');
    const std::string file = "[" + section61 + "]\n" + key62 + "=v\n" + std::string(70, 'L') + "=w\n";
    ASSERT_TRUE(reader.LoadBytes(file));
    EXPECT_EQ(Lookup(reader, section61.c_str(), key62.c_str(), &found), "v");
    EXPECT_TRUE(found);
    EXPECT_EQ(Lookup(reader, (section61 + "S").c_str(), key62.c_str(), &found), "");
    EXPECT_FALSE(found);
    // This key does stand in the file, so its length of 70 alone keeps it from being found.
    EXPECT_EQ(Lookup(reader, nullptr, std::string(70, 'L').c_str(), &found), "");
    EXPECT_FALSE(found);
}

TEST(IniReader, GetInt)
{
    IniReader reader(Flavor::Config);
    ASSERT_TRUE(reader.LoadBytes("[Buttons]\nEmpty=\nMixed=42abc\nSigned= -17\nWord=abc\nHuge=99999999999\n"));
    struct Case
    {
        const char *key;
        bool found;
        int value;
    };
    // A key with an empty value counts as found and yet gives the default 5, whereas "abc" gives
    // 0. Digits are read up to the first other character, so "42abc" is 42, a blank before the
    // sign is accepted, and a number too large for int stops at 2147483647.
    const Case cases[] = {
        { "Empty", true, 5 },
        { "Mixed", true, 42 },
        { "Signed", true, -17 },
        { "Word", true, 0 },
        { "Missing", false, 5 },
        { "Huge", true, 2147483647 },
    };
    for (const Case &c : cases) {
        // No case expects -1, so a result that was never written is noticed, also for the missing
        // key, where the default must arrive although the call returns false.
        int value = -1;
        EXPECT_EQ(reader.GetInt("Buttons", c.key, value, 5), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
}

// Loading again does not add to the earlier text: "A" is gone after the second call.
TEST(IniReader, SecondLoadReplacesTheText)
{
    IniReader reader(Flavor::Monitor);
    ASSERT_TRUE(reader.LoadBytes("A=1\n"));
    ASSERT_TRUE(reader.LoadBytes("B=2\n"));
    EXPECT_EQ(Lookup(reader, nullptr, "A"), "");
    EXPECT_EQ(Lookup(reader, nullptr, "B"), "2");
    // After Release the reader behaves as if nothing had been loaded: Text() is null and a lookup
    // falls back to its default.
    reader.Release();
    EXPECT_EQ(reader.Text(), nullptr);
    EXPECT_EQ(Lookup(reader, nullptr, "B", nullptr, 256, "x"), "x");
}

} // namespace
