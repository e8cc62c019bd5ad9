// The suite's speech markup inside a text handed to the engine:
//   <play file="PATH"></play>          a WAV recording played at that point
//   <genfile file="PATH"> ... </genfile> the enclosed part rendered into a WAV file
//   <break time="1s"/>, time="500ms"   a pause (at most 10 s)
// Everything else, including other things that look like tags, is text to be
// spoken. A markup tag cut off at the very end of the text is dropped. Parsing
// never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct MarkupItem
{
    enum class Kind { Text, Play, GenfileBegin, GenfileEnd, Break };
    Kind kind = Kind::Text;
    std::string text; // Text: the 8-bit text; Play, GenfileBegin: the path as written
    uint32_t breakMs = 0; // Break
    size_t offset = 0; // Text: where it begins in the parsed text (bytes)
    size_t voice = 0; // Text: its voice among the synthesis's voices (0: the channel's own)
};

constexpr uint32_t kMaxBreakMs = 10000;

// Splits an 8-bit text into text, recordings, genfile sections and pauses.
// GenfileBegin/GenfileEnd come in pairs: a genfile that is not closed is closed
// at the end, a stray closing tag is dropped, a genfile inside a genfile is
// dropped. Genfile of a path not ending in ".wav" (any case) yields no items;
// its enclosed text stays text.
std::vector<MarkupItem> ParseMarkup(std::string_view text);

// Splits a text into pieces of about a sentence (at sentence punctuation
// followed by white space, after an empty line, and at a blank after at most
// maxPiece bytes), so that channels can take turns between pieces. A single
// line end does not cut: the synthesiser reads it as a blank, so a hard-wrapped
// paragraph flows as one, while an empty line ends it with a pause.
std::vector<std::string_view> SplitPieces(std::string_view text, size_t maxPiece = 400);

} // namespace engine
