// Text preparation: markup, entities, collapsing and removed characters.
// Every case runs on a heap buffer of exactly the text's size plus its
// terminator, so a write past the end is caught by the address sanitizer.
#include "TextPreparation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs the text preparation on small samples and one large document and compares the results byte
// for byte. Prepare goes through the choice by file extension, while Html and Clean each call one
// preparation directly. All three copy the input to a buffer, have it changed in place and read
// the result up to its terminator.
struct Prepared
{
    bool handled;
    std::string text;
    size_t length;
};

Prepared Prepare(platform::WStringView extension, const std::string &input)
{
    // The extra byte is for the terminator, which the copy below takes from c_str().
    auto buffer = std::make_unique<char[]>(input.size() + 1);
    std::memcpy(buffer.get(), input.c_str(), input.size() + 1);
    const bool handled = PrepareText(extension, buffer.get());
    std::string text(buffer.get());
    return { handled, text, text.size() };
}

// Also checks that the returned length is where the terminator stands. The check does not stop the
// test, so the text is still returned and compared.
std::string Html(const std::string &input)
{
    auto buffer = std::make_unique<char[]>(input.size() + 1);
    std::memcpy(buffer.get(), input.c_str(), input.size() + 1);
    const size_t length = HtmlToText(buffer.get());
    std::string text(buffer.get());
    EXPECT_EQ(length, text.size()) << input;
    return text;
}

std::string Clean(const std::string &input)
{
    auto buffer = std::make_unique<char[]>(input.size() + 1);
    std::memcpy(buffer.get(), input.c_str(), input.size() + 1);
    const size_t length = CleanText(buffer.get());
    std::string text(buffer.get());
    EXPECT_EQ(length, text.size()) << input;
    return text;
}

struct Case
{
    const char *input;
    const char *expected;
};

TEST(TextPreparation, Entities)
{
    // An uml pattern keeps a letter that has no umlaut, so &zuml; gives z. The entities amp, lt
    // and gt leave nothing behind, and the blanks on both sides of them stay: "a &amp; b" ends up
    // with two. An unknown name loses just its ampersand.
    const Case cases[] = {
        { "Gr&uuml;&szlig;e",
            "Gr\xFC\xDF"
            "e" },
        { "&Auml;&Ouml;&Uuml;&auml;&ouml;&uuml;", "\xC4\xD6\xDC\xE4\xF6\xFC" },
        { "a&nbsp;b", "a b" },
        { "5&euro;", "5\x80" },
        { "&euml;&iuml;&yuml;&Euml;&Iuml;&Yuml;", "\xEB\xEF\xFF\xCB\xCF\x9F" },
        { "&zuml;", "z" },
        { "a &amp; b", "a  b" },
        { "a &lt; b &gt; c", "a  b  c" },
        { "&quot;Zitat&quot;", "\"Zitat\"" },
        { "Ende&", "Ende" },
        { "&unknown;", "unknown;" },
        // A text that ends inside a pattern takes the ampersand itself.
        { "x&qu", "xqu" },
        // The semicolon is not compared, and the count may reach past the end.
        { "&auml", "\xE4" },
        { "&amp", "" },
        { "&szlig;x", "\xDFx" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Html(c.input), c.expected) << c.input;
}

TEST(TextPreparation, Tags)
{
    // Tags vanish, but </p and lower-case <br become a line break. They are matched by these first
    // characters, so </pre> gives a break too and leaves its last e. Line breaks already in the
    // text join the new one: </p> followed by three CR LF pairs yields one pair.
    const Case cases[] = {
        { "<p>Erster Absatz</p><p>Zweiter Absatz</p>", "Erster Absatz\r\nZweiter Absatz\r\n" },
        { "eins<br>zwei", "eins\r\nzwei" },
        { "eins<BR>zwei", "einszwei" },
        { "eins<br/>zwei", "eins\r\nzwei" },
        { "eins<br />zwei", "eins\r\nzwei" },
        { "<pre>Text</pre>", "Text\r\ne" },
        { "<html><head><title>T</title></head><body>Hallo</body></html>", "THallo" },
        { "<a href=\"x-y.html\">Link</a>", "Link" },
        { "offen<b", "offen" },
        { "am Ende<br", "am Ende\r\n" },
        { "<", "" },
        { "a</p", "a\r\n" },
        { "<p>A</p>\r\n\r\n\r\n<p>B</p>", "A\r\nB\r\n" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Html(c.input), c.expected) << c.input;
}

TEST(TextPreparation, CleanText)
{
    // Runs of blanks or of CR LF pairs shrink to one, but lone CR or LF characters and tabs stay.
    // A run is broken by whatever stands between, even a character that is itself removed: "a - b"
    // keeps both blanks. Commas, colons and double quotes survive.
    const Case cases[] = {
        { "E-Mail, km/h und don't", "EMail, kmh und dont" },
        { "<b>fett</b> \"Zitat\" a=b #1 *x* C:\\dir _u_ &", "bfettb \"Zitat\" ab 1 x C:dir u " },
        { "Absatz\r\n\r\n\r\n\r\nNeu", "Absatz\r\nNeu" },
        { "viele     Blanks", "viele Blanks" },
        { "  vorn und hinten  ", " vorn und hinten " },
        { "nur\rCR, nur\nLF, \tTab", "nur\rCR, nur\nLF, \tTab" },
        { "\r\n\r\n", "\r\n" },
        { "a\r\n \r\nb", "a\r\n \r\nb" },
        { "\r\n\r", "\r\n\r" },
        { "a - b", "a  b" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Clean(c.input), c.expected) << c.input;
}

TEST(TextPreparation, ExtensionChoosesThePreparation)
{
    // The sample tells the two ways apart: plain text loses only single characters such as < and
    // &, so the tag and entity names remain, while HTML loses them whole.
    const std::string input = "<p>A&amp;B</p>";
    struct ExtensionCase
    {
        const char16_t *extension;
        bool handled;
        const char *expected;
    };
    const ExtensionCase cases[] = {
        { u"TXT", true, "pAamp;Bp" },
        { u"HTM", true, "AB\r\n" },
        { u"HTML", true, "AB\r\n" },
        { u"txt", false, "<p>A&amp;B</p>" },
        { u"Html", false, "<p>A&amp;B</p>" },
        { u"DOC", false, "<p>A&amp;B</p>" },
        { u"", false, "<p>A&amp;B</p>" },
    };
    // Extensions are compared with regard to case. Where none matches, the result is false and the
    // text must come back unchanged.
    for (const ExtensionCase &c : cases) {
        const Prepared prepared = Prepare(c.extension, input);
        EXPECT_EQ(prepared.handled, c.handled) << prepared.text;
        EXPECT_EQ(prepared.text, c.expected);
    }

    // The overload for strings must also shorten the string itself: six characters go in and the
    // size afterwards is 4.
    std::string text = "a -- b";
    EXPECT_TRUE(PrepareText(u"TXT", text));
    EXPECT_EQ(text, "a  b");
    EXPECT_EQ(text.size(), 4u);
}

TEST(TextPreparation, LargeDocumentStaysInsideItsBuffer)
{
    // The result is shorter than its source, so the gap between them grows with every paragraph.
    // Over 2000 rounds a small miscount would add up and spoil the later ones.
    std::string html;
    for (int i = 0; i < 2000; ++i)
        html += "<p>Zeile &uuml;ber&nbsp;Stra&szlig;e - &amp; <br><i>kursiv</i></p>\r\n\r\n";
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += "Zeile \xFC"
                    "ber Stra\xDF"
                    "e   \r\nkursiv\r\n";
    // " - & " leaves three blanks: the removed characters separate the runs. The
    // paragraph's CR LF and the document's CR LF CR LF are one run.
    const Prepared prepared = Prepare(u"HTML", html);
    EXPECT_TRUE(prepared.handled);
    EXPECT_EQ(prepared.text, expected);
}

} // namespace
