// UTF-8 / UTF-16 conversion and the device's single case-folding rule.
#include "WideText.h"

#include <QChar>

namespace platform {

namespace {

// Stands in for a lone surrogate and for each rejected UTF-8 byte, so bad input is replaced, not
// reported, and cannot be converted back.
constexpr char32_t Replacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; ToUtf8 replaces lone ones first.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at bytes[i]; advances i. Returns false (and
// advances by one byte) on an invalid, overlong or truncated sequence.
bool DecodeUtf8(std::string_view bytes, size_t &i, char32_t &c)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    }
    int extra;
    // The smallest value that needs this length; a smaller result is overlong, as C0 80, which
    // decodes to 0.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
        c = b0 & 0x07;
    } else {
        ++i;
        return false;
    }
    // The last continuation byte is at i + extra, so that index must exist before the loop reads
    // it.
    if (i + extra >= bytes.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips only the lead byte, so the byte that broke the sequence is decoded afresh: E2
            // 41 42 gives U+FFFD, "A", "B" in FromUtf8.
            ++i;
            return false;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    return true;
}

} // namespace

std::string ToUtf8(WStringView text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A whole pair must be tested before the lone surrogate case, which would also match its
        // first half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement; // a lone surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

WString FromUtf8(std::string_view text)
{
    WString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        // A failed decode may leave partial bits in c, but has already advanced i, so the loop
        // still ends.
        if (!DecodeUtf8(text, i, c))
            c = Replacement;
        if (c >= 0x10000) {
            // Leaves 20 bits, ten for each half: 0x1F600 becomes 0xF600, then D83D DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    char32_t c;
    // Empty input counts as valid.
    while (i < bytes.size())
        if (!DecodeUtf8(bytes, i, c))
            return false;
    return true;
}

size_t WideLength(const char16_t *text)
{
    size_t n = 0;
    // A null pointer has length 0.
    if (text)
        while (text[n])
            ++n;
    return n;
}

char16_t FoldChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
    // Surrogates are left alone: the rule works on single UTF-16 units.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    // Simple (one-to-one) upper-case mapping of the Unicode tables: "ß" has
    // none and stays as it is.
    return QChar::toUpper(c);
}

WString FoldCase(WStringView text)
{
    // Folding maps unit to unit, so the length stays the same; EqualsFolded relies on this when it
    // compares sizes first.
    WString out(text);
    for (char16_t &c : out)
        c = FoldChar(c);
    return out;
}

bool EqualsFolded(WStringView a, WStringView b)
{
    if (a.size() != b.size())
        return false;
    // Gives the same answer as comparing two FoldCase results, without building strings; equal
    // units skip the folding.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

} // namespace platform
