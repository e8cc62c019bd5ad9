// The text of laid-out pages, whatever read it from the page (a PDF's text
// layer, or recognition of a scanned page): lines with their boxes, grouped
// into pages, and the rules that turn them into a document's paragraphs.
//
// Coordinates are in any unit shared by a page's lines and its height (PDF
// points, or pixels of a scan), with y growing downwards from the top edge of
// the page. Plain data and pure functions; callable from any thread.
#pragma once

#include "ParagraphBuilder.h"

#include <QString>

#include <vector>

// One line of text as it stands on the page: its words joined by single
// blanks, and the box around them.
struct LayoutLine
{
    QString text;
    double top = 0, bottom = 0, left = 0, right = 0;
    double Height() const { return bottom - top; }
};

// The lines of one page in reading order (top to bottom; a column after the
// column before it).
struct LayoutPage
{
    std::vector<LayoutLine> lines;
    double height = 0; // of the whole page, in the unit of the lines' boxes
    int index = 0; // the page's place in the document, from 0
};

// Leaves out the page furniture of a document's pages: lines in the top and
// bottom margins that are page numbers, that come back on many pages (numbers
// in them aside: "Report 2026 - 3" on page 3 and "Report 2026 - 4" on page 4
// are one running line), or that carry the page's printed number beside a text
// that changes (a book's header with its chapter's title). Needs all pages of
// the document at once, as a running line is only known by its coming back.
void DropPageFurniture(std::vector<LayoutPage> &pages);

// Adds the paragraphs of one page to `builder`: lines are joined into
// paragraphs unless the gap, an indent, a list item's mark, a short last line
// or another size of type between them says a new paragraph starts; a word
// hyphenated at a line end is joined again ("Ver-" + "ordnung"), a hyphen
// before a capital is kept ("E-" + "Mail"). Every page closes its last
// paragraph. Call once per page, in the document's order.
void AddPage(const LayoutPage &page, CParagraphBuilder &builder);
