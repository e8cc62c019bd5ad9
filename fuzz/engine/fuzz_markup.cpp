// Parses the input as a text handed to the engine and splits every spoken part
// into pieces, as the engine does before synthesis. The items must keep the
// parser's promises (genfile sections paired and never nested, pauses within
// their limit, recordings with a path) and the pieces must cover the text.
#include "Markup.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using engine::MarkupItem;
using Kind = MarkupItem::Kind;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool EndsWithWav(std::string_view path)
{
    if (path.size() < 4)
        return false;
    const std::string_view end = path.substr(path.size() - 4);
    return end[0] == '.' && (end[1] | 0x20) == 'w' && (end[2] | 0x20) == 'a' && (end[3] | 0x20) == 'v';
}

// The pieces are views into the text, in order and without overlap, each with
// something to speak; what lies between them is white space only.
void CheckPieces(std::string_view text, size_t maxPiece)
{
    size_t covered = 0;
    for (std::string_view piece : engine::SplitPieces(text, maxPiece)) {
        if (piece.empty() || piece.data() < text.data() + covered
            || piece.data() + piece.size() > text.data() + text.size())
            std::abort();
        const size_t start = static_cast<size_t>(piece.data() - text.data());
        for (size_t i = covered; i < start; ++i)
            if (!IsSpace(text[i]))
                std::abort();
        bool speaks = false;
        for (char c : piece)
            speaks = speaks || !IsSpace(c);
        if (!speaks)
            std::abort();
        covered = start + piece.size();
    }
    for (size_t i = covered; i < text.size(); ++i)
        if (!IsSpace(text[i]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<MarkupItem> items = engine::ParseMarkup(text);

    bool inGenfile = false;
    bool lastWasText = false;
    size_t textBytes = 0;
    for (const MarkupItem &item : items) {
        switch (item.kind) {
        case Kind::Text:
            // Adjacent texts are one item; an empty one is never given.
            if (item.text.empty() || lastWasText)
                std::abort();
            textBytes += item.text.size();
            CheckPieces(item.text, 400);
            CheckPieces(item.text, 8 + size % 32);
            break;
        case Kind::Play:
            if (item.text.empty())
                std::abort();
            break;
        case Kind::GenfileBegin:
            if (inGenfile || !EndsWithWav(item.text))
                std::abort();
            inGenfile = true;
            break;
        case Kind::GenfileEnd:
            if (!inGenfile)
                std::abort();
            inGenfile = false;
            break;
        case Kind::Break:
            if (item.breakMs > engine::kMaxBreakMs)
                std::abort();
            break;
        }
        lastWasText = item.kind == Kind::Text;
    }
    // Every genfile is closed, and the spoken text is never more than the input.
    if (inGenfile || textBytes > size)
        std::abort();
    return 0;
}
