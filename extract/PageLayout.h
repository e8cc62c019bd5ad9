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
// column before it: OrderColumns puts them so).
struct LayoutPage
{
    std::vector<LayoutLine> lines;
    double height = 0; // of the whole page, in the unit of the lines' boxes
    int index = 0; // the page's place in the document, from 0
};

// Puts the lines of a page in reading order, in any order they come: rows
// top to bottom, and where the page holds columns of text side by side (a few
// lines on each side of a gutter, each side a quarter of the width at least,
// so a table's narrow first column is none), a line across the columns (a
// title over both) where it stands and between two such lines the whole left
// column before the right one; sets the lines' `column`. Lines may come as
// fragments, each a run of words without a wide gap in it; the fragments of
// one row of one column are joined into one line, left to right, with a blank
// between them.
void OrderColumns(LayoutPage &page);

// Leaves out the page furniture of a document's pages, lines in the top and
// bottom 12 % of the page: page numbers ("7", "Seite 3 von 9", "xii"); lines
// that come back on a quarter of the pages, numbers in them aside ("Report
// 2026 - 3" on page 3 and "Report 2026 - 4" on page 4 are one running line);
// lines that carry the page's printed number beside a text that changes (a
// book's header with its chapter's title), but no footnote ending a sentence;
// and at the page's very edge, a line's height apart from the text, lines that
// come back in one place on three pages (a header naming the chapter) or that
// stand where half the pages have theirs and furniture stands on some of
// them. A line larger than the body's type (the document's most common line
// height) stays unless it comes back on a quarter of the pages unchanged: a
// title, a heading "Kapitel 3" on page 3. Lines whose number changes from page
// to page all stay where they would take most of the document's text. Needs
// all pages of the document at once, as a running line is only known by its
// coming back.
void DropPageFurniture(std::vector<LayoutPage> &pages);

// Adds the paragraphs of a document's pages to `builder`, in order: lines are
// joined into paragraphs unless the gap, an indent, a list item's mark,
// another size of type or a short last line (one ending a sentence where the
// next line's first word would have fitted) says a new paragraph starts. A
// paragraph goes on into the next column or onto the next page when the line
// before the break is full (the next word would not have fitted; where the
// column holds too few lines to know its width, it also ends no sentence) and
// the line after it is of the same type and not indented. A word hyphenated
// at a line end is joined again, across a break or an indent too ("Ver-" +
// "ordnung", and in capitals "DIS-" + "CLAIMED"); the hyphen stays before a
// capital ("E-" + "Mail", "EU-" + "Kommission") and in a compound that holds
// one already ("day-to-" + "day"). A contents entry ("2.1 Aufbau . . . . 7")
// is a paragraph of its own, its leader dots one ellipsis. Lines of a page
// with columns come ordered by OrderColumns.
void AddPages(const std::vector<LayoutPage> &pages, CParagraphBuilder &builder);
// The same for one page on its own: its last paragraph is closed.
void AddPage(const LayoutPage &page, CParagraphBuilder &builder);
