// Documents made at test time from one short German text, each in its
// format's own layout: a PDF by Qt's PDF writer (running header, page
// numbers, a word hyphenated at a line end, ligatures of the font), and EPUB,
// ODT and DOCX archives built with libzip. Each holds exactly Paragraphs() as
// its readable text, plus what a reader must leave out (a non-linear chapter,
// a footnote, deleted text, a running header).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// The text, one UTF-8 paragraph per entry: a heading, two paragraphs, two list
// items and a closing paragraph.
const std::vector<std::string> &Paragraphs();
// The same as a TXT document (UTF-8 with a byte-order mark, CR LF).
std::string Text();

struct PdfOptions
{
    bool header = true; // a running header and "Seite N von M" on each page
    bool text = true; // false: the pages hold only a drawn picture (a scan)
    std::vector<std::string> paragraphs; // empty: Paragraphs() in the fixture's layout
    // With paragraphs: one paragraph a page, each page headed as a book's
    // pages are, "Kapitel C: <title of chapter C> <page>", a chapter every two
    // pages (instead of the header and footer above).
    bool chapterHeaders = false;
};
std::string Pdf(const PdfOptions &options = {});
// A PDF of scanned pages without a text layer: each picture (the bytes of a
// file Qt reads, e.g. PNG) fills the width of an A4 page of its own. Where
// `texts` holds a non-empty entry for a page, that page holds this text
// (UTF-8, a few words, drawn as text in DejaVu Sans) instead of its picture.
std::string ScannedPdf(const std::vector<std::string> &pictures, const std::vector<std::string> &texts = {});

// One line drawn on an A4 page: its text (UTF-8) from its left end `x` on its
// baseline `y`, in points from the page's top left corner, in DejaVu Sans.
struct PdfLine
{
    std::string text;
    double x = 72, y = 0;
    double size = 11;
    bool bold = false;
};
using PdfPage = std::vector<PdfLine>;
// A PDF of A4 pages holding exactly these lines.
std::string PdfOfPages(const std::vector<PdfPage> &pages);

// A document laid out the way books and manuals are: the paragraphs wrapped at
// word boundaries into one or two columns of body text (11 points), page after
// page, a paragraph going on in the next column or on the next page where
// the one before is full; a line in the top margin and a page number at the
// bottom of every page.
struct FlowOptions
{
    std::vector<std::string> paragraphs; // UTF-8, none with a hyphen at a line end
    int columns = 1;
    double top = 100; // points from the page's top edge to the body text
    double columnHeight = 560; // points of body text a column holds
    std::function<std::string(int page)> header; // the top line of page 1, 2, ...; none when empty
    bool pageNumbers = true; // centred at the bottom
};
std::string FlowPdf(const FlowOptions &options);
// Paragraphs of a few plain German sentences each, none like another.
std::vector<std::string> SampleParagraphs(int count);
std::string Epub();
std::string Odt();
std::string Docx();

// A zip archive of the entries in order; an entry named "mimetype" is stored
// uncompressed, as EPUB and ODT ask.
std::string Zip(const std::vector<std::pair<std::string, std::string>> &entries);
// The entries of an ODT with the given content.xml, of a DOCX with the given
// document.xml.
std::string OdtWith(const std::string &contentXml);
std::string DocxWith(const std::string &documentXml);
// An ODT document in which the content.xml holds `paragraphs` (UTF-8).
std::string OdtOf(const std::vector<std::string> &paragraphs);
// An EPUB book whose reading order is one content document per entry, each
// holding that text as one paragraph; the documents are "OEBPS/c<N>.xhtml".
std::string EpubOf(const std::vector<std::string> &chapters);
// The zip archive with the uncompressed sizes of the named parts stated as
// given (in its directory and in the parts' own headers) whatever the parts
// hold: an archive that claims more, or less, than it unpacks into.
std::string WithStatedSizes(std::string zip, const std::map<std::string, uint32_t> &sizes);

// A PDF written by hand: two pages, each with a heading and a few sentences,
// and an outline "Erstes Kapitel", "Zweites Kapitel" with the child "Ein Abschnitt".
std::string PdfWithOutline();

} // namespace fixtures
