// Own-voice markup: tokens, word recordings, syllable splits, folders as
// written, and the per-call memory of existence tests.
#include "OwnVoiceMarkup.h"

#include "IniReader.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kWord = "\\My Documents\\Wort\\";
const std::string kSyllable = "\\My Documents\\Silbe\\";

std::string Play(const std::string &path)
{
    return "<play file=\"" + path + "\"></play>";
}

// A markup object whose recordings are a set of paths; it lists every test.
struct FakeRecordings
{
    std::set<std::string> existing;
    std::vector<std::string> tested;

    COwnVoiceMarkup Make(std::optional<std::string> word = kWord, std::optional<std::string> syllable = kSyllable)
    {
        COwnVoiceMarkup markup([this](const std::string &path) {
            tested.push_back(path);
            return existing.count(path) > 0;
        });
        markup.SetFolders(std::move(word), std::move(syllable));
        return markup;
    }
};

struct ConvertCase
{
    const char *name;
    std::string input;
    std::vector<std::string> recordings;
    std::string expected;
};

class ConvertTextTest : public testing::TestWithParam<ConvertCase>
{
};

TEST_P(ConvertTextTest, GivesTheMarkupOfRecordedWordsAndSplits)
{
    const ConvertCase &c = GetParam();
    FakeRecordings fake;
    fake.existing.insert(c.recordings.begin(), c.recordings.end());
    COwnVoiceMarkup markup = fake.Make();
    EXPECT_EQ(markup.ConvertText(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertTextTest,
    testing::Values(
        ConvertCase { "WordRecording", "Hallo Welt.", { kWord + "Hallo.wav" }, Play(kWord + "Hallo.wav") + " Welt." },
        ConvertCase { "TwoSyllables", "Sonne", { kSyllable + "Son.wav", kSyllable + "ne.wav" },
            Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav") },
        ConvertCase { "ShortestPrefixFirst", "Sonne",
            { kSyllable + "So.wav", kSyllable + "nne.wav", kSyllable + "Son.wav", kSyllable + "ne.wav" },
            Play(kSyllable + "So.wav") + Play(kSyllable + "nne.wav") },
        // 'So' starts a search whose remainder 'nne' fails; 'Son' then completes the split.
        ConvertCase { "BacksUpAfterAFailedRemainder", "Sonne",
            { kSyllable + "So.wav", kSyllable + "Son.wav", kSyllable + "ne.wav" },
            Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav") },
        ConvertCase { "NoCompleteSplit", "Sonne", { kSyllable + "Son.wav" }, "Sonne" },
        ConvertCase { "WholeWordBeforeSplit", "Sonne",
            { kWord + "Sonne.wav", kSyllable + "Son.wav", kSyllable + "ne.wav" }, Play(kWord + "Sonne.wav") },
        ConvertCase { "WordThatIsASyllable", "Son", { kSyllable + "Son.wav" }, Play(kSyllable + "Son.wav") },
        ConvertCase { "OneLetterWord", "A", { kSyllable + "A.wav" }, Play(kSyllable + "A.wav") },
        ConvertCase { "OneLetterRemainder", "Ofa", { kSyllable + "Of.wav", kSyllable + "a.wav" },
            Play(kSyllable + "Of.wav") + Play(kSyllable + "a.wav") },
        // A one-letter prefix is no syllable when more follows.
        ConvertCase { "OneLetterPrefixNotTried", "Ofen", { kSyllable + "O.wav", kSyllable + "fen.wav" }, "Ofen" },
        ConvertCase { "SeparatorRunsUnchanged", "Ja, gut?\r\nNein!", { kWord + "Ja.wav", kWord + "gut.wav" },
            Play(kWord + "Ja.wav") + ", " + Play(kWord + "gut.wav") + "?\r\nNein!" },
        ConvertCase { "DashAndUnderscoreSplitWords", "E-Mail_an#Tom;x:y",
            { kSyllable + "E.wav", kWord + "Mail.wav", kWord + "Tom.wav" },
            Play(kSyllable + "E.wav") + "-" + Play(kWord + "Mail.wav") + "_an#" + Play(kWord + "Tom.wav") + ";x:y" },
        ConvertCase { "UmlautsAreWordCharacters",
            "Gr\xFC\xDF"
            "e, K\xF6ln",
            { kWord
                + "Gr\xFC\xDF"
                  "e.wav" },
            Play(kWord
                + "Gr\xFC\xDF"
                  "e.wav")
                + ", K\xF6ln" },
        ConvertCase { "OnlySeparators", " ,.-\n", {}, " ,.-\n" }, ConvertCase { "Empty", "", {}, "" }),
    [](const testing::TestParamInfo<ConvertCase> &info) { return std::string(info.param.name); });

TEST(OwnVoiceMarkup, FoldersAreUsedExactlyAsWritten)
{
    // Folders of different lengths: each kind of recording gets its own folder.
    FakeRecordings fake;
    fake.existing = { "\\W\\Haus.wav", "\\Eigene Aufnahmen\\Silben\\Son.wav", "\\Eigene Aufnahmen\\Silben\\ne.wav" };
    COwnVoiceMarkup markup = fake.Make("\\W\\", "\\Eigene Aufnahmen\\Silben\\");
    EXPECT_EQ(markup.ConvertText("Haus Sonne"),
        Play("\\W\\Haus.wav") + " " + Play("\\Eigene Aufnahmen\\Silben\\Son.wav")
            + Play("\\Eigene Aufnahmen\\Silben\\ne.wav"));

    // Without the trailing backslash the name is appended directly and the word stays text.
    FakeRecordings plain;
    plain.existing = { kWord + "Hallo.wav" };
    COwnVoiceMarkup noSlash = plain.Make("\\My Documents\\Wort", kSyllable);
    EXPECT_EQ(noSlash.ConvertText("Hallo"), "Hallo");
    ASSERT_FALSE(plain.tested.empty());
    EXPECT_EQ(plain.tested.front(), "\\My Documents\\WortHallo.wav");
}

TEST(OwnVoiceMarkup, DecomposeWordGivesTheSplitOrNothing)
{
    FakeRecordings fake;
    fake.existing = { kSyllable + "Son.wav", kSyllable + "ne.wav" };
    COwnVoiceMarkup markup = fake.Make();
    EXPECT_EQ(markup.DecomposeWord(""), std::optional<std::string>(""));
    EXPECT_EQ(markup.DecomposeWord("Sonne"), Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav"));
    EXPECT_EQ(markup.DecomposeWord("Sonnen"), std::nullopt);
}

TEST(OwnVoiceMarkup, FoldersComeFromTheConfigurationFile)
{
    IniReader ini(IniReader::Flavor::Config);
    ASSERT_TRUE(ini.LoadBytes("[MyOwnVoice_PPC]\r\nWordPath_PPC=\\My Documents\\Wort\\\r\n"
                              "SilbePath_PPC=\\My Documents\\Silbe\\\r\n"));
    COwnVoiceMarkup markup;
    markup.ReadFolders(ini);
    EXPECT_TRUE(markup.Usable());
    EXPECT_EQ(markup.WordFolder(), kWord);
    EXPECT_EQ(markup.SyllableFolder(), kSyllable);

    ASSERT_TRUE(ini.LoadBytes("[MyOwnVoice_PPC]\r\nWordPath_PPC=\\My Documents\\Wort\\\r\n"));
    markup.ReadFolders(ini);
    EXPECT_TRUE(markup.HasWordFolder());
    EXPECT_FALSE(markup.HasSyllableFolder());
    EXPECT_FALSE(markup.Usable());

    IniReader empty(IniReader::Flavor::Config);
    markup.ReadFolders(empty);
    EXPECT_FALSE(markup.HasWordFolder());
    EXPECT_EQ(markup.WordFolder(), "");
}

TEST(OwnVoiceMarkup, RecordingsAreFilesOnTheDevice)
{
    CTempDevice device;
    device.WriteHostFile("/My Documents/Wort/Hallo.wav", "RIFF");
    device.WriteHostFile("/My Documents/Silbe/son.WAV", "RIFF"); // names match without regard to case
    device.WriteHostFile("/My Documents/Silbe/ne.wav", "RIFF");
    device.WriteHostFile("/My Documents/Wort/Gr\xC3\xBC\xC3\x9F"
                         "e.wav",
        "RIFF"); // UTF-8 host name
    COwnVoiceMarkup markup;
    markup.SetFolders(kWord, kSyllable);
    EXPECT_EQ(markup.ConvertText("Hallo Sonne Welt Gr\xFC\xDF"
                                 "e"),
        Play(kWord + "Hallo.wav") + " " + Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav") + " Welt "
            + Play(kWord
                + "Gr\xFC\xDF"
                  "e.wav"));
}

TEST(OwnVoiceMarkup, PathsLongerThanTheBufferAreNeverRecordings)
{
    FakeRecordings fake;
    const std::string longWord(1100, 'x');
    fake.existing = { kWord + longWord + ".wav" };
    COwnVoiceMarkup markup = fake.Make();
    EXPECT_EQ(markup.ConvertText(longWord), longWord);
    for (const std::string &path : fake.tested)
        EXPECT_LE(path.size(), COwnVoiceMarkup::MaxPathLength);
}

// Every prefix of a run of 'a' is a syllable, so the search without memory
// tries every composition of the run before it gives up on the final 'b'.
TEST(OwnVoiceMarkup, MemoryKeepsTheResultAndBoundsTheTests)
{
    FakeRecordings fake;
    for (int k = 1; k <= 24; ++k)
        fake.existing.insert(kSyllable + std::string(static_cast<size_t>(k), 'a') + ".wav");
    fake.existing.insert(kSyllable + "ab.wav");
    const std::string noSplit = std::string(18, 'a') + "c";
    const std::string split = std::string(16, 'a') + "ab";
    const std::string text = noSplit + " " + split + " " + noSplit;

    COwnVoiceMarkup remembering = fake.Make();
    const std::string withMemory = remembering.ConvertText(text);
    const size_t testsWith = remembering.ExistenceTests();
    EXPECT_EQ(testsWith, fake.tested.size());
    const std::set<std::string> distinct(fake.tested.begin(), fake.tested.end());
    EXPECT_EQ(distinct.size(), fake.tested.size()) << "each path is tested at most once per call";

    COwnVoiceMarkup forgetting = fake.Make();
    forgetting.SetRemembering(false);
    const std::string withoutMemory = forgetting.ConvertText(text);
    EXPECT_EQ(withMemory, withoutMemory);
    EXPECT_GT(forgetting.ExistenceTests(), 20 * testsWith);
    EXPECT_NE(withMemory.find(Play(kSyllable + "ab.wav")), std::string::npos);
    EXPECT_EQ(withMemory.substr(0, noSplit.size() + 1), noSplit + " ");

    // The memory lasts one call: a recording added afterwards is found by the next call.
    fake.existing.insert(kWord + noSplit + ".wav");
    EXPECT_EQ(remembering.ConvertText(noSplit), Play(kWord + noSplit + ".wav"));
}

} // namespace

namespace {

TEST(OwnVoiceMarkup, OverlongWordsAreNotSplitButKeepTheirWordRecording)
{
    FakeRecordings fake;
    fake.existing.insert(kSyllable + "la.wav");
    std::string longest, overlong;
    for (size_t i = 0; i < COwnVoiceMarkup::MaxSplitLength / 2; ++i)
        longest += "la";
    overlong = longest + "la";

    COwnVoiceMarkup markup = fake.Make();
    std::string split;
    for (size_t i = 0; i < COwnVoiceMarkup::MaxSplitLength / 2; ++i)
        split += Play(kSyllable + "la.wav");
    EXPECT_EQ(markup.ConvertText(longest), split);
    EXPECT_EQ(markup.ConvertText(overlong), overlong); // pasted text: spoken as typed
    EXPECT_EQ(markup.ExistenceTests(), 1u); // only the whole-word recording is looked for
    EXPECT_FALSE(markup.DecomposeWord(overlong));

    fake.existing.insert(kWord + overlong + ".wav");
    EXPECT_EQ(markup.ConvertText(overlong), Play(kWord + overlong + ".wav"));
}

} // namespace
