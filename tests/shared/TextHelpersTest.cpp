// Message box text choice and the code-page conversions (Windows-1252).
#include "TextHelpers.h"
#include "MessageHelpers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Without a display the message box writes its text to standard error.
std::string ShownText(uint32_t language, const std::u16string &german, const std::u16string &english)
{
    // Capturing has to begin before the message is shown. The output may hold the title as well as
    // the text, so the tests search in it and do not compare the whole.
    testing::internal::CaptureStderr();
    ShowMessage(language, german, english, u"Narrel");
    return testing::internal::GetCapturedStderr();
}

TEST(ShowMessage, LanguageChoosesTheText)
{
    struct Case
    {
        uint32_t language;
        bool english;
    };
    // Only 0 selects German; 1, 2 and 3 all give English. Both texts are searched for, so showing
    // the two together would fail as well.
    for (const Case &c : { Case { 0, false }, Case { 1, true }, Case { 2, true }, Case { 3, true } }) {
        const std::string shown = ShownText(c.language, u"Keine Daten gefunden", u"No data found");
        EXPECT_EQ(shown.find("No data found") != std::string::npos, c.english) << c.language << ": " << shown;
        EXPECT_EQ(shown.find("Keine Daten gefunden") != std::string::npos, !c.english) << c.language << ": " << shown;
    }
}

TEST(ShowMessage, LongTextIsCutTo255Characters)
{
    // The text has 258 characters. A cut that came even one character late would let a Z through,
    // and the title contains none.
    const std::u16string text = std::u16string(255, u'a') + u"ZZZ";
    const std::string shown = ShownText(1, u"", text);
    EXPECT_NE(shown.find(std::string(255, 'a')), std::string::npos) << shown;
    EXPECT_EQ(shown.find('Z'), std::string::npos) << shown;
}

TEST(TextConversion, WideToAnsi)
{
    const CTextConversion conversion;
    struct Case
    {
        const char16_t *wide;
        const char *ansi;
    };
    // The euro sign becomes the single byte 0x80, and characters without a place in the code page
    // become question marks. Some literals are split because a following e would be read as
    // another hexadecimal digit.
    const Case cases[] = {
        { u"", "" },
        { u"Gr\u00FC\u00DFe",
            "Gr\xFC\xDF"
            "e" },
        { u"5 \u20AC", "5 \x80" },
        { u"\u03A9mega \u4E2D", "?mega ?" },
    };
    for (const Case &c : cases) {
        const size_t length = std::char_traits<char16_t>::length(c.wide);
        // The filler makes a missing terminator visible: the comparison would run into the #
        // characters. The returned count leaves the terminator out.
        std::string buffer(CTextConversion::AnsiRoom(length), '#');
        const int written = conversion.WideToAnsi(buffer.data(), c.wide);
        EXPECT_EQ(written, static_cast<int>(std::strlen(c.ansi)));
        EXPECT_STREQ(buffer.c_str(), c.ansi);
    }
}

TEST(TextConversion, AnsiToWide)
{
    const CTextConversion conversion;
    struct Case
    {
        const char *ansi;
        const char16_t *wide;
    };
    const Case cases[] = {
        { "", u"" },
        { "Stra\xDF"
          "e",
            u"Stra\u00DFe" },
        { "\x80\xE4", u"\u20AC\u00E4" },
    };
    for (const Case &c : cases) {
        // Same check in the other direction, with room worked out from the number of bytes.
        std::u16string buffer(CTextConversion::WideRoom(std::strlen(c.ansi)), u'#');
        const int written = conversion.AnsiToWide(buffer.data(), c.ansi);
        EXPECT_EQ(written, static_cast<int>(std::char_traits<char16_t>::length(c.wide)));
        EXPECT_EQ(std::u16string(buffer.c_str()), c.wide);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The default code page, whatever the developer's environment says.
    unsetenv("NARREL_CODEPAGE");
    // Must exist before the tests run and outlive them, since the message box needs an application
    // object.
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
