// Text preparation of documents before they are spoken: HTML markup reduced to
// its text, line breaks and common entities; runs of line breaks and blanks
// collapsed; a fixed set of symbol characters removed. The prepared text tells
// the engine where to pause: an empty line (CR LF CR LF) ends a paragraph or a
// block and is heard as a pause, a single line end is read on like a blank. Works in place on a
// NUL-terminated 8-bit text in the device's ANSI code page; the write position
// never overtakes the read position, so the result always fits the buffer.
// Pure functions, callable from any thread.
#pragma once

#include "WideText.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The characters CleanText drops (the slash stands twice).
inline constexpr char RemovedCharacters[] = "*\\<>-//_#'&=";

// "TXT": CleanText; "HTM" or "HTML": HtmlToText; true for these three. Any other
// extension (compared exactly, case included) leaves the text as it is and
// gives false.
bool PrepareText(platform::WStringView extension, char *text);
// The same on a string, which ends at its first NUL byte afterwards; a "TXT"
// document then gets FlowLines, which may make it longer. Documents are
// prepared with this one.
bool PrepareText(platform::WStringView extension, std::string &text);

// Converts markup to text, then applies CleanText. Returns the length of the
// result. The tags br and /p give an empty line (CR LF CR LF), and so do the
// end tags of block elements (headings, list and table items, div, blockquote,
// table), all in any letter case; script and style elements and comments are dropped with their
// content; every other tag is dropped. The common German entities become their
// byte; other named references of Latin-1 and typography and numeric references
// (with their semicolon) become their character in the ANSI code page, or "?".
size_t HtmlToText(char *text);

// The headings h1, h2 and h3 of an HTML page (8-bit, as HtmlToText takes it),
// in order, each as HtmlToText makes its content, trimmed and on one line;
// empty headings are left out. A conversion's chapters start at them. preparedAt:
// where the heading begins in the page's text as PrepareText makes it (a table
// of contents before it may hold the same words).
struct HtmlHeading
{
    std::string title;
    size_t preparedAt = 0;
};
std::vector<HtmlHeading> HtmlHeadings(std::string_view html);
// The content of the page's title element as HtmlToText makes it, on one line; empty when it has none.
std::string HtmlTitle(std::string_view html);

// Collapses each run of two or more CR LF pairs into one empty line (two
// pairs) and each run of blanks into one blank, and drops RemovedCharacters.
// Returns the length of the result.
size_t CleanText(char *text);

// Shapes the line ends of a plain text for reading. A line end inside a
// hard-wrapped paragraph becomes a blank, so the sentence flows on. A line
// that ends a thought keeps a pause and is followed by an empty line: one the
// next line's first word would still have fitted on (lists, addresses, poems,
// the last line of a paragraph: much shorter than the width the text is
// wrapped at, the length nine lines in ten keep to). A line that ends with
// sentence punctuation needs nothing, the engine pauses there. Runs of empty
// lines become one empty line; CR LF and LF both end a line; the result has
// CR LF line ends.
void FlowLines(std::string &text);
