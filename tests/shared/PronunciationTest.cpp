// The pronunciation dictionary: its lines, and the text the synthesiser gets
// for a dictionary and a text.
#include "Pronunciation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ApplyCase
{
    const char *name;
    const char *file;
    const char *text;
    const char *expected;
};

const ApplyCase kApplyCases[] = {
    { "whole word, any case", "Dr. = Doktor\n", "dr. Meier und DR. Kurz", "Doktor Meier und Doktor Kurz" },
    { "not inside a word", "Rad = Fahrrad\n", "Radweg, Rad, Fahrrad", "Radweg, Fahrrad, Fahrrad" },
    { "punctuation around the word", "GmbH = Gesellschaft\n", "(GmbH), \"GmbH\"; GmbH.",
        "(Gesellschaft), \"Gesellschaft\"; Gesellschaft." },
    { "case marked", "case: US = U S\n", "US-Bürger sagen us", "U S-Bürger sagen us" },
    { "part of words", "part: phon = fon\n", "Telephon und Phonetik", "Telefon und fonetik" },
    { "blank matches a line end", "z. B. = zum Beispiel\n", "etwa z.\nB. so, z.  B. auch",
        "etwa zum Beispiel so, zum Beispiel auch" },
    { "umlauts folded", "müller = Müler\n", "MÜLLER kommt", "Müler kommt" },
    { "phonemes", "Quillon = [[kw'Il@n]]\n", "Das Quillon spricht.", "Das [[kw'Il@n]] spricht." },
    { "regex with a group", "regex: (\\d+) ?km/h = \\1 Kilometer pro Stunde\n", "mit 50km/h und 30 km/h",
        "mit 50 Kilometer pro Stunde und 30 Kilometer pro Stunde" },
    { "regex without regard to case unless marked", "regex: ab+c = X\ncase: regex: de+f = Y\n", "ABBC abc DEF deef",
        "X X DEF Y" },
    { "longest entry at a place wins", "New = Nju\nNew York = Nju Jork\n", "New York und New", "Nju Jork und Nju" },
    { "earlier entry wins a tie", "Bus = Omnibus\nbus = Autobus\n", "Bus", "Omnibus" },
    { "leftmost match first, no overlap", "ab cd = X\ncd ef = Y\n", "ab cd ef", "X ef" },
    { "a word said as itself applies once", "Rad = Rad Rad\n", "Rad", "Rad Rad" },
    { "entries naming each other apply once", "Ost = West\nWest = Ost\n", "Ost West", "West Ost" },
    { "CR LF lines", "Dr. = Doktor\r\nProf. = Professor\r\n", "Prof. Dr. X", "Professor Doktor X" },
    { "comments and blank lines", "# Dr. = no\n\n  # x = y\nDr. = Doktor\n", "Dr.", "Doktor" },
    { "the text's own [[ never reaches phonemes", "", "a [[x]] b", "a [ [x]] b" },
    { "a replacement's [[ is broken up too", "regex: <(.)> = [\\1\n", "<[>", "[ [" },
    { "empty said text removes the word", "äh = \n", "Das äh ist", "Das  ist" },
    { "no entries", "", "Text bleibt.", "Text bleibt." },
};

class PronunciationApply : public testing::TestWithParam<ApplyCase>
{
};

TEST_P(PronunciationApply, GivesTheSynthesiserText)
{
    const ApplyCase &c = GetParam();
    std::vector<PronunciationProblem> problems;
    const CPronunciation dictionary = CPronunciation::FromFile(c.file, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front().what;
    EXPECT_EQ(dictionary.Apply(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PronunciationApply, testing::ValuesIn(kApplyCases), [](const testing::TestParamInfo<ApplyCase> &info) {
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(Pronunciation, RefusedLinesAreNamedAndTheRestApplies)
{
    const char file[] = "Dr. = Doktor\n"
                        "regex: (ab = x\n"
                        "kein Gleichheitszeichen\n"
                        "Name = [[a b]]\n"
                        "Name = [[m'a:n@\n"
                        "Name = Vor [[x]]\n"
                        "regex: (*LIMIT_MATCH=99999999)a = b\n"
                        "regex: a = \\2\n"
                        " = leer\n"
                        "Prof. = Professor\n";
    std::vector<PronunciationProblem> problems;
    const CPronunciation dictionary = CPronunciation::FromFile(file, &problems);
    std::vector<int> lines;
    for (const PronunciationProblem &p : problems) {
        lines.push_back(p.line);
        EXPECT_FALSE(p.what.empty());
    }
    EXPECT_EQ(lines, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(problems[0].text, QStringLiteral("regex: (ab = x"));
    EXPECT_EQ(dictionary.Apply("Prof. Dr. Ab"), "Professor Doktor Ab");
}

TEST(Pronunciation, FileThatIsNotUtf8IsReadInTheAnsiCodePage)
{
    // "Müller = Miller" in Windows-1252.
    const CPronunciation dictionary = CPronunciation::FromFile("M\xFCller = Miller\r\n");
    EXPECT_EQ(dictionary.Apply("Herr Müller"), "Herr Miller");
    // A byte-order mark is not part of the first entry.
    EXPECT_EQ(CPronunciation::FromFile("\xEF\xBB\xBF"
                                       "Dr. = Doktor\n")
                  .Apply("Dr."),
        "Doktor");
}

TEST(Pronunciation, PathologicalExpressionEndsAndTheOtherEntriesApply)
{
    // Exponential backtracking on a long run without a match.
    const std::string run(4000, 'a');
    const CPronunciation dictionary = CPronunciation::FromFile("regex: (a+)+$ = X\nDr. = Doktor\n");
    const std::string text = "Dr. " + run + "!";
    EXPECT_EQ(dictionary.Apply(text), "Doktor " + run + "!");
}

TEST(Pronunciation, SpentBudgetLeavesRegularExpressionsOut)
{
    const CPronunciation dictionary = CPronunciation::FromFile("regex: b+ = B\nDr. = Doktor\n");
    CPronunciationBudget budget(std::chrono::nanoseconds(0));
    EXPECT_TRUE(budget.Spent());
    EXPECT_EQ(dictionary.Apply("Dr. bb", budget), "Doktor bb");
}

TEST(Pronunciation, LinesWrittenReadBackAsTheSameEntries)
{
    PronunciationEntry word { PronunciationEntry::Match::Word, false, QStringLiteral("z. B."),
        QStringLiteral("zum Beispiel"), false };
    PronunciationEntry regex { PronunciationEntry::Match::Regex, true, QStringLiteral("(\\d+)kg"),
        QStringLiteral("\\1 Kilo"), false };
    PronunciationEntry phonemes { PronunciationEntry::Match::Part, false, QStringLiteral("Quill"),
        QStringLiteral("kw'Il"), true };
    std::vector<PronunciationLine> lines;
    for (const PronunciationEntry &e : { word, regex, phonemes })
        lines.push_back({ FormatPronunciationLine(e), e, {} });
    const std::string bytes = WritePronunciationLines(lines, u"de");
    EXPECT_EQ(bytes.rfind("# ", 0), 0u) << "a head describes the format";
    std::vector<PronunciationEntry> read;
    for (const PronunciationLine &l : ReadPronunciationLines(bytes))
        if (l.entry)
            read.push_back(*l.entry);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PronunciationEntry &e = (i == 0 ? word : i == 1 ? regex : phonemes);
        EXPECT_EQ(read[i].match, e.match);
        EXPECT_EQ(read[i].matchCase, e.matchCase);
        EXPECT_EQ(read[i].written, e.written);
        EXPECT_EQ(read[i].said, e.said);
        EXPECT_EQ(read[i].phonemes, e.phonemes);
    }
    // A file with a head keeps it as it is, comments included.
    EXPECT_EQ(WritePronunciationLines(ReadPronunciationLines(bytes), u"de"), bytes);
}

TEST(Pronunciation, LanguageOfAVoiceAndItsFile)
{
    EXPECT_EQ(PronunciationLanguage("de"), QStringLiteral("de"));
    EXPECT_EQ(PronunciationLanguage("en-us"), QStringLiteral("en"));
    EXPECT_EQ(PronunciationFileName(u"de"), QStringLiteral("Aussprache_de.txt"));
}

TEST(Pronunciation, SpansLeadBackToTheTextGiven)
{
    const CPronunciation dictionary = CPronunciation::FromFile("Dr. = Doktor\nQuillon = [[kw'Il@n]]\n");
    const QString text = QStringLiteral("Dr. X [[y Quillon z");
    CPronunciationBudget budget;
    std::vector<PronunciationSpan> spans;
    const QString out = dictionary.ApplyText(text, budget, &spans);
    ASSERT_EQ(out, QStringLiteral("Doktor X [ [y [[kw'Il@n]] z"));
    const struct
    {
        QString atOut;
        qsizetype expected; // in the text given
    } cases[] = {
        { QStringLiteral("X"), text.indexOf(u'X') },
        { QStringLiteral("kw"), text.indexOf(u"Quillon") }, // inside a replacement: its beginning
        { QStringLiteral("y"), text.indexOf(u'y') }, // after the blank put between "[["
        { QStringLiteral(" z"), text.indexOf(u" z") },
    };
    EXPECT_EQ(OriginalPosition(spans, 0), 0);
    EXPECT_EQ(OriginalPosition(spans, 3), 0) << "inside Doktor";
    for (const auto &c : cases)
        EXPECT_EQ(OriginalPosition(spans, out.indexOf(c.atOut)), c.expected) << c.atOut.toStdString();
    EXPECT_EQ(OriginalPosition(spans, out.size()), text.size());
}

} // namespace
