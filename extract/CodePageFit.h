// Extracted text against the device's ANSI code page (platform/CodePage.h):
// characters the code page lacks are folded into forms it holds where Unicode
// gives one (the ligature "ﬁ" becomes "fi", a decomposed "u" with diaeresis
// becomes "ü"), and a text can be measured by how many of its letters the code
// page holds at all. The code page is the one in force at the call.
#pragma once

#include <QString>

// The text in composed form, every character the code page lacks replaced by
// its compatibility decomposition when the code page holds all of that, soft
// hyphens and zero-width characters removed. A character without such a form
// stays as it is.
QString FoldForCodePage(const QString &text);

struct CodePageCoverage
{
    size_t letters = 0; // letters of the text
    size_t held = 0; // of them, those the code page holds
};

CodePageCoverage MeasureCodePageCoverage(const QString &text);

// True when most letters of the text lie outside the code page (more than half
// of them); a text without letters is never refused.
bool MostLettersOutsideCodePage(const CodePageCoverage &coverage);
