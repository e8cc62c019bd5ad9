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
    // Which column of its page the line stands in, counted in reading order
    // (set by OrderColumns; lines of one column share it, a page of one
    // column has 0 throughout).
    int column = 0;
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

// Puts the lines of a page in reading order where the page holds columns of
// text side by side: a line across the columns (a title over both) where it
// stands, and between two such lines the whole left column before the right
// one, and sets their `column`. Lines may come as fragments, each a run of
// words without a wide gap in it; the fragments of one row of one column are
// joined into one line, left to right, with a blank between them. A page
// without columns keeps its order (its rows joined the same way).
void OrderColumns(LayoutPage &page);

// Leaves out the page furniture of a document's pages: lines in the top and
// bottom margins that are page numbers, that come back on many pages (numbers
// in them aside: "Report 2026 - 3" on page 3 and "Report 2026 - 4" on page 4
// are one running line), that come back on a few pages standing apart at the
// page's top or bottom edge (a header naming the chapter), or that carry the
// page's printed number beside a text that changes (a book's header with its
// chapter's title). A line whose number changes from page to page stays when
// its type is larger than the page's body (a heading "Kapitel 3" on page 3),
// and such lines all stay where they would take most of the document's text.
// Needs all pages of the document at once, as a running line is only known by
// its coming back.
void DropPageFurniture(std::vector<LayoutPage> &pages);

// Adds the paragraphs of a document's pages to `builder`, in order: lines are
// joined into paragraphs unless the gap, an indent, a list item's mark, a
// short last line or another size of type between them says a new paragraph
// starts. A paragraph goes on into the next column or onto the next page when
// the line before the break is a full line of its column without a sentence's
// end, and the line after it is of the same type and not indented. A word
// hyphenated at a line end is joined again ("Ver-" + "ordnung", and in
// capitals "DIS-" + "CLAIMED"), a hyphen before a capital is kept ("E-" +
// "Mail", "EU-" + "Kommission"). A contents entry ("2.1 Aufbau . . . 7") is a
// paragraph of its own, its leader dots one ellipsis. Lines of a page with
// columns come ordered by OrderColumns.
void AddPages(const std::vector<LayoutPage> &pages, CParagraphBuilder &builder);
// The same for one page on its own: its last paragraph is closed.
void AddPage(const LayoutPage &page, CParagraphBuilder &builder);
