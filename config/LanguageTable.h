// The speech languages of the configuration program: twenty rows with a German
// and an English name. A language number is row + 1; the rows without a name
// (11..15) are not offered. The drop-down list of the speech page offers the
// named rows in row order, so list positions 0..10 are rows 0..10 and list
// positions 11..14 are rows 16..19.
#pragma once

#include "WideText.h"

#include <cstdint>

namespace config {

constexpr int kLanguageRows = 20;
constexpr int kOfferedLanguages = 15;

struct LanguageRow
{
    const char16_t *german;
    const char16_t *english;
};

// Row 0..19; the rows 11..15 have empty names.
const LanguageRow &LanguageTable(int row);

// True when the row has a name and is offered in the list.
bool IsOfferedRow(int row);
// Row of list position 0..14, or -1 outside the list.
int RowOfListPosition(int position);
// The ValUsedLang word for list position 0..14: (row + 1) | (position << 6).
uint32_t UsedLangOfListPosition(int position);

} // namespace config
