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
    const Case cases[] = {
        // Paragraph ends and line break tags, in any case, give an empty line.
        { "<p>Erster Absatz</p><p>Zweiter Absatz</p>", "Erster Absatz\r\n\r\nZweiter Absatz\r\n\r\n" },
        { "<P>Erster Absatz</P><P>Zweiter Absatz</P>", "Erster Absatz\r\n\r\nZweiter Absatz\r\n\r\n" },
        { "eins<br>zwei", "eins\r\n\r\nzwei" },
        { "eins<BR>zwei<Br>drei", "eins\r\n\r\nzwei\r\n\r\ndrei" },
        { "eins<br/>zwei", "eins\r\n\r\nzwei" },
        { "eins<br />zwei", "eins\r\n\r\nzwei" },
        { "eins<br><br>zwei", "eins\r\n\r\nzwei" },
        { "<pre>Text</pre>", "Text\r\n\r\ne" },
        { "<PRE>Text</PRE>", "Text\r\n\r\nE" },
        { "<html><head><title>T</title></head><body>Hallo</body></html>", "THallo" },
        { "<a href=\"x-y.html\">Link</a>", "Link" },
        { "offen<b", "offen" },
        { "am Ende<br", "am Ende\r\n" },
        { "<", "" },
        { "a</p", "a\r\n" },
        { "a</p>", "a\r\n\r\n" },
        { "<p>A</p>\r\n\r\n\r\n<p>B</p>", "A\r\n\r\nB\r\n\r\n" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Html(c.input), c.expected) << c.input;
}

TEST(TextPreparation, CleanText)
{
    const Case cases[] = {
        { "E-Mail, km/h und don't", "EMail, kmh und dont" },
        { "<b>fett</b> \"Zitat\" a=b #1 *x* C:\\dir _u_ &", "bfettb \"Zitat\" ab 1 x C:dir u " },
        // A run of line breaks keeps one empty line; a single one stays.
        { "Absatz\r\n\r\n\r\n\r\nNeu", "Absatz\r\n\r\nNeu" },
        { "Absatz\r\n\r\nNeu", "Absatz\r\n\r\nNeu" },
        { "Zeile\r\nNeu", "Zeile\r\nNeu" },
        { "viele     Blanks", "viele Blanks" },
        { "  vorn und hinten  ", " vorn und hinten " },
        { "nur\rCR, nur\nLF, \tTab", "nur\rCR, nur\nLF, \tTab" },
        { "\r\n\r\n", "\r\n\r\n" },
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
    const std::string input = "<p>A&amp;B</p>";
    struct ExtensionCase
    {
        const char16_t *extension;
        bool handled;
        const char *expected;
    };
    const ExtensionCase cases[] = {
        { u"TXT", true, "pAamp;Bp" },
        { u"HTM", true, "AB\r\n\r\n" },
        { u"HTML", true, "AB\r\n\r\n" },
        { u"txt", false, "<p>A&amp;B</p>" },
        { u"Html", false, "<p>A&amp;B</p>" },
        { u"DOC", false, "<p>A&amp;B</p>" },
        { u"", false, "<p>A&amp;B</p>" },
    };
    for (const ExtensionCase &c : cases) {
        const Prepared prepared = Prepare(c.extension, input);
        EXPECT_EQ(prepared.handled, c.handled) << prepared.text;
        EXPECT_EQ(prepared.text, c.expected);
    }

    std::string text = "a -- b";
    EXPECT_TRUE(PrepareText(u"TXT", text));
    EXPECT_EQ(text, "a  b");
    EXPECT_EQ(text.size(), 4u);
}

// A plain text's line ends: a wrap is read on, a line that ends a thought
// pauses (an empty line), a paragraph break stays one empty line.
TEST(TextPreparation, PlainTextLineEnds)
{
    const Case cases[] = {
        // Wrapped at 40 columns: the line ends become blanks, the paragraph's
        // last line (short) and the empty line end it.
        { "Der Bericht ueber die Sitzung wurde am\r\n"
          "Montag an alle Mitglieder verschickt und\r\n"
          "liegt nun vor\r\n"
          "\r\n"
          "Im Fruehjahr bluehen die Obstbaeume sehr\r\n"
          "schoen, entlang der ganzen Strasse.\r\n",
            "Der Bericht ueber die Sitzung wurde am Montag an alle Mitglieder verschickt und liegt nun vor\r\n\r\n"
            "Im Fruehjahr bluehen die Obstbaeume sehr schoen, entlang der ganzen Strasse.\r\n" },
        // The same with Unix line ends and a run of empty lines.
        { "Der Bericht ueber die Sitzung wurde am\nMontag an alle Mitglieder verschickt und\n"
          "liegt nun vor\n\n\n\nIm Fruehjahr bluehen die Obstbaeume sehr\nschoen.",
            "Der Bericht ueber die Sitzung wurde am Montag an alle Mitglieder verschickt und liegt nun vor\r\n\r\n"
            "Im Fruehjahr bluehen die Obstbaeume sehr schoen." },
        // An address and a list inside a wrapped letter: each short line pauses.
        { "Sehr geehrte Damen und Herren, bitte senden\r\n"
          "Sie die Unterlagen bis Ende des Monats an:\r\n"
          "Max Mustermann\r\n"
          "Hauptstrasse 5\r\n"
          "12345 Musterstadt\r\n"
          "Wir bitten Sie, Folgendes mitzubringen:\r\n"
          "Ausweis\r\n"
          "Foto\r\n",
            "Sehr geehrte Damen und Herren, bitte senden Sie die Unterlagen bis Ende des Monats an: "
            "Max Mustermann\r\n\r\nHauptstrasse 5\r\n\r\n12345 Musterstadt\r\n\r\n"
            "Wir bitten Sie, Folgendes mitzubringen: Ausweis\r\n\r\nFoto\r\n" },
        // A line that ends with sentence punctuation needs no empty line: the
        // engine pauses there; a comma wrap reads on.
        { "Das ist der erste Satz des Textes hier.\r\n"
          "Er sagte am Ende der Sitzung \"Ja.\"\r\n"
          "Weiter geht es mit einem langen Satz,\r\n"
          "der hier endet.",
            "Das ist der erste Satz des Textes hier. Er sagte am Ende der Sitzung \"Ja.\" "
            "Weiter geht es mit einem langen Satz, der hier endet." },
        // Few lines: the longest is the width.
        { "Erster Absatz mit einigen Worten.\r\nZweiter Absatz ohne Punkt\r\nDritter",
            "Erster Absatz mit einigen Worten. Zweiter Absatz ohne Punkt\r\n\r\nDritter" },
        // Paragraphs longer than any wrapping, one a line: every line end pauses.
        { "Ein Absatz, der so lang ist, dass ihn niemand so umbrechen w\xFC"
          "rde, weil er weit \xFC"
          "ber jede Zeilenbreite hinausgeht, und ohne Punkt endet\r\n"
          "Ein Absatz, der so lang ist, dass ihn niemand so umbrechen w\xFC"
          "rde, weil er weit \xFC"
          "ber jede Zeilenbreite hinausgeht, und ohne Punkt endet\r\nEnde",
            "Ein Absatz, der so lang ist, dass ihn niemand so umbrechen w\xFC"
            "rde, weil er weit \xFC"
            "ber jede Zeilenbreite hinausgeht, und ohne Punkt endet\r\n\r\n"
            "Ein Absatz, der so lang ist, dass ihn niemand so umbrechen w\xFC"
            "rde, weil er weit \xFC"
            "ber jede Zeilenbreite hinausgeht, und ohne Punkt endet\r\n\r\nEnde" },
        // Empty lines at the start and the end; lines of blanks are empty.
        { "\r\n\r\nText\r\n \r\n\r\n", "Text\r\n" },
        { "eins\r\n  \r\nzwei", "eins\r\n\r\nzwei" },
        { "", "" },
        { "\r\n", "\r\n" },
    };
    for (const Case &c : cases) {
        std::string text = c.input;
        EXPECT_TRUE(PrepareText(u"TXT", text));
        EXPECT_EQ(text, c.expected) << c.input;
    }
}

TEST(TextPreparation, LargeDocumentStaysInsideItsBuffer)
{
    std::string html;
    for (int i = 0; i < 2000; ++i)
        html += "<p>Zeile &uuml;ber&nbsp;Stra&szlig;e - &amp; <br><i>kursiv</i></p>\r\n\r\n";
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += "Zeile \xFC"
                    "ber Stra\xDF"
                    "e   \r\n\r\nkursiv\r\n\r\n";
    // " - & " leaves three blanks: the removed characters separate the runs. The
    // paragraph's empty line and the document's CR LF CR LF are one run.
    const Prepared prepared = Prepare(u"HTML", html);
    EXPECT_TRUE(prepared.handled);
    EXPECT_EQ(prepared.text, expected);
}

} // namespace

TEST(HtmlHeadings, TheFirstThreeLevelsInOrderAsTheirTextIsRead)
{
    const std::string page = "<html><head><title>T</title></head><body>"
                             "<H1 class=\"big\">Erstes&nbsp;Kapitel</H1><p>Text.</p>"
                             "<h2>Zweites <em>Kapitel</em>\r\n mit Umbruch</h2><p>Mehr.</p>"
                             "<h4>Zu tief</h4><h3></h3><header>kein Titel</header>"
                             "<h3>Gr&ouml;&szlig;e</h3><p>Ende.</p></body></html>";
    std::string prepared = page;
    ASSERT_TRUE(PrepareText(u"HTM", prepared));
    std::vector<std::string> titles;
    for (const HtmlHeading &heading : HtmlHeadings(page)) {
        titles.push_back(heading.title);
        // Each begins where the prepared text holds it (which may break its line).
        const std::string firstWord = heading.title.substr(0, heading.title.find(' '));
        EXPECT_EQ(prepared.substr(heading.preparedAt, firstWord.size()), firstWord);
    }
    EXPECT_EQ(titles,
        (std::vector<std::string> { "Erstes Kapitel", "Zweites Kapitel mit Umbruch",
            "Gr\xF6\xDF"
            "e" }));
    // A table of contents with the same words comes before the heading it names.
    const std::string withContents = "<p>Inhalt: Anfang, Schluss</p><h2>Anfang</h2><p>Text.</p><h2>Schluss</h2>";
    std::string text = withContents;
    ASSERT_TRUE(PrepareText(u"HTM", text));
    const auto headings = HtmlHeadings(withContents);
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_GT(headings[0].preparedAt, text.find("Anfang"));
    EXPECT_EQ(text.substr(headings[0].preparedAt, 6), "Anfang");
    EXPECT_EQ(text.substr(headings[1].preparedAt, 7), "Schluss");
    EXPECT_TRUE(HtmlHeadings("<p>kein Kapitel</p><h1>offen").size() <= 1);
}
