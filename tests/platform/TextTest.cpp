// Wide text, case folding, the ANSI code page and period scaling.
#include "CodePage.h"
#include "Periods.h"
#include "WideText.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

TEST(WideText, Utf8RoundTripIncludingSupplementaryPlanes)
{
    const WString text = u"Grüße \u20AC \U0001F600 A";
    // The literal is split after \x9F because a hex escape swallows each hex digit that follows
    // it, and the "e" would become part of the number.
    EXPECT_EQ(ToUtf8(text),
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80 A");
    // The emoji is a surrogate pair in UTF-16 but four bytes in UTF-8, so both directions must
    // treat the pair as one character.
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(WideText, InvalidInputBecomesReplacement)
{
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b"),
        u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xC3"), u"\uFFFD"); // truncated
    // Neither byte can stand alone, so each gives its own replacement character.
    EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong '/'
    EXPECT_EQ(ToUtf8(WString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(WideText, IsValidUtf8)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "", true }, { "plain", true }, { "\xC3\xA4", true }, { "\xF0\x9F\x98\x80", true },
        { "\xE4", false }, // Latin-1 "ä"
        { "\xC0\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // encoded surrogate
        { "\xF4\x90\x80\x80", false }, // beyond U+10FFFF
        { "ab\xE2\x82", false }, // truncated at the end
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(WideText, FoldingIsSimpleUpperCase)
{
    EXPECT_EQ(FoldCase(u"report.txt"), u"REPORT.TXT");
    EXPECT_EQ(FoldCase(u"äöüé"), u"ÄÖÜÉ");
    EXPECT_EQ(FoldCase(u"straße"), u"STRAßE"); // never "SS"
    // The upper-case form lies outside Latin-1, so folding cannot be done by subtracting 32 from
    // the code.
    EXPECT_EQ(FoldCase(u"ÿ"), u"\u0178");
    EXPECT_EQ(FoldCase(u"αβγ жд"), u"ΑΒΓ ЖД");
    EXPECT_EQ(FoldCase(u"123-_.\\"), u"123-_.\\");
    EXPECT_TRUE(EqualsFolded(u"Narrel_Service.EXE", u"narrel_service.exe"));
    // ß folds to itself, which leaves seven units against six.
    EXPECT_FALSE(EqualsFolded(u"STRASSE", u"straße"));
    EXPECT_FALSE(EqualsFolded(u"abc", u"abcd"));
    const char16_t text[] = u"abc";
    EXPECT_EQ(WideLength(text), 3u);
    EXPECT_EQ(WideLength(nullptr), 0u);
}

TEST(CodePage, Windows1252ByDefault)
{
    CScopedEnv cp("NARREL_CODEPAGE", nullptr);
    EXPECT_EQ(AnsiCodePage(), "WINDOWS-1252");
    EXPECT_EQ(UnicodeToAnsi(u"Grüße €"),
        "Gr\xFC\xDF"
        "e \x80");
    EXPECT_EQ(AnsiToUnicode("Gr\xFC\xDF"
                            "e \x80"),
        u"Grüße €");
    EXPECT_EQ(AnsiToUtf8("\xE4"), "\xC3\xA4");
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA4"), "\xE4");
}

TEST(CodePage, UnrepresentableCharactersBecomeQuestionMarksOneByOne)
{
    CScopedEnv cp("NARREL_CODEPAGE", nullptr);
    // Cyrillic, a supplementary character (one "?" for the pair), a lone surrogate.
    WString text = u"aЖb\U0001F600c";
    text += char16_t(0xDC00);
    text += u"d";
    EXPECT_EQ(UnicodeToAnsi(text), "a?b?c?d");
    WString trailing = u"x";
    trailing += char16_t(0xD800);
    EXPECT_EQ(UnicodeToAnsi(trailing), "x?");
    // 0x81 is not defined in Windows-1252.
    EXPECT_EQ(AnsiToUnicode("a\x81z"), u"a\uFFFDz");
}

TEST(CodePage, SettingNamesAnotherCodePage)
{
    CScopedEnv cp("NARREL_CODEPAGE", "ISO-8859-5");
    EXPECT_EQ(UnicodeToAnsi(u"Жä"), "\xB6?");
    EXPECT_EQ(AnsiToUnicode("\xB6"), u"Ж");
}

TEST(CodePage, UnknownCodePageStillKeepsAscii)
{
    CScopedEnv cp("NARREL_CODEPAGE", "NO-SUCH-CODEPAGE");
    EXPECT_EQ(UnicodeToAnsi(u"aä"), "a?");
    EXPECT_EQ(AnsiToUnicode("a\xE4"), u"a\uFFFD");
}

TEST(CodePage, LongTextConvertsWhole)
{
    CScopedEnv cp("NARREL_CODEPAGE", nullptr);
    WString text;
    for (int i = 0; i < 20000; ++i)
        text += (i % 100 == 0) ? u'Ж' : u'ü';
    const std::string ansi = UnicodeToAnsi(text);
    ASSERT_EQ(ansi.size(), text.size());
    EXPECT_EQ(ansi[0], '?');
    EXPECT_EQ(ansi[1], '\xFC');
    EXPECT_EQ(AnsiToUnicode(ansi).size(), text.size());
}

TEST(Periods, ScaleFromEnvironment)
{
    struct Case
    {
        const char *value;
        double scale;
    } cases[] = {
        { nullptr, 1.0 },
        { "", 1.0 },
        { "0.01", 0.01 },
        { "2", 2.0 },
        { "abc", 1.0 },
        { "-1", 1.0 },
        { "0", 1.0 },
        { "1x", 1.0 },
        { "nan", 1.0 },
    };
    for (const Case &c : cases) {
        CScopedEnv scale("NARREL_PERIOD_SCALE", c.value);
        EXPECT_DOUBLE_EQ(PeriodScale(), c.scale) << (c.value ? c.value : "(unset)");
    }
    CScopedEnv scale("NARREL_PERIOD_SCALE", "0.01");
    EXPECT_EQ(Scaled(13150).count(), 132);
    EXPECT_EQ(Scaled(10).count(), 1); // a positive period stays positive
    EXPECT_EQ(Scaled(0).count(), 0);
}

TEST(Periods, CurrentSecondsIsTheEpochClock)
{
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t seconds = CurrentSeconds();
    // The reference time is read first, so the clock may be equal or later. Five seconds leave
    // room for a slow machine.
    EXPECT_GE(seconds, now);
    EXPECT_LE(seconds, now + 5);
}
