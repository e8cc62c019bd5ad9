// Abbreviations that expand while typing: when a word-ending character
// (a blank, a line break, or one of , ; . : ! ?) is typed right after a word
// that is the short form of an abbreviation of the phrase store ("wgs"), the
// word is replaced by the abbreviation's text ("Wie geht es dir?") and the
// typed character stays after it. Only a whole word counts (it starts the
// text or follows a character that is not a letter or digit), its letters are
// matched without regard to case, and only a word not yet handed over to the
// speech service is replaced. Widget-free.
#pragma once

#include "PhraseStore.h"
#include "WideText.h"

#include <cstddef>
#include <optional>

namespace phrases {

struct Expansion
{
    size_t start = 0; // first character of the short form in the text
    size_t length = 0; // characters of the short form
    platform::WString text; // what replaces them
};

// text: the field's text; cursor: the position just after the character
// typed; from: the first position not yet handed over.
std::optional<Expansion> FindExpansion(
    platform::WStringView text, size_t cursor, size_t from, const CPhraseStore &store);

// Whether the character ends a word for the expansion.
bool EndsWord(char16_t c);

} // namespace phrases
