// The extraction library on documents made at test time: each format gives the
// fixture's paragraphs in reading order, and bad files give the right failure.
#include "CodePageFit.h"
#include "Extraction.h"
#include "Fixtures.h"
#include "Skip.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

std::vector<std::string> Utf8(const QStringList &paragraphs)
{
    std::vector<std::string> out;
    for (const QString &p : paragraphs)
        out.push_back(p.toStdString());
    return out;
}

struct FormatCase
{
    const char *name;
    DocumentKind kind;
    std::string (*make)();
};

std::string MakePdf()
{
    return fixtures::Pdf();
}

class ExtractFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(ExtractFormats, GivesTheParagraphsInReadingOrder)
{
    const FormatCase &c = GetParam();
    const std::string bytes = c.make();
    // NARREL_KEEP_FIXTURES=FOLDER keeps the documents there for a look.
    if (const char *keep = std::getenv("NARREL_KEEP_FIXTURES"))
        std::ofstream(std::filesystem::path(keep) / (std::string("bericht.") + c.name), std::ios::binary) << bytes;
    EXPECT_EQ(DocumentKindOf(std::string("bericht.") + c.name, bytes), c.kind);
    EXPECT_EQ(DocumentKindOf("ohne-endung", bytes), c.kind) << "the kind is known from the bytes alone";
    const ExtractResult result = ExtractDocument(c.kind, bytes);
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    // Sentences in order, umlauts right, no markup, no running header, no page
    // number, no footnote, no deleted text, no non-linear chapter, ligatures as
    // letters, words hyphenated at line ends joined: one line per paragraph.
    EXPECT_EQ(Utf8(result.paragraphs), fixtures::Paragraphs());
    EXPECT_EQ(TextFileOf(result.paragraphs), fixtures::Text());
}

INSTANTIATE_TEST_SUITE_P(Formats, ExtractFormats,
    ::testing::Values(FormatCase { "pdf", DocumentKind::Pdf, MakePdf },
        FormatCase { "epub", DocumentKind::Epub, fixtures::Epub },
        FormatCase { "odt", DocumentKind::Odt, fixtures::Odt },
        FormatCase { "docx", DocumentKind::Docx, fixtures::Docx }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Extract, KindOfADocument)
{
    EXPECT_EQ(DocumentKindOf("notiz.TXT", "x"), DocumentKind::Text);
    EXPECT_EQ(DocumentKindOf("seite.Htm", "x"), DocumentKind::Html);
    EXPECT_EQ(DocumentKindOf("seite.html", "x"), DocumentKind::Html);
    EXPECT_EQ(DocumentKindOf("Bericht.PDF", "x"), DocumentKind::Pdf) << "the extension counts first";
    EXPECT_EQ(DocumentKindOf("liesmich", "Ein Text ohne Endung.\r\n"), DocumentKind::Text);
    EXPECT_EQ(DocumentKindOf("bild.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), DocumentKind::Image);
    EXPECT_EQ(DocumentKindOf("foto", std::string("\xFF\xD8\xFF\xE0", 4)), DocumentKind::Image) << "by its signature";
    EXPECT_EQ(DocumentKindOf("bild.bmp", "BM\x01\x02"), DocumentKind::Unknown);
    EXPECT_EQ(DocumentKindOf("archiv.zip", fixtures::Zip({ { "a.txt", "a" } })), DocumentKind::Unknown);
    EXPECT_EQ(DocumentKindOf("leer", ""), DocumentKind::Unknown);
}

// A PDF with a password, made by qpdf when the machine has it.
std::string EncryptedPdf()
{
    if (access("/usr/bin/qpdf", X_OK) != 0)
        return {};
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("narrel-pdf-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "offen.pdf", std::ios::binary) << fixtures::Pdf();
    const std::string command = "/usr/bin/qpdf --encrypt geheim geheim 256 -- '" + (dir / "offen.pdf").string() + "' '"
        + (dir / "zu.pdf").string() + "'";
    std::string bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(dir / "zu.pdf", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        bytes = out.str();
    }
    std::filesystem::remove_all(dir);
    return bytes;
}

TEST(Extract, EncryptedPdfNeedsAPassword)
{
    const std::string bytes = EncryptedPdf();
    if (bytes.empty())
        NARREL_SKIP() << "qpdf (Debian package qpdf) is not installed, so no encrypted PDF can be made";
    const ExtractResult result = ExtractPdf(bytes);
    EXPECT_EQ(result.error, ExtractError::Encrypted);
    EXPECT_NE(result.detail.find("password"), std::string::npos) << result.detail;
    EXPECT_TRUE(result.paragraphs.isEmpty());
}

TEST(Extract, BadFiles)
{
    const std::string epub = fixtures::Epub();
    // A zip of 70 MB of blanks in its content part, a few hundred kilobytes packed.
    std::string bomb
        = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>)";
    bomb.append(size_t(70) << 20, ' ');
    bomb += "</text:p></office:text></office:body></office:document-content>";
    const std::string laughs = R"(<?xml version="1.0"?>
<!DOCTYPE w:document [
  <!ENTITY a "hahahahahahahahahahahahahahahahahahahahaha">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
]>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>&d;&d;&d;&d;</w:t></w:r></w:p></w:body></w:document>)";
    // The same declaration in UTF-16 must not slip through.
    std::string laughs16 = "\xFF\xFE";
    std::string declared = laughs;
    declared.replace(0, 21, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    for (const char c : declared) {
        laughs16 += c;
        laughs16 += '\0';
    }
    fixtures::PdfOptions scan;
    scan.text = false;

    struct BadCase
    {
        const char *what;
        DocumentKind kind;
        std::string bytes;
        ExtractError error;
        const char *inDetail;
    };
    const BadCase cases[] = {
        { "EPUB cut in half", DocumentKind::Epub, epub.substr(0, epub.size() / 2), ExtractError::Damaged, "damaged" },
        { "DOCX cut short", DocumentKind::Docx, fixtures::Docx().substr(0, 200), ExtractError::Damaged, "damaged" },
        { "zip bomb", DocumentKind::Odt, fixtures::OdtWith(bomb), ExtractError::TooLarge,
            "too large to read: one part" },
        { "entity expansion", DocumentKind::Docx, fixtures::DocxWith(laughs), ExtractError::UnsafeXml, "entities" },
        { "entity expansion in UTF-16", DocumentKind::Docx, fixtures::DocxWith(laughs16), ExtractError::UnsafeXml,
            "entities" },
        { "XML not well-formed", DocumentKind::Odt, fixtures::OdtWith("<office:document-content><text:p>offen"),
            ExtractError::Damaged, "XML" },
        { "ODT without content", DocumentKind::Odt,
            fixtures::Zip({ { "mimetype", "application/vnd.oasis.opendocument.text" } }), ExtractError::Damaged,
            "content.xml" },
        { "EPUB without container", DocumentKind::Epub, fixtures::Zip({ { "mimetype", "application/epub+zip" } }),
            ExtractError::Damaged, "container" },
        { "not a PDF", DocumentKind::Pdf, "%PDF-1.4\nnichts weiter", ExtractError::Damaged, "PDF" },
        { "scanned PDF", DocumentKind::Pdf, fixtures::Pdf(scan), ExtractError::NoText, "scanned" },
        { "text file as EPUB", DocumentKind::Epub, "Nur ein Text.", ExtractError::Damaged, "damaged" },
    };
    for (const BadCase &c : cases) {
        const ExtractResult result = ExtractDocument(c.kind, c.bytes);
        EXPECT_EQ(result.error, c.error) << c.what << ": " << result.detail;
        EXPECT_NE(result.detail.find(c.inDetail), std::string::npos) << c.what << ": " << result.detail;
        EXPECT_TRUE(result.paragraphs.isEmpty()) << c.what;
    }
}

TEST(Extract, ZipBombIsStoppedAtTheLimitWhateverTheArchiveClaims)
{
    ExtractLimits limits;
    limits.maxPartBytes = 1000;
    const ExtractResult result = ExtractOdt(fixtures::OdtOf({ std::string(2000, 'a') }), limits);
    EXPECT_EQ(result.error, ExtractError::TooLarge) << result.detail;
    limits.maxPartBytes = 1 << 20;
    limits.maxTotalBytes = 1000;
    EXPECT_EQ(ExtractOdt(fixtures::OdtOf({ std::string(2000, 'a') }), limits).error, ExtractError::TooLarge);
    EXPECT_EQ(ExtractOdt(fixtures::OdtOf({ "kurz" }), limits).error, ExtractError::None);
}

// The parts here state large sizes but hold a sentence each: a reader that
// unpacked them before checking would read the book. Refused by what the
// archive states, none of it is unpacked.
TEST(Extract, AnArchiveThatStatesTooMuchIsRefusedBeforeItIsUnpacked)
{
    const std::string book = fixtures::EpubOf(std::vector<std::string>(6, "Ein kurzes Kapitel."));
    ASSERT_EQ(ExtractEpub(book).error, ExtractError::None);
    constexpr uint32_t MB = 1 << 20;
    std::map<std::string, uint32_t> sixParts;
    for (int i = 1; i <= 6; ++i)
        sixParts["OEBPS/c" + std::to_string(i) + ".xhtml"] = 60 * MB;
    std::map<std::string, uint32_t> fourParts = sixParts;
    fourParts.erase("OEBPS/c5.xhtml");
    fourParts.erase("OEBPS/c6.xhtml");
    struct Case
    {
        const char *what;
        DocumentKind kind;
        std::string bytes;
        const char *says; // empty: not refused as too large
    };
    const Case cases[] = {
        { "six parts of 60 MB", DocumentKind::Epub, fixtures::WithStatedSizes(book, sixParts),
            "the book is too large to read: 361 MB of text (256 MB at most)" },
        { "one part of 70 MB", DocumentKind::Epub, fixtures::WithStatedSizes(book, { { "OEBPS/c3.xhtml", 70 * MB } }),
            "the book is too large to read: one part holds 70 MB of text (64 MB at most for one part)" },
        { "a document of 65 MB", DocumentKind::Odt,
            fixtures::WithStatedSizes(fixtures::OdtOf({ "Kurz." }), { { "content.xml", 65 * MB } }),
            "the document is too large to read: one part holds 65 MB of text (64 MB at most for one part)" },
        { "a DOCX of 4 GB", DocumentKind::Docx,
            fixtures::WithStatedSizes(fixtures::Docx(), { { "word/document.xml", 0xFFFFFFF0u } }),
            "the document is too large to read: one part holds 4096 MB of text" },
        // Within the limits the stated sizes are admitted; the parts then
        // unpack into less than they say, which is a damaged archive.
        { "four parts of 60 MB", DocumentKind::Epub, fixtures::WithStatedSizes(book, fourParts), "" },
    };
    for (const Case &c : cases) {
        const ExtractResult result = ExtractDocument(c.kind, c.bytes);
        EXPECT_TRUE(result.paragraphs.isEmpty()) << c.what;
        if (*c.says) {
            EXPECT_EQ(result.error, ExtractError::TooLarge) << c.what << ": " << result.detail;
            EXPECT_NE(result.detail.find(c.says), std::string::npos) << c.what << ": " << result.detail;
        } else {
            EXPECT_EQ(result.error, ExtractError::Damaged) << c.what << ": " << result.detail;
        }
    }
}

// What counts is the sum of the parts a book is read from, not each part
// alone; and a part that unpacks into more than the archive states is not
// read past that size.
TEST(Extract, ABookIsBoundedByTheSumOfItsParts)
{
    ExtractLimits limits;
    limits.maxPartBytes = 4 << 10;
    limits.maxTotalBytes = 16 << 10;
    const std::string chapter(3000, 'a');
    const ExtractResult four = ExtractEpub(fixtures::EpubOf(std::vector<std::string>(4, chapter)), limits);
    ASSERT_EQ(four.error, ExtractError::None) << four.detail;
    EXPECT_EQ(four.paragraphs.size(), 4);

    const ExtractResult six = ExtractEpub(fixtures::EpubOf(std::vector<std::string>(6, chapter)), limits);
    EXPECT_EQ(six.error, ExtractError::TooLarge) << six.detail;
    EXPECT_NE(six.detail.find("the book is too large to read: 19 KB of text (16 KB at most)"), std::string::npos)
        << six.detail;
    EXPECT_TRUE(six.paragraphs.isEmpty());

    const ExtractResult understated
        = ExtractEpub(fixtures::WithStatedSizes(fixtures::EpubOf({ chapter }), { { "OEBPS/c1.xhtml", 100 } }), limits);
    EXPECT_EQ(understated.error, ExtractError::Damaged) << understated.detail;
    EXPECT_TRUE(understated.paragraphs.isEmpty());
}

TEST(Extract, EpubEncryptedTextIsRefusedButAnObfuscatedFontIsNot)
{
    const std::string container
        = R"(<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="b.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";
    const std::string package
        = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>)";
    auto encryption = [](const char *uri) {
        return std::string(
                   R"(<?xml version="1.0"?><encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData><enc:CipherData><enc:CipherReference URI=")")
            + uri + R"("/></enc:CipherData></enc:EncryptedData></encryption>)";
    };
    const std::string text = R"(<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Lesbar.</p></body></html>)";
    auto book = [&](const char *uri) {
        return fixtures::Zip({ { "mimetype", "application/epub+zip" }, { "META-INF/container.xml", container },
            { "META-INF/encryption.xml", encryption(uri) }, { "b.opf", package }, { "a.xhtml", text } });
    };
    EXPECT_EQ(ExtractEpub(book("a.xhtml")).error, ExtractError::Encrypted);
    const ExtractResult font = ExtractEpub(book("fonts/schrift.otf"));
    ASSERT_EQ(font.error, ExtractError::None) << font.detail;
    EXPECT_EQ(Utf8(font.paragraphs), std::vector<std::string> { "Lesbar." });
}

// A book's running header names the chapter, so it changes every few pages and
// no one header comes back on many of them; the page number it carries gives
// it away.
TEST(Extract, PdfHeadersThatChangeWithTheChapterAreLeftOut)
{
    fixtures::PdfOptions options;
    options.chapterHeaders = true;
    for (int page = 1; page <= 12; ++page)
        options.paragraphs.push_back("Auf Seite " + std::to_string(page) + " steht ein Absatz mit einigen Worten.");
    const ExtractResult result = ExtractPdf(fixtures::Pdf(options));
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    EXPECT_EQ(Utf8(result.paragraphs), options.paragraphs);
}

// The paragraphs against those expected, a failure naming the first that
// differs rather than printing whole documents.
void ExpectParagraphs(const ExtractResult &result, const std::vector<std::string> &expected)
{
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    const std::vector<std::string> got = Utf8(result.paragraphs);
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(none)", e = i < expected.size() ? expected[i] : "(none)";
        if (g != e) {
            ADD_FAILURE() << "paragraph " << i + 1 << " of " << got.size() << " (" << expected.size()
                          << " expected)\n  got:      " << g << "\n  expected: " << e
                          << (i > 0 ? "\n  after:    " + expected[i - 1] : "");
            return;
        }
    }
}

// A manual's header names the chapter, three pages each, so none comes back on
// a quarter of the pages; paragraphs go on across the page breaks, the header
// and the page number between their halves.
TEST(ExtractPdfLayout, ChapterHeadersOfAFewPagesAreLeftOutAndParagraphsGoOnAcrossPages)
{
    fixtures::FlowOptions options;
    options.paragraphs = fixtures::SampleParagraphs(60);
    options.columnHeight = 300;
    options.header = [](int page) {
        static const char *const chapters[] = { "Aufbau der Anlage", "Betrieb im Winter", "Wartung und Pflege",
            "Störungen beheben", "Kosten und Verträge", "Anhang" };
        return std::string(chapters[std::min(5, (page - 1) / 3)]);
    };
    ExpectParagraphs(ExtractPdf(fixtures::FlowPdf(options)), options.paragraphs);
}

// A heading on each page that differs from the others only by its number is
// the document's text, not a running header: it stands larger than the body.
// Where the lines under it carry the number too, nothing of the page may go.
TEST(ExtractPdfLayout, AHeadingPerPageWithItsNumberIsKept)
{
    for (const bool bodyNearTheTop : { false, true }) {
        SCOPED_TRACE(bodyNearTheTop ? "body in the top margin too" : "body below the top margin");
        std::vector<fixtures::PdfPage> pages;
        std::vector<std::string> expected;
        for (int n = 1; n <= 4; ++n) {
            const std::string heading = "Kapitel " + std::to_string(n);
            const std::string body = "Hier beginnt das Kapitel " + std::to_string(n) + " mit einem kurzen Satz.";
            pages.push_back({ { heading, 72, 60, 18, true }, { body, 72, bodyNearTheTop ? 90.0 : 200.0, 11 } });
            expected.insert(expected.end(), { heading, body });
        }
        ExpectParagraphs(ExtractPdf(fixtures::PdfOfPages(pages)), expected);
    }
}

// A title atop every page, in the body's type, in the same place, standing
// apart: where none of them comes back and no page number stands there, they
// are the text (a songbook), not headers.
TEST(ExtractPdfLayout, TitlesAtopThePagesThatNeverComeBackStay)
{
    const std::vector<std::string> titles = { "Der Mond ist aufgegangen", "Kein schöner Land", "Die Gedanken sind frei",
        "Am Brunnen vor dem Tore", "Ännchen von Tharau", "Das Wandern ist des Müllers Lust" };
    std::vector<fixtures::PdfPage> pages;
    std::vector<std::string> expected;
    for (const std::string &title : titles) {
        const std::string verse = "Die erste Strophe des Liedes " + title + " steht hier in einer Zeile.";
        pages.push_back({ { title, 72, 60, 11 }, { verse, 72, 110, 11 } });
        expected.insert(expected.end(), { title, verse });
    }
    ExpectParagraphs(ExtractPdf(fixtures::PdfOfPages(pages)), expected);
}

// Two columns a page: every line of both columns, the left column first.
TEST(ExtractPdfLayout, TwoColumnsAreReadWholeOneAfterTheOther)
{
    fixtures::FlowOptions options;
    options.paragraphs = fixtures::SampleParagraphs(24);
    options.columns = 2;
    options.top = 50; // the first lines of the columns stand in the top margin
    options.header = [](int) { return std::string("Handbuch der Heizungsanlage"); };
    ExpectParagraphs(ExtractPdf(fixtures::FlowPdf(options)), options.paragraphs);
}

// A word hyphenated at a line end: joined again where it was split, its hyphen
// kept where the hyphen belongs to the word.
TEST(ExtractPdfLayout, HyphensAtLineEnds)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::string paragraph;
    };
    const std::vector<Case> cases = {
        { { "THE SOFTWARE IS PROVIDED AS IS AND ALL WARRANTIES ARE DIS-", "CLAIMED BY THE AUTHORS." },
            "THE SOFTWARE IS PROVIDED AS IS AND ALL WARRANTIES ARE DISCLAIMED BY THE AUTHORS." },
        { { "IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CONSE-", "QUENTIAL DAMAGES." },
            "IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CONSEQUENTIAL DAMAGES." },
        { { "Die Regierung hat für die Förderung eine neue Ver-", "ordnung beschlossen." },
            "Die Regierung hat für die Förderung eine neue Verordnung beschlossen." },
        { { "Anträge können ab sofort bei der Behörde per E-", "Mail oder schriftlich gestellt werden." },
            "Anträge können ab sofort bei der Behörde per E-Mail oder schriftlich gestellt werden." },
        { { "The tool is meant for the day-to-day work of a developer who writes day-to-", "day code." },
            "The tool is meant for the day-to-day work of a developer who writes day-to-day code." },
        { { "Der Antrag geht an die zuständige Stelle der US-", "Behörde in der Hauptstadt." },
            "Der Antrag geht an die zuständige Stelle der US-Behörde in der Hauptstadt." },
        { { "DER ANTRAG GEHT AN DIE ZUSTÄNDIGE STELLE DER EU-", "Kommission in Brüssel." },
            "DER ANTRAG GEHT AN DIE ZUSTÄNDIGE STELLE DER EU-Kommission in Brüssel." },
    };
    std::vector<fixtures::PdfPage> pages(1);
    std::vector<std::string> expected;
    double y = 100;
    for (const Case &c : cases) {
        for (const std::string &line : c.lines) {
            pages[0].push_back({ line, 72, y, 11 });
            y += 16;
        }
        y += 20;
        expected.push_back(c.paragraph);
    }
    ExpectParagraphs(ExtractPdf(fixtures::PdfOfPages(pages)), expected);
}

// A table of contents: a paragraph per entry, the leader dots one pause.
TEST(ExtractPdfLayout, ContentsEntriesWithLeaderDotsStandApart)
{
    const std::vector<std::pair<std::string, int>> entries = {
        { "1 Aufbau der Anlage", 3 },
        { "1.1 Der Speicher im Keller", 4 },
        { "1.2 Die Pumpe", 7 },
        { "2 Betrieb im Winter und im Sommer", 12 },
        { "Stichwortverzeichnis", 101 },
    };
    std::vector<fixtures::PdfPage> pages(1);
    pages[0].push_back({ "Inhalt", 72, 100, 16, true });
    std::vector<std::string> expected = { "Inhalt" };
    double y = 140;
    for (const auto &[title, page] : entries) {
        std::string leader;
        while (leader.size() < 2 * (60 - title.size()))
            leader += " .";
        pages[0].push_back({ title + leader, 72, y, 11 });
        pages[0].push_back({ std::to_string(page), 500, y, 11 });
        y += 16;
        expected.push_back(title + " \u2026 " + std::to_string(page));
    }
    // An ellipsis before a number at a line's end is no leader.
    pages[0].push_back({ "Gezählt wird von 1 bis 3 ... 10", 72, y + 40, 11 });
    expected.push_back("Gezählt wird von 1 bis 3 ... 10");
    ExpectParagraphs(ExtractPdf(fixtures::PdfOfPages(pages)), expected);
}

TEST(Extract, NamedCharactersOfXhtmlAndItsDoctype)
{
    const std::string container
        = R"(<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="b.opf"/></rootfiles></container>)";
    const std::string package
        = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>)";
    const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Gr&uuml;&szlig;e&nbsp;aus &bdquo;K&ouml;ln&ldquo; &amp; Bonn&hellip;<br/>Zweite Zeile</p></body></html>)";
    const ExtractResult result = ExtractEpub(fixtures::Zip({ { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml", container }, { "b.opf", package }, { "a.xhtml", text } }));
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    EXPECT_EQ(Utf8(result.paragraphs), std::vector<std::string> { "Grüße aus „Köln“ & Bonn… Zweite Zeile" });
}

TEST(Extract, FoldingIntoTheCodePage)
{
    unsetenv("NARREL_CODEPAGE");
    struct
    {
        const char16_t *in;
        const char *out;
    } const cases[] = {
        { u"e\uFB00ektiv, \uFB01nden, \uFB02ach, \uFB03zienz", "effektiv, finden, flach, ffizienz" },
        { u"Mu\u0308ller", "Müller" }, // decomposed umlaut, as some PDFs hold it
        { u"Sil\u00ADben\u200Btrennung", "Silbentrennung" },
        { u"5 \u00B5m, 2\u00B2, \u00BD", "5 µm, 2², ½" }, // held by the code page: kept as they are
        { u"\uFF21\uFF22\uFF23 \u2010 \u2212", "ABC - -" }, // full-width letters, hyphen, minus
        { u"\u043C\u0438\u0440", "мир" }, // nothing to fold into
    };
    for (const auto &c : cases)
        EXPECT_EQ(FoldForCodePage(QString::fromStdU16String(c.in)).toStdString(), c.out) << c.out;
}

TEST(Extract, MostLettersOutsideTheCodePage)
{
    const QString russian
        = QString::fromUtf8("Доклад о тепловом насосе. Проверка показала, что насос работает (2026).");
    const QString german = QString::fromUtf8(fixtures::Paragraphs()[1].c_str());
    const QString mixed = german + QString::fromUtf8(" Москва.");
    unsetenv("NARREL_CODEPAGE");
    EXPECT_TRUE(MostLettersOutsideCodePage(MeasureCodePageCoverage(russian)));
    EXPECT_FALSE(MostLettersOutsideCodePage(MeasureCodePageCoverage(german)));
    EXPECT_FALSE(MostLettersOutsideCodePage(MeasureCodePageCoverage(mixed)));
    EXPECT_FALSE(MostLettersOutsideCodePage(MeasureCodePageCoverage("2026 - 1, 2, 3")));
    setenv("NARREL_CODEPAGE", "WINDOWS-1251", 1);
    EXPECT_FALSE(MostLettersOutsideCodePage(MeasureCodePageCoverage(russian)));
    unsetenv("NARREL_CODEPAGE");

    // A Russian PDF: its text comes out, and the measure refuses it.
    fixtures::PdfOptions options;
    options.header = false; // one page: a header could not be told from the text
    options.paragraphs = { russian.toStdString() };
    const ExtractResult result = ExtractPdf(fixtures::Pdf(options));
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    ASSERT_EQ(result.paragraphs.size(), 1) << result.paragraphs.join(u'|').toStdString();
    EXPECT_EQ(result.paragraphs[0], russian);
    EXPECT_TRUE(MostLettersOutsideCodePage(MeasureCodePageCoverage(result.paragraphs[0])));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // Qt's PDF writer draws with fonts
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The headings of an extraction as "level title" lines.
std::vector<std::string> HeadingLines(const ExtractResult &result)
{
    std::vector<std::string> lines;
    qsizetype previous = -1;
    for (const auto &[index, level] : result.headings) {
        EXPECT_GT(index, previous) << "headings in reading order";
        previous = index;
        lines.push_back(std::to_string(level) + " " + result.paragraphs.at(index).toStdString());
    }
    return lines;
}

} // namespace

// Documents made by pandoc from a chapter of the Debian reference: its h1 to h3
// (EPUB), heading styles (DOCX) and headings (ODT) come out as headings.
TEST(ExtractHeadings, PandocDocumentsOfADebianReferenceChapter)
{
    const std::filesystem::path source = "/usr/share/debian-reference/ch08.en.html";
    ASSERT_TRUE(std::filesystem::exists(source)) << "debian-reference-en is installed by the test command";
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("narrel-headings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const struct
    {
        const char *format;
        ExtractResult (*extract)(std::string_view, const ExtractLimits &);
    } cases[] = { { "epub", ExtractEpub }, { "docx", ExtractDocx }, { "odt", ExtractOdt } };
    for (const auto &c : cases) {
        const std::filesystem::path out = folder / (std::string("ch08.") + c.format);
        const std::string command = std::string("pandoc --quiet -f html -t ") + c.format + " '" + source.string()
            + "' -o '" + out.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const ExtractResult result = c.extract(ReadAll(out), {});
        ASSERT_EQ(result.error, ExtractError::None) << c.format;
        const std::vector<std::string> headings = HeadingLines(result);
        ASSERT_GE(headings.size(), 10u) << c.format;
        if (std::string(c.format) == "epub") {
            EXPECT_FALSE(result.title.isEmpty()) << "the book's dc:title";
        }
        for (const char *expected : { "1 Chapter 8. I18N and L10N", "2 8.1. The locale", "3 8.1.3. Filename encoding",
                 "2 8.2. The keyboard input" })
            EXPECT_NE(std::find(headings.begin(), headings.end(), expected), headings.end())
                << c.format << ": " << expected;
    }
    std::filesystem::remove_all(folder);
}

TEST(ExtractHeadings, PdfOutlineEntriesFindTheirParagraphs)
{
    const ExtractResult result = ExtractPdf(fixtures::PdfWithOutline());
    ASSERT_EQ(result.error, ExtractError::None) << result.detail;
    EXPECT_EQ(HeadingLines(result),
        (std::vector<std::string> { "1 Erstes Kapitel", "1 Zweites Kapitel", "2 Ein Abschnitt" }));
    // Without an outline, a PDF has no headings.
    EXPECT_TRUE(ExtractPdf(fixtures::Pdf()).headings.empty());
}
