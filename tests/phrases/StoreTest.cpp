// The phrase store without windows: its file read and written back, damaged
// files set aside with the date and a fresh store started, the edits (reorder
// above all), the list of the last spoken sentences, the expansion of
// abbreviations while typing and the sentences gathered from hand-overs.
#include "Abbreviations.h"
#include "PhraseStore.h"
#include "SentenceCollector.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char16_t kStamp[] = u"20270102045324";
const char kStorePath[] = "Korvex-GMBH/Quillon/NarrelPhrases.txt";

std::vector<std::string> Names(const CPhraseStore &store)
{
    std::vector<std::string> names;
    for (const PhraseCategory &c : store.categories)
        names.push_back(c.name);
    return names;
}

TEST(PhraseStore, StarterSetsBeginWithTheEmergencyCategory)
{
    const std::vector<std::string> german = Names(CPhraseStore::Starter(0));
    const std::vector<std::string> english = Names(CPhraseStore::Starter(1));
    EXPECT_EQ(german, (std::vector<std::string> { "Notfall", "Begrüßung", "Bedürfnisse", "Gefühle", "Antworten" }));
    EXPECT_EQ(english, (std::vector<std::string> { "Emergency", "Greetings", "Needs", "Feelings", "Answers" }));
    for (uint32_t language : { 0u, 1u }) {
        const CPhraseStore store = CPhraseStore::Starter(language);
        for (const PhraseCategory &c : store.categories)
            EXPECT_GE(c.phrases.size(), 5u) << c.name;
        // The starter set survives its own file.
        const std::optional<CPhraseStore> again = CPhraseStore::Parse(store.Serialize());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Serialize(), store.Serialize());
    }
    ASSERT_NE(CPhraseStore::Starter(0).FindAbbreviation("WGS"), nullptr);
    EXPECT_EQ(CPhraseStore::Starter(0).FindAbbreviation("wgs")->text, "Wie geht es dir?");
}

TEST(PhraseStore, TextsWithTabsLineBreaksAndBackslashesComeBackAsTheyWere)
{
    CPhraseStore store;
    ASSERT_TRUE(store.AddCategory("Büro\tArbeit", 0));
    ASSERT_TRUE(store.AddPhrase(0, "Zeile eins\nZeile zwei", 0));
    ASSERT_TRUE(store.AddPhrase(0, "C:\\Pfad\\n und \\t", 1));
    ASSERT_TRUE(store.SetAbbreviation("mfg", "Mit freundlichen Grüßen\r\nIhr Max"));
    ASSERT_TRUE(store.AddToHistory("Hallo Welt."));
    const std::string file = store.Serialize();
    EXPECT_EQ(file.rfind("Narrel phrases 1\n", 0), 0u);
    const std::optional<CPhraseStore> again = CPhraseStore::Parse(file);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->categories.size(), 1u);
    EXPECT_EQ(again->categories[0].name, "Büro\tArbeit");
    EXPECT_EQ(
        again->categories[0].phrases, (std::vector<std::string> { "Zeile eins\nZeile zwei", "C:\\Pfad\\n und \\t" }));
    ASSERT_EQ(again->abbreviations.size(), 1u);
    EXPECT_EQ(again->abbreviations[0].text, "Mit freundlichen Grüßen\r\nIhr Max");
    EXPECT_EQ(again->history, (std::vector<std::string> { "Hallo Welt." }));

    // Written on another system: a byte-order mark, CR LF, comments and empty lines.
    const std::optional<CPhraseStore> edited
        = CPhraseStore::Parse("\xEF\xBB\xBFNarrel phrases 1\r\n# mine\r\n\r\nC\tA\r\nP\tx\r\n");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->categories[0].phrases, (std::vector<std::string> { "x" }));
}

TEST(PhraseStore, DamagedFilesAreRecognised)
{
    const std::string header = "Narrel phrases 1\n";
    struct Case
    {
        const char *what;
        std::string bytes;
        const char *reason;
    };
    const Case cases[] = {
        { "empty", "", "empty" },
        { "another first line", "Narrel phrases 2\nC\tA\n", "not a phrase file" },
        { "Windows-1252 bytes",
            header
                + "C\tGr\xFC\xDF"
                  "e\n",
            "not UTF-8" },
        { "a zero byte", header + std::string("C\tA\0B\n", 7), "zero byte" },
        { "a phrase before any category", header + "P\tHallo\n", "before any category" },
        { "an unknown record", header + "C\tA\nX\tHallo\n", "unknown record" },
        { "a record with a field too many", header + "C\tA\nP\tHallo\tdu\n", "unknown record" },
        { "an empty phrase", header + "C\tA\nP\t  \n", "empty field" },
        { "an unknown escape", header + "C\tA\nP\tHallo \\x\n", "escape" },
        { "a backslash at the end", header + "C\tA\nP\tHallo \\\n", "escape" },
        { "an abbreviation with a blank", header + "A\tw g\tWie geht es?\n", "letters and digits" },
        { "an abbreviation twice", header + "A\twgs\tA\nA\tWGS\tB\n", "twice" },
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_FALSE(CPhraseStore::Parse(c.bytes, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // More sentences than the list keeps are no damage; the newest 50 stay.
    std::string many = header;
    for (int i = 0; i < 60; ++i)
        many += "H\tSatz " + std::to_string(i) + ".\n";
    const std::optional<CPhraseStore> store = CPhraseStore::Parse(many);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->history.size(), CPhraseStore::HistoryLimit);
    EXPECT_EQ(store->history.back(), "Satz 49.");
}

TEST(PhraseStore, ADamagedFileIsSetAsideWithTheDateAndAFreshOneStarted)
{
    CTempDevice device;
    device.WriteHostFile(kStorePath, "Narrel phrases 1\nP\tverloren?\n");
    // A file set aside at the same second before keeps its name.
    device.WriteHostFile("Korvex-GMBH/Quillon/NarrelPhrases.damaged-20270102045324.txt", "earlier");

    CPhraseStore store;
    const PhraseLoad load = LoadPhraseStore(store, 1, kStamp);
    EXPECT_EQ(load.status, PhraseLoad::Status::Damaged);
    EXPECT_TRUE(load.saved);
    EXPECT_EQ(load.setAside, u"\\Korvex-GMBH\\Quillon\\NarrelPhrases.damaged-20270102045324-2.txt");
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/NarrelPhrases.damaged-20270102045324-2.txt"),
        "Narrel phrases 1\nP\tverloren?\n")
        << "the damaged file is kept as it was";
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/NarrelPhrases.damaged-20270102045324.txt"), "earlier");
    EXPECT_EQ(Names(store).front(), "Emergency");
    EXPECT_EQ(device.ReadHostFile(kStorePath), CPhraseStore::Starter(1).Serialize()) << "a fresh file is saved";
    const std::string log = device.ReadHostFile("today.log");
    EXPECT_NE(
        log.find("NarrelPhrases.txt: damaged (line 2: a phrase before any category); kept as "), std::string::npos)
        << log;

    // The fresh file loads as it is.
    CPhraseStore again;
    EXPECT_EQ(LoadPhraseStore(again, 0, kStamp).status, PhraseLoad::Status::Loaded);
    EXPECT_EQ(Names(again).front(), "Emergency");
}

TEST(PhraseStore, AMissingFileGivesTheStarterSetAndAFolderInItsPlaceIsSetAside)
{
    CTempDevice device;
    CPhraseStore store;
    EXPECT_EQ(LoadPhraseStore(store, 0, kStamp).status, PhraseLoad::Status::Fresh);
    EXPECT_EQ(Names(store).front(), "Notfall");
    EXPECT_FALSE(fs::exists(device.Host(kStorePath))) << "nothing is written before a change";

    fs::create_directories(device.Host(kStorePath));
    const PhraseLoad load = LoadPhraseStore(store, 0, kStamp);
    EXPECT_EQ(load.status, PhraseLoad::Status::Damaged);
    EXPECT_TRUE(fs::is_directory(device.Host("Korvex-GMBH/Quillon/NarrelPhrases.damaged-20270102045324.txt")));
    EXPECT_TRUE(fs::is_regular_file(device.Host(kStorePath)));
}

TEST(PhraseStore, ReorderingPhrasesAndCategories)
{
    CPhraseStore store = CPhraseStore::Starter(0);
    const std::vector<std::string> before = store.categories[1].phrases;
    ASSERT_TRUE(store.MovePhrase(1, 0, 2));
    EXPECT_EQ(store.categories[1].phrases[0], before[1]);
    EXPECT_EQ(store.categories[1].phrases[1], before[2]);
    EXPECT_EQ(store.categories[1].phrases[2], before[0]);
    ASSERT_TRUE(store.MovePhrase(1, 2, 0));
    EXPECT_EQ(store.categories[1].phrases, before);
    ASSERT_TRUE(store.MoveCategory(4, 0));
    EXPECT_EQ(
        Names(store), (std::vector<std::string> { "Antworten", "Notfall", "Begrüßung", "Bedürfnisse", "Gefühle" }));

    // Out of range or empty: nothing changes.
    const std::string unchanged = store.Serialize();
    EXPECT_FALSE(store.MovePhrase(1, 0, before.size()));
    EXPECT_FALSE(store.MovePhrase(9, 0, 1));
    EXPECT_FALSE(store.MoveCategory(0, 5));
    EXPECT_FALSE(store.AddPhrase(0, "   ", 0));
    EXPECT_FALSE(store.ChangePhrase(0, 99, "x"));
    EXPECT_FALSE(store.RenameCategory(0, ""));
    EXPECT_FALSE(store.SetAbbreviation("w g", "x"));
    EXPECT_FALSE(store.SetAbbreviation("abcdefghijklmnopq", "x"));
    EXPECT_EQ(store.Serialize(), unchanged);

    // An abbreviation given again in other case replaces the old one; the list stays sorted.
    ASSERT_TRUE(store.SetAbbreviation("WGS", "Wie geht's?"));
    ASSERT_TRUE(store.SetAbbreviation("aa", "Auf Wiedersehen!"));
    std::vector<std::string> shortForms;
    for (const Abbreviation &a : store.abbreviations)
        shortForms.push_back(a.shortForm);
    EXPECT_EQ(shortForms, (std::vector<std::string> { "aa", "dk", "gm", "iht", "WGS" }));
    EXPECT_EQ(store.FindAbbreviation("wgs")->text, "Wie geht's?");
}

TEST(PhraseStore, TheLastSpokenSentencesKeepFiftyNewestFirstWithoutRepeats)
{
    CPhraseStore store;
    for (int i = 0; i < 55; ++i)
        store.AddToHistory("Satz " + std::to_string(i) + ".");
    ASSERT_EQ(store.history.size(), 50u);
    EXPECT_EQ(store.history.front(), "Satz 54.");
    EXPECT_EQ(store.history.back(), "Satz 5.");
    store.AddToHistory("  Satz 30.  ");
    EXPECT_EQ(store.history.front(), "Satz 30.");
    EXPECT_EQ(std::count(store.history.begin(), store.history.end(), "Satz 30."), 1);
    EXPECT_EQ(store.history.size(), 50u);
    EXPECT_FALSE(store.AddToHistory(" \r\n"));
}

TEST(Abbreviations, ExpandAtTheEndOfAWholeWordNotYetHandedOver)
{
    const CPhraseStore store = CPhraseStore::Starter(0);
    struct Case
    {
        const char16_t *text;
        size_t cursor; // npos: the end
        size_t from;
        const char16_t *expected; // null: no expansion
        size_t start;
    };
    constexpr size_t End = std::u16string::npos;
    const Case cases[] = {
        { u"wgs ", End, 0, u"Wie geht es dir?", 0 },
        { u"Hallo, Wgs?", End, 0, u"Wie geht es dir?", 7 },
        { u"Hallo\nwgs,", End, 0, u"Wie geht es dir?", 6 },
        { u"wgs", End, 0, nullptr, 0 }, // the word has not ended yet
        { u"awgs ", End, 0, nullptr, 0 }, // not a whole word
        { u"wgsx ", End, 0, nullptr, 0 },
        { u"über wgs ", End, 0, u"Wie geht es dir?", 5 },
        { u"äwgs ", End, 0, nullptr, 0 }, // a letter before it, even one beyond ASCII
        { u"wgs ", End, 1, nullptr, 0 }, // its first letter is handed over already
        { u"Hallo wgs ", End, 6, u"Wie geht es dir?", 6 },
        { u"wgs  ", End, 0, nullptr, 0 }, // a second blank: the word ended before
        { u"wgs ok", 4, 0, u"Wie geht es dir?", 0 }, // typed in the middle of the text
        { u"xyz ", End, 0, nullptr, 0 },
        { u"", End, 0, nullptr, 0 },
    };
    for (const Case &c : cases) {
        const std::u16string text = c.text;
        const size_t cursor = c.cursor == End ? text.size() : c.cursor;
        const std::optional<phrases::Expansion> e = phrases::FindExpansion(text, cursor, c.from, store);
        const std::string shown = platform::ToUtf8(text);
        if (!c.expected) {
            EXPECT_FALSE(e) << shown;
            continue;
        }
        ASSERT_TRUE(e) << shown;
        EXPECT_EQ(e->text, c.expected) << shown;
        EXPECT_EQ(e->start, c.start) << shown;
        EXPECT_EQ(e->length, 3u) << shown;
    }
}

TEST(SentenceCollector, HandOversBecomeSentences)
{
    struct Case
    {
        std::vector<const char *> handOvers;
        bool flushEach; // sentence and block mode
        std::vector<std::string> sentences;
    };
    const Case cases[] = {
        // Word by word: the words of a sentence make one entry.
        { { "Ich ", "habe ", "Durst. ", "Danke " }, false, { "Ich habe Durst." } },
        { { "Hallo Welt.", " Wie geht es?" }, true, { "Hallo Welt.", "Wie geht es?" } },
        // A block of several sentences and lines.
        { { "Erstens. Zweitens!\r\nDrittens ohne Punkt\r\nViertens" }, true,
            { "Erstens.", "Zweitens!", "Drittens ohne Punkt", "Viertens" } },
        // A decimal point ends no sentence; "#" in sentence mode ends it with a blank.
        { { "Es kostet 3.50 Euro. " }, false, { "Es kostet 3.50 Euro." } },
        { { "Hallo " }, true, { "Hallo" } },
        { { "   ", "\r\n" }, true, {} },
    };
    for (const Case &c : cases) {
        phrases::CSentenceCollector collector;
        std::vector<std::string> got;
        for (const char *text : c.handOvers) {
            for (std::string &s : collector.Add(text))
                got.push_back(std::move(s));
            if (c.flushEach)
                if (std::optional<std::string> rest = collector.Flush())
                    got.push_back(*rest);
        }
        EXPECT_EQ(got, c.sentences) << c.handOvers.front();
    }
    phrases::CSentenceCollector collector;
    collector.Add("unfertig ");
    EXPECT_EQ(collector.Flush(), std::optional<std::string>("unfertig"));
    EXPECT_EQ(collector.Flush(), std::nullopt);
}

} // namespace
