// The widget-free logic of the configuration program: language table, language
// texts, range rules of the settings pages, and time stamps.
#include "LanguageTable.h"
#include "LanguageTexts.h"
#include "SettingsRules.h"
#include "Timestamp.h"

#include <QString>
#include <gtest/gtest.h>

using namespace config;

TEST(LanguageTable, OffersFifteenRowsAndMapsPositionsPastTheGap)
{
    int offered = 0;
    for (int row = 0; row < kLanguageRows; ++row) {
        const bool named = LanguageTable(row).german[0] != 0;
        EXPECT_EQ(IsOfferedRow(row), named) << row;
        EXPECT_EQ(LanguageTable(row).english[0] != 0, named) << row;
        offered += named;
    }
    EXPECT_EQ(offered, kOfferedLanguages);

    const struct
    {
        int position;
        int row;
    } cases[] = { { 0, 0 }, { 4, 4 }, { 10, 10 }, { 11, 16 }, { 12, 17 }, { 14, 19 }, { 15, -1 }, { -1, -1 } };
    for (const auto &c : cases)
        EXPECT_EQ(RowOfListPosition(c.position), c.row) << c.position;
}

// The low six bits hold the row plus 1, the bits above them the list position. Position 11 is row
// 16: 17 + 11 * 64 = 721; position 10 is row 10: 11 + 10 * 64 = 651.
TEST(LanguageTable, UsedLangWordOfListPosition)
{
    EXPECT_EQ(UsedLangOfListPosition(0), 1u);
    EXPECT_EQ(UsedLangOfListPosition(10), 651u); // Chinese
    EXPECT_EQ(UsedLangOfListPosition(11), 721u); // German/English
    EXPECT_EQ(UsedLangOfListPosition(14), 20u | (14u << 6));
    EXPECT_EQ(LanguageListPosition(721), 11u);
}

TEST(LanguageTexts, CaptionsInBothLanguages)
{
    const int ids[] = { 100, 110, 120, 130, 140, 150, 170 };
    const char16_t *german[]
        = { u"Texteingabe", u"Auswahl", u"WAV-Dateien", u"Allgemein", u"Vorlesen", u"Sprechen", u"Info" };
    const char16_t *english[] = { u"Input", u"Selection", u"WAV-Files", u"General", u"Read", u"Speak", u"About" };
    CLanguageTexts texts;
    for (uint32_t language : { 0u, 1u, 2u, 3u }) {
        texts.SetLanguage(language);
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(texts.CaptionText(ids[i]), language == 0 ? german[i] : english[i]) << language << " " << ids[i];
        for (int unknown : { 0, 101, 160, 999, -1 })
            EXPECT_TRUE(texts.CaptionText(unknown).empty()) << unknown;
    }
}

TEST(LanguageTexts, LanguageNames)
{
    CLanguageTexts texts;
    EXPECT_EQ(texts.LanguageName(2), u"Französisch");
    EXPECT_EQ(texts.LanguageName(5), u"Niederländisch");
    EXPECT_EQ(texts.LanguageName(19), u"Italienisch/Englisch");
    EXPECT_TRUE(texts.LanguageName(13).empty());
    texts.SetLanguage(1);
    EXPECT_EQ(texts.LanguageName(16), u"German/English");
    EXPECT_EQ(texts.LanguageName(10), u"Chinese");
    EXPECT_TRUE(texts.LanguageName(11).empty());
    EXPECT_TRUE(texts.LanguageName(20).empty());
}

TEST(SpeechRules, TypedTextStoresHalfOrReplacement)
{
    const struct
    {
        SpeechSetting setting;
        const char16_t *text;
        uint32_t half;
    } cases[] = {
        { SpeechSetting::Speed, u"1", 50 },
        { SpeechSetting::Speed, u"15", 50 },
        { SpeechSetting::Speed, u"150", 75 },
        { SpeechSetting::Speed, u"151", 75 },
        { SpeechSetting::Speed, u"19", 50 },
        { SpeechSetting::Speed, u"20", 10 },
        { SpeechSetting::Speed, u"500", 250 },
        { SpeechSetting::Speed, u"501", 50 },
        { SpeechSetting::Speed, u"", 50 },
        { SpeechSetting::Speed, u"-1", 50 },
        { SpeechSetting::Speed, u"2x0", 50 },
        { SpeechSetting::Speed, u"4000", 200 },
        { SpeechSetting::Pitch, u"49", 50 },
        { SpeechSetting::Pitch, u"50", 25 },
        { SpeechSetting::Pitch, u"200", 100 },
        { SpeechSetting::Pitch, u"201", 50 },
        { SpeechSetting::Pitch, u"", 50 },
        { SpeechSetting::Volume, u"0", 0 },
        { SpeechSetting::Volume, u"", 0 },
        { SpeechSetting::Volume, u"1", 0 },
        { SpeechSetting::Volume, u"100", 50 },
        { SpeechSetting::Volume, u"101", 50 },
        { SpeechSetting::Volume, u"-0", 0 },
        { SpeechSetting::Volume, u"-5", 50 },
    };
    for (const auto &c : cases) {
        const uint32_t word = ApplySpeechText(0, c.setting, c.text);
        EXPECT_EQ(RangeOf(c.setting).field.Get(word), c.half)
            << int(c.setting) << " '" << QString::fromUtf16(c.text).toStdString() << "'";
    }
}

TEST(SpeechRules, OnlyTheFieldChanges)
{
    // Each of the three low bytes is 0x32, that is 50, shown doubled as 100.
    const uint32_t installed = 0x0A323232;
    EXPECT_EQ(ShownValue(installed, SpeechSetting::Speed), 100u);
    EXPECT_EQ(ShownValue(installed, SpeechSetting::Pitch), 100u);
    EXPECT_EQ(ShownValue(installed, SpeechSetting::Volume), 100u);

    // The added bits lie outside the speed, pitch and volume fields and must come through
    // unchanged.
    uint32_t word = ApplySpeechText(installed | 0x8000u | 0xF0000000u, SpeechSetting::Speed, u"240");
    EXPECT_EQ(word, ((installed | 0x8000u | 0xF0000000u) & ~0xFFu) | 120u);
    // Starting from all ones reveals a bit cleared outside the field: pitch covers seven bits from
    // bit 8, volume six bits from bit 16.
    word = ApplySpeechText(0xFFFFFFFFu, SpeechSetting::Pitch, u"50");
    EXPECT_EQ(word, (0xFFFFFFFFu & ~0x7F00u) | (25u << 8));
    word = ApplySpeechText(0xFFFFFFFFu, SpeechSetting::Volume, u"0");
    EXPECT_EQ(word, 0xFFFFFFFFu & ~0x3F0000u);
}

TEST(GeneralRules, WaitTimeAndFontSize)
{
    EXPECT_EQ(WaitStartOfText(u"0"), 3u);
    EXPECT_EQ(WaitStartOfText(u""), 3u);
    EXPECT_EQ(WaitStartOfText(u"00"), 3u);
    EXPECT_EQ(WaitStartOfText(u"1"), 1u);
    EXPECT_EQ(WaitStartOfText(u"99"), 99u);
    EXPECT_EQ(WaitStartOfText(u"120"), 120u);

    EXPECT_EQ(FontSizeOfEntry(u" 8"), 8);
    EXPECT_EQ(FontSizeOfEntry(u"14"), 14);
    EXPECT_EQ(FontSizeIndex(8), 0);
    EXPECT_EQ(FontSizeIndex(14), 3);
    for (int other : { 0, 9, 16, -8 })
        EXPECT_EQ(FontSizeIndex(other), -1) << other;
}

TEST(Timestamp, FourteenDigitsZeroPadded)
{
    std::tm t {};
    t.tm_year = 2007 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 2;
    EXPECT_EQ(TimestampOf(t), u"20070315090502");
    t.tm_hour = 23;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(TimestampOf(t), u"20071231235959");

    platform::WString now;
    MakeTimestamp(now);
    ASSERT_EQ(now.size(), 14u);
    for (char16_t c : now)
        EXPECT_TRUE(c >= u'0' && c <= u'9');
}
