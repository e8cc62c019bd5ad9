// The language table and the mapping between list positions and rows.
#include "LanguageTable.h"

namespace config {

namespace {

// Kept as wide text, so the names do not depend on the device's code page.
const LanguageRow kTable[kLanguageRows] = {
    { u"Deutsch", u"German" },
    { u"Englisch", u"English" },
    { u"Französisch", u"French" },
    { u"Spanisch", u"Spanish" },
    { u"Italienisch", u"Italian" },
    { u"Niederländisch", u"Dutch" },
    { u"Portugiesisch", u"Portuguese" },
    { u"Schwedisch", u"Swedish" },
    { u"Russisch", u"Russian" },
    { u"Polnisch", u"Polish" },
    { u"Chinesisch", u"Chinese" },
    { u"", u"" },
    { u"", u"" },
    { u"", u"" },
    { u"", u"" },
    { u"", u"" },
    { u"Deutsch/Englisch", u"German/English" },
    { u"Franz./Englisch", u"French/English" },
    { u"Spanisch/Englisch", u"Spanish/English" },
    { u"Italienisch/Englisch", u"Italian/English" },
};

// Both bounds are inclusive and must match the nameless rows of kTable. They span five rows, and
// 20 - 5 gives kOfferedLanguages.
constexpr int kFirstEmptyRow = 11;
constexpr int kLastEmptyRow = 15;
// The row number plus one is at most 20 and fits in the six bits below the position, so the two
// parts never overlap.
constexpr int kUsedLangPositionShift = 6;

} // namespace

// Does not check the row; callers must keep it within 0..19.
const LanguageRow &LanguageTable(int row)
{
    return kTable[row];
}

bool IsOfferedRow(int row)
{
    return row >= 0 && row < kLanguageRows && (row < kFirstEmptyRow || row > kLastEmptyRow);
}

int RowOfListPosition(int position)
{
    if (position < 0 || position >= kOfferedLanguages)
        return -1;
    // Positions from 11 on skip the five nameless rows: 11 becomes row 16 and 14 becomes row 19.
    return position < kFirstEmptyRow ? position : position + (kLastEmptyRow - kFirstEmptyRow + 1);
}

uint32_t UsedLangOfListPosition(int position)
{
    const int row = RowOfListPosition(position);
    if (row < 0)
        return 0;
    // Position 11 is row 16, so the word is 17 | (11 << 6) = 721. A listed position never gives 0,
    // which leaves 0 free for positions outside the list.
    return static_cast<uint32_t>(row + 1) | (static_cast<uint32_t>(position) << kUsedLangPositionShift);
}

} // namespace config
