// Expansion of abbreviations while typing; see Abbreviations.h.
#include "Abbreviations.h"

namespace phrases {

namespace {

bool IsWordChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
}

} // namespace

bool EndsWord(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\n':
    case u'\r':
    case u'\t':
    case u',':
    case u';':
    case u'.':
    case u':':
    case u'!':
    case u'?':
        return true;
    default:
        return false;
    }
}

std::optional<Expansion> FindExpansion(
    platform::WStringView text, size_t cursor, size_t from, const CPhraseStore &store)
{
    if (cursor == 0 || cursor > text.size() || !EndsWord(text[cursor - 1]))
        return std::nullopt;
    const size_t end = cursor - 1;
    size_t start = end;
    while (start > 0 && IsWordChar(text[start - 1]))
        --start;
    if (start == end || start < from || end - start > CPhraseStore::ShortFormLimit)
        return std::nullopt;
    std::string word;
    for (size_t i = start; i < end; ++i) {
        if (text[i] >= 0x80)
            return std::nullopt;
        word += static_cast<char>(text[i]);
    }
    const Abbreviation *abbreviation = store.FindAbbreviation(word);
    if (!abbreviation)
        return std::nullopt;
    return Expansion { start, end - start, platform::FromUtf8(abbreviation->text) };
}

} // namespace phrases
