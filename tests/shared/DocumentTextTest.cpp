// Documents as they come from real machines: their character set, conversion to
// the ANSI code page (Windows-1252 here), HTML character references and
// structure, and whole pages in German, French and Spanish prepared as the
// service reads them (encoding step, then PrepareText).
#include "DocumentEncoding.h"
#include "TextPreparation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The document path of the service: convert, then prepare in a buffer of
// exactly the text's size plus its terminator.
std::string ReadAsService(const char16_t *extension, std::string document)
{
    ConvertDocumentToAnsi(extension, document);
    EXPECT_TRUE(PrepareText(extension, document));
    return document;
}

std::string Html(const std::string &input)
{
    return ReadAsService(u"HTML", input);
}

std::string Fixture(const char *name)
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/tests/shared/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Case
{
    const char *input;
    const char *expected;
};

class DocumentText : public ::testing::Test
{
protected:
    void SetUp() override { unsetenv("NARREL_CODEPAGE"); }
};

std::string Repeat(const std::string &bytes, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}

TEST_F(DocumentText, CharsetOfTheBytes)
{
    struct CharsetCase
    {
        std::string bytes;
        bool html;
        DocumentCharset expected;
    };
    const std::string utf8Declared = "<html><head><meta charset=\"UTF-8\"></head>";
    const CharsetCase cases[] = {
        { "plain ASCII", false, DocumentCharset::Ansi },
        { "", false, DocumentCharset::Ansi },
        { "Gr\xFC\xDF"
          "e",
            false, DocumentCharset::Ansi },
        { "Gr\xC3\xBC\xC3\x9F"
          "e",
            false, DocumentCharset::Utf8 },
        // Looks like UTF-8 but is cut off in the last character: ANSI.
        { "Gr\xC3\xBC\xC3", false, DocumentCharset::Ansi },
        { "\xEF\xBB\xBFplain", false, DocumentCharset::Utf8 },
        { std::string("\xFF\xFEH\0", 4), false, DocumentCharset::Utf16LittleEndian },
        { std::string("\xFE\xFF\0H", 4), true, DocumentCharset::Utf16BigEndian },
        // A declared charset counts in HTML only and wins over the guess.
        { "<meta charset=\"windows-1252\">\xC3\xBC", true, DocumentCharset::Windows1252 },
        { "<meta charset=\"windows-1252\">\xC3\xBC", false, DocumentCharset::Utf8 },
        { "<META CHARSET=ISO-8859-1>x", true, DocumentCharset::Windows1252 },
        { "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-15\">", true,
            DocumentCharset::Latin9 },
        { "<meta content='text/html;charset=utf-8' http-equiv='content-type'/>\xC3\xBC", true, DocumentCharset::Utf8 },
        { utf8Declared + "\xC3\xBC", true, DocumentCharset::Utf8 },
        { utf8Declared + "plain", true, DocumentCharset::Utf8 },
        // A declared UTF-8 that does not hold: the page was converted to an
        // 8-bit character set and kept its meta element. One stray byte among
        // ten and more valid sequences does not switch it.
        { utf8Declared + "\xFC", true, DocumentCharset::Ansi },
        { "<meta content='text/html;charset=utf-8' http-equiv='content-type'/>Gr\xFC\xDF"
          "e",
            true, DocumentCharset::Ansi },
        { utf8Declared + Repeat("\xC3\xBC", 9) + "\xFC", true, DocumentCharset::Utf8 },
        { utf8Declared + Repeat("\xC3\xBC", 8) + "\xFC\xFC", true, DocumentCharset::Ansi },
        { utf8Declared + Repeat("\xC3\xBC", 4) + "\xFC", true, DocumentCharset::Ansi },
        // Overlong forms, surrogates and cut-off sequences are not valid UTF-8.
        { utf8Declared + "\xC0\xAF\xED\xA0\x80\xE4\xBC", true, DocumentCharset::Ansi },
        // A content type without http-equiv, a commented-out or unknown
        // declaration and a label that is not one of ours leave the guess.
        { "<meta name=\"x\" content=\"charset=utf-8\">\xFC", true, DocumentCharset::Ansi },
        { "<!-- <meta charset=\"utf-8\"> -->\xFC", true, DocumentCharset::Ansi },
        { "<meta charset=\"koi8-r\">\xC3\xBC", true, DocumentCharset::Utf8 },
        { "<metadata charset=\"utf-8\">\xFC", true, DocumentCharset::Ansi },
        // The byte-order mark wins over the declaration.
        { "\xEF\xBB\xBF<meta charset=\"windows-1252\">", true, DocumentCharset::Utf8 },
    };
    for (const CharsetCase &c : cases)
        EXPECT_EQ(DetectDocumentCharset(c.bytes, c.html), c.expected) << c.bytes << (c.html ? " (HTML)" : "");
}

TEST_F(DocumentText, ConversionToTheAnsiCodePage)
{
    const Case cases[] = {
        { "Gr\xC3\xBC\xC3\x9F"
          "e 5 \xE2\x82\xAC",
            "Gr\xFC\xDF"
            "e 5 \x80" },
        { "\xEF\xBB\xBF"
          "\xC3\x84rger",
            "\xC4rger" },
        // Characters the code page lacks become "?", a pair of surrogates one "?".
        { "\xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!", "? ?? ?!" },
        { "\xE2\x80\x9E"
          "Zitat\xE2\x80\x9C \xE2\x80\x93 \xE2\x80\xA6",
            "\x84Zitat\x93 \x96 \x85" },
        // Under a UTF-8 mark an invalid byte cannot be read as UTF-8.
        { "\xEF\xBB\xBF"
          "a\xFC"
          "b",
            "a?b" },
        // ANSI text is not touched.
        { "Gr\xFC\xDF"
          "e \x80 \x81",
            "Gr\xFC\xDF"
            "e \x80 \x81" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentToAnsi(c.input, false), c.expected) << c.input;

    const std::string le("\xFF\xFE\xFC\0\xDF\0\xAC\x20\x3D\xD8\x00\xDE!", 13);
    // A surrogate pair is one "?", and so is the cut-off last byte.
    EXPECT_EQ(DocumentToAnsi(le, false), "\xFC\xDF\x80??");
    const std::string be("\xFE\xFF\0\xFC\0\xDF\x20\xAC\0!\0", 11);
    EXPECT_EQ(DocumentToAnsi(be, false), "\xFC\xDF\x80!?");
    EXPECT_EQ(DocumentToAnsi("\xFF\xFE", false), "");

    // ISO-8859-15 has the euro sign at 0xA4; Windows-1252 pages pass unchanged.
    EXPECT_EQ(DocumentToAnsi("<meta charset=\"iso-8859-15\">12 \xA4 \xBD", true),
        "<meta charset=\"iso-8859-15\">12 \x80 \x9C");
    EXPECT_EQ(DocumentToAnsi("<meta charset=\"windows-1252\">\xC3\xBC \x80", true),
        "<meta charset=\"windows-1252\">\xC3\xBC \x80");
}

TEST_F(DocumentText, OtherAnsiCodePage)
{
    setenv("NARREL_CODEPAGE", "ISO-8859-7", 1);
    EXPECT_EQ(DocumentToAnsi("\xCE\xA9 \xC3\xBC", false), "\xD9 ?");
    // A Windows-1252 page is converted when the device uses another code page.
    EXPECT_EQ(DocumentToAnsi("<meta charset=windows-1252>\x80\xFC", true), "<meta charset=windows-1252>\xA4?");
    EXPECT_EQ(Html("&Omega;&#937;&#x3A9;"), "Omega;\xD9\xD9");
    unsetenv("NARREL_CODEPAGE");
}

TEST_F(DocumentText, GermanTextInUtf8GivesTheSameBytesAsWindows1252)
{
    const std::string utf8 = Fixture("de-utf8.txt");
    const std::string ansi = Fixture("de-cp1252.txt");
    ASSERT_NE(utf8, ansi);
    // Two lines of a short text, the first ending a sentence: read on.
    const std::string fromUtf8 = ReadAsService(u"TXT", utf8);
    EXPECT_EQ(fromUtf8, ReadAsService(u"TXT", ansi));
    EXPECT_EQ(fromUtf8,
        "Gr\xFC\xDF"
        "e aus der Stra\xDF"
        "e \x96 das Fr\xFChst\xFC"
        "ck kostet 5 \x80 pro Person. \xC4rger? \xD6"
        "fter \xDC"
        "bung!\r\n");
}

TEST_F(DocumentText, CharacterReferences)
{
    const Case cases[] = {
        { "caf&eacute; &agrave; la cr&egrave;me", "caf\xE9 \xE0 la cr\xE8me" },
        { "&#233;&#xE9;&#XE0;&#x00e7;", "\xE9\xE9\xE0\xE7" },
        { "&laquo;&Ntilde;&ntilde;&iquest;&iexcl;&raquo; &copy;&reg;&deg;&frac12;&sup2;",
            "\xAB\xD1\xF1\xBF\xA1\xBB \xA9\xAE\xB0\xBD\xB2" },
        { "&uml;&Oslash;&THORN;&yacute;", "\xA8\xD8\xDE\xFD" },
        { "&bdquo;x&ldquo; &lsquo;y&rsquo; &ndash; &mdash; &hellip; &oelig;&Scaron;&trade;",
            "\x84x\x93 \x91y\x92 \x96 \x97 \x85 \x9C\x8A\x99" },
        { "5&#8364; 5&#x20ac;", "5\x80 5\x80" },
        // C1 codes stand for Windows-1252 characters.
        { "a&#150;b&#146;",
            "a\x96"
            "b\x92" },
        // Characters the code page lacks and codes that are no character.
        { "&#937;&#x1F600;&#0;&#xD800;&#x110000;&#99999999999999999999;", "??????" },
        // ASCII from references is cleaned like any ASCII.
        { "a&#38;b&#60;c&#x3E;d&apos;e&#65;", "abcdeA" },
        // Without the semicolon, or with an unknown name: the ampersand itself.
        { "&eacute caf&eacute", "eacute cafeacute" },
        { "&#233 &#xE9", "233 xE9" },
        { "&#; &#x; &#xZ; &#-1;", "; x; xZ; 1;" },
        { "&unknown; &Eacutex; &eacutes;", "unknown; Eacutex; eacutes;" },
        { "&#", "" },
        // The rows of the entity table come first.
        { "&uuml;&szlig;&nbsp;&euro;&amp;&lt;&gt;&quot;", "\xFC\xDF \x80\"" },
        { "&sz;x", "\xDF" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Html(c.input), c.expected) << c.input;
    // References are read in HTML only.
    EXPECT_EQ(ReadAsService(u"TXT", "caf&eacute;"), "cafeacute;");
}

TEST_F(DocumentText, Structure)
{
    const Case cases[] = {
        { "<script>var a = 1 < 2 && b;</script>Text", "Text" },
        { "<SCRIPT type=\"text/javascript\">document.write('<p>x</p>');</Script >Text", "Text" },
        { "<style>p { color: red; }</style>Text", "Text" },
        // A script start tag is never self-closing: what follows is code.
        { "<script src=\"a.js\"/>Text</script>B", "B" },
        { "A<script>never closed", "A" },
        { "A<scripts>B</scripts>", "AB" },
        { "A<!-- comment <p>x</p> with > inside -->B", "AB" },
        { "A<!-->B<!--->C<!---->D", "ABCD" },
        { "A<!-- never closed", "A" },
        { "<!DOCTYPE html>A", "A" },
        { "<h1>Titel</h1><p>Absatz</p>", "Titel\r\n\r\nAbsatz\r\n\r\n" },
        { "<H2>Titel</H2 >Text", "Titel\r\n\r\nText" },
        { "<ul><li>eins</li><LI>zwei</LI></ul>", "eins\r\n\r\nzwei\r\n\r\n" },
        { "<dl><dt>Wort</dt><dd>Bedeutung</dd></dl>", "Wort\r\n\r\nBedeutung\r\n\r\n" },
        { "<table><tr><th>A</th><td>B</td></tr></table>C", "A\r\n\r\nB\r\n\r\nC" },
        { "<div>A</div><div>B</div>", "A\r\n\r\nB\r\n\r\n" },
        { "<blockquote>Zitat</blockquote>Text", "Zitat\r\n\r\nText" },
        { "A</td", "A\r\n\r\n" },
        // Other end tags and start tags stay as they were.
        { "<b>fett</b><i>kursiv</i>", "fettkursiv" },
        { "A</tdx>B</h7>C</span>D", "ABCD" },
        { "A<h1>B", "AB" },
        // The line break tags in any case; what the source's own line breaks add is one run.
        { "eins<BR>zwei", "eins\r\n\r\nzwei" },
        { "eins<br/>zwei", "eins\r\n\r\nzwei" },
        { "<pre>Text</pre>", "Text\r\n\r\ne" },
        { "<p>A</p>\r\n\r\n\r\n<p>B</p>", "A\r\n\r\nB\r\n\r\n" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Html(c.input), c.expected) << c.input;
    // A page with code and a heading followed by a paragraph.
    EXPECT_EQ(Html("<html><head><script>if (a<b) alert(\"x\");</script></head><body>"
                   "<h1>Hinweis</h1><p>Der Text folgt.</p></body></html>"),
        "Hinweis\r\n\r\nDer Text folgt.\r\n\r\n");
}

// The edge cases of text preparation give the same result through the whole
// document path: the encoding step leaves ANSI documents alone.
TEST_F(DocumentText, PreparationEdgeCasesKeepTheirResults)
{
    struct EdgeCase
    {
        const char16_t *extension;
        const char *input;
        const char *expected;
    };
    const EdgeCase cases[] = {
        { u"HTML", "Gr&uuml;&szlig;e&nbsp;aus M&uuml;nchen",
            "Gr\xFC\xDF"
            "e aus M\xFC"
            "nchen" },
        { u"HTML", "a &amp; b &lt; c &gt; d", "a  b  c  d" },
        { u"HTM", "&quot;Zitat&quot;", "\"Zitat\"" },
        { u"HTML", "<p>Erster</p><p>Zweiter</p>", "Erster\r\n\r\nZweiter\r\n\r\n" },
        { u"HTML", "eins<BR>zwei", "eins\r\n\r\nzwei" },
        { u"HTML", "eins<br/>zwei", "eins\r\n\r\nzwei" },
        { u"HTML", "<pre>x</pre>", "x\r\n\r\ne" },
        { u"TXT", "E-Mail, km/h, don't", "EMail, kmh, dont" },
        { u"TXT", "<p class=\"x\">Wort \"Zitat\"</p>", "p class\"x\"Wort \"Zitat\"p" },
        { u"TXT", "Absatz\r\n\r\n\r\n\r\nNeu", "Absatz\r\n\r\nNeu" },
        { u"HTML", "Ende&", "Ende" },
        { u"HTML", "&euml;x", "\xEBx" },
        { u"TXT",
            "Gr\xFC\xDF"
            "e \x80",
            "Gr\xFC\xDF"
            "e \x80" },
    };
    for (const EdgeCase &c : cases) {
        std::string document = c.input;
        ConvertDocumentToAnsi(c.extension, document);
        EXPECT_EQ(document, c.input);
        EXPECT_EQ(ReadAsService(c.extension, c.input), c.expected) << c.input;
    }
}

// Each page in UTF-8 and in an 8-bit character set gives the same prepared text.
TEST_F(DocumentText, RealPages)
{
    struct PageCase
    {
        const char *utf8;
        const char *ansi;
        const char *expected;
    };
    const PageCase cases[] = {
        { "de-utf8.html", "de-cp1252.html",
            "\n\n\n\nHandbuch \x96 Einf\xFChrung\n\n\n\n\n\nEinf\xFChrung\r\n\r\n"
            "Dieses Handbuch erkl\xE4rt die Grundlagen. Fragen an: Stra\xDF"
            "e der \xC4"
            "pfel 3, K\xF6ln.\r\n\r\n\nGr\xF6\xDF"
            "e: 5 MB\r\n\r\nPreis: 12 \x80 f\xFCr \xDC"
            "bungen\r\n\r\n\n\n\n" },
        { "fr-utf8.html", "fr-latin1.html",
            "\n\n\nGuide de l\x92utilisateur\n\n\nPr\xE9sentation\r\n\r\n\n"
            "Ce logiciel lit \xE0 voix haute les documents \xE9"
            "crits en fran\xE7"
            "ais.\n"
            "Il a \xE9t\xE9 con\xE7u pour \xE9"
            "couter sans \xE9"
            "cran : voil\xE0 tout\x85\r\n\r\n\n"
            "\xAB O\xF9 est la biblioth\xE8que ? \xBB demanda l\x92\xE9l\xE8ve, c\x9Cur l\xE9ger.\r\n\r\n\n\n\n" },
        { "es-utf8.html", "es-cp1252.html",
            "Manual del usuario\n\n\xBFQu\xE9 es esto?\r\n\r\n\xA1"
            "Bienvenido! El ni\xF1o ley\xF3 la canci\xF3n en espa\xF1ol.\r\n\r\n\n"
            "Art\xED"
            "culo\r\n\r\nPrecio\r\n\r\nPing\xFCino\r\n\r\n7\x80\r\n\r\n\nA\xF1o 2024\r\n\r\nSe\xF1"
            "al \x96 fin\r\n\r\n\n\n" },
    };
    for (const PageCase &c : cases) {
        const std::string utf8 = Fixture(c.utf8);
        const std::string ansi = Fixture(c.ansi);
        ASSERT_NE(utf8, ansi) << c.utf8;
        EXPECT_EQ(ReadAsService(u"HTML", utf8), c.expected) << c.utf8;
        EXPECT_EQ(ReadAsService(u"HTM", ansi), c.expected) << c.ansi;
    }
    // The Windows-1252 page with a meta element that still says UTF-8 (a tool
    // converted it and left the element): read as the page it is, every umlaut kept.
    const std::string misdeclared = ReadAsService(u"HTML", Fixture("de-cp1252-declared-utf8.html"));
    EXPECT_EQ(misdeclared, ReadAsService(u"HTML", Fixture("de-cp1252.html")));
    EXPECT_EQ(misdeclared.find('?'), std::string::npos) << misdeclared;
}

} // namespace
