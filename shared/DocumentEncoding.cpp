// Character set of a document and its conversion to the ANSI code page.
#include "DocumentEncoding.h"

#include "CodePage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Each view takes its length from the literal up to the terminator, which works because none of
// the marks holds a zero byte.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view Utf16BigEndianMark = "\xFE\xFF";

// How far into an HTML document its declared character set is looked for.
constexpr size_t DeclarationScanLength = 4096;

// One invalid sequence in this many non-ASCII ones still lets a declared UTF-8 hold.
constexpr size_t MostlyValidShare = 10;

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined keep their C1 code.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// ISO-8859-15 departs from ISO-8859-1 at just the eight bytes listed here. Every other byte is its
// own code, so 0x80 to 0x9F stay C1 controls, unlike in Windows1252Character.
char16_t Latin9Character(unsigned char byte)
{
    switch (byte) {
    case 0xA4:
        return 0x20AC;
    case 0xA6:
        return 0x0160;
    case 0xA8:
        return 0x0161;
    case 0xB4:
        return 0x017D;
    case 0xB8:
        return 0x017E;
    case 0xBC:
        return 0x0152;
    case 0xBD:
        return 0x0153;
    case 0xBE:
        return 0x0178;
    default:
        return byte;
    }
}

// Folds ASCII letters only and ignores the locale, so bytes from 0x80 up pass through unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// `at` must not exceed text.size(): the subtraction below is unsigned and would wrap. Only the
// text is folded, so lowerWord has to be lower-case already.
bool StartsWithFolded(std::string_view text, size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (size_t k = 0; k < lowerWord.size(); ++k)
        if (Lower(text[at + k]) != lowerWord[k])
            return false;
    return true;
}

std::string LowerCopy(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = Lower(c);
    return out;
}

// Trims and folds the label, then compares it whole with the known spellings. A label that matches
// none, the empty one included, gives no charset, and DetectDocumentCharset then goes on to
// examine the bytes.
std::optional<DocumentCharset> CharsetOfLabel(std::string_view label)
{
    while (!label.empty() && IsSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && IsSpace(label.back()))
        label.remove_suffix(1);
    const std::string name = LowerCopy(label);
    if (name == "utf-8" || name == "utf8")
        return DocumentCharset::Utf8;
    // Pages that declare Latin-1 are read as Windows-1252, as browsers read them.
    if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252" || name == "iso-8859-1" || name == "iso8859-1"
        || name == "iso_8859-1" || name == "latin1" || name == "l1")
        return DocumentCharset::Windows1252;
    if (name == "iso-8859-15" || name == "iso8859-15" || name == "iso_8859-15" || name == "latin-9" || name == "l9")
        return DocumentCharset::Latin9;
    return std::nullopt;
}

// The charset named in a content attribute such as "text/html; charset=utf-8".
std::optional<std::string_view> CharsetInContent(std::string_view content)
{
    // For "text/html; charset=utf-8" the word is found at 11, the "=" at 18, and the value runs
    // from 19 to the end at 24, giving "utf-8".
    size_t at = 0;
    while (at < content.size()) {
        size_t found = std::string_view::npos;
        for (size_t k = at; k + 7 <= content.size(); ++k)
            if (StartsWithFolded(content, k, "charset")) {
                found = k;
                break;
            }
        if (found == std::string_view::npos)
            return std::nullopt;
        size_t k = found + 7;
        while (k < content.size() && IsSpace(content[k]))
            ++k;
        // The word without a "=" after it is not a parameter, so the search resumes behind it:
        // "charset x; charset=utf-8" still gives "utf-8".
        if (k >= content.size() || content[k] != '=') {
            at = found + 7;
            continue;
        }
        ++k;
        while (k < content.size() && IsSpace(content[k]))
            ++k;
        if (k < content.size() && (content[k] == '"' || content[k] == '\'')) {
            const char quote = content[k++];
            const size_t close = content.find(quote, k);
            // A quote that is never closed yields no charset here, whereas MetaCharset lets an
            // unclosed attribute value run to the end of the text.
            if (close == std::string_view::npos)
                return std::nullopt;
            return content.substr(k, close - k);
        }
        size_t stop = k;
        while (stop < content.size() && !IsSpace(content[stop]) && content[stop] != ';')
            ++stop;
        return content.substr(k, stop - k);
    }
    return std::nullopt;
}

// Reads the attributes of the tag whose name ends at `at`; stops after its '>'.
// Returns the declared charset label of a meta element, if it has one.
std::optional<std::string_view> MetaCharset(std::string_view text, size_t &at)
{
    // Both views point into text, so the result is usable only while the document's bytes stay in
    // place. The attributes are collected first and judged after the loop, because http-equiv may
    // come before or after content.
    std::optional<std::string_view> charset;
    std::optional<std::string_view> content;
    bool contentType = false;
    while (at < text.size()) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == '/'))
            ++at;
        if (at >= text.size())
            break;
        if (text[at] == '>') {
            ++at;
            break;
        }
        const size_t nameStart = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
            ++at;
        const std::string name = LowerCopy(text.substr(nameStart, at - nameStart));
        if (name.empty()) { // a stray '=' before any name
            // Without this step the loop would stay on the same character forever.
            ++at;
            continue;
        }
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        std::string_view value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && IsSpace(text[at]))
                ++at;
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                const char quote = text[at++];
                const size_t close = text.find(quote, at);
                // An unclosed quote takes everything up to the end of the text, which also ends
                // the outer loop. A closed one is stepped over, and a ">" between the quotes does
                // not end the tag.
                const size_t stop = close == std::string_view::npos ? text.size() : close;
                value = text.substr(at, stop - at);
                at = stop == text.size() ? stop : stop + 1;
            } else {
                const size_t valueStart = at;
                // A "/" does not end an unquoted value, so content=text/html stays in one piece.
                while (at < text.size() && !IsSpace(text[at]) && text[at] != '>')
                    ++at;
                value = text.substr(valueStart, at - valueStart);
            }
        }
        // The first charset and the first content count and later duplicates are ignored, while
        // the last http-equiv decides contentType.
        if (name == "charset" && !charset)
            charset = value;
        else if (name == "content" && !content)
            content = value;
        else if (name == "http-equiv")
            contentType = LowerCopy(value) == "content-type";
    }
    // The charset attribute wins over http-equiv with content, even when its value is empty or
    // unknown.
    if (charset)
        return charset;
    if (contentType && content)
        return CharsetInContent(*content);
    return std::nullopt;
}

// The cast matters where char is signed: such bytes would be negative there and never compare as
// 0x80 or more.
bool HasHighByte(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Compares the code page's name without case, "-" and "_", so "Windows-1252" and "windows_1252"
// both match.
bool AnsiIsWindows1252()
{
    std::string name;
    for (char c : platform::AnsiCodePage())
        if (c != '-' && c != '_')
            name += Lower(c);
    return name == "windows1252" || name == "cp1252";
}

// Expects the bytes after the byte-order mark. Surrogates are passed on as they come, without
// checking that they pair up.
platform::WString Utf16Text(std::string_view bytes, bool bigEndian)
{
    platform::WString out;
    out.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 0x20 0xAC give 0x20AC in big-endian order, and 0xAC 0x20 give the same in
        // little-endian order.
        out += static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    if (bytes.size() % 2 != 0)
        out += u'\xFFFD'; // a cut-off last unit
    return out;
}

// Any charset other than Latin9 is read as Windows-1252, so callers pass only those two.
platform::WString SingleByteText(std::string_view bytes, DocumentCharset charset)
{
    platform::WString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (charset == DocumentCharset::Latin9)
            out += Latin9Character(byte);
        else
            out += Windows1252Character(byte);
    }
    return out;
}

// The length of the UTF-8 sequence at `at` (shortest form, no surrogates, up
// to U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8SequenceAt(std::string_view bytes, size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    unsigned char min = 0x80, max = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            min = 0xA0;
        else if (lead == 0xED)
            max = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            min = 0x90;
        else if (lead == 0xF4)
            max = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (second < min || second > max)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if (next < 0x80 || next > 0xBF)
            return 0;
    }
    return length;
}

// A document whose declared UTF-8 holds: at most one in ten of its non-ASCII
// sequences is invalid, so that a stray byte in a UTF-8 page keeps it UTF-8.
bool MostlyValidUtf8(std::string_view bytes)
{
    size_t valid = 0;
    size_t invalid = 0;
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
        } else if (const size_t length = Utf8SequenceAt(bytes, at)) {
            ++valid;
            at += length;
        } else {
            ++invalid;
            ++at;
        }
    }
    return invalid * MostlyValidShare <= valid + invalid;
}

} // namespace

char16_t Windows1252Character(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? Windows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

std::string CharacterToAnsi(char32_t character)
{
    platform::WString wide;
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        wide = u"\xFFFD";
    } else if (character >= 0x10000) {
        character -= 0x10000;
        wide += static_cast<char16_t>(0xD800 + (character >> 10));
        wide += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
    } else {
        wide += static_cast<char16_t>(character);
    }
    std::string ansi = platform::UnicodeToAnsi(wide);
    if (ansi.empty() || ansi.find('\0') != std::string::npos)
        ansi.assign(1, '?'); // not = "?": GCC 12 warns falsely of overlapping copies (-Wrestrict)
    return ansi;
}

std::optional<DocumentCharset> DeclaredHtmlCharset(std::string_view document)
{
    // Every later search works on this view, so a declaration starting beyond the limit is not
    // seen.
    const std::string_view head = document.substr(0, std::min(document.size(), DeclarationScanLength));
    size_t at = 0;
    while (at < head.size()) {
        const size_t open = head.find('<', at);
        if (open == std::string_view::npos)
            break;
        if (head.compare(open, 4, "<!--") == 0) {
            // "<!-->" closes at once, as in a browser.
            const size_t close = head.find("-->", open + 2);
            // An unclosed comment hides the rest of the head, so nothing in it counts as a
            // declaration.
            if (close == std::string_view::npos)
                break;
            at = close + 3;
            continue;
        }
        at = open + 1;
        // The character after the name has to end it, so "<metadata" is not taken for a meta
        // element.
        if (StartsWithFolded(head, at, "meta") && at + 4 < head.size()
            && (IsSpace(head[at + 4]) || head[at + 4] == '/')) {
            at += 4;
            // The first meta element that yields a label settles the matter, even if the label is
            // unknown. One without a label leaves `at` behind its tag and the search goes on.
            if (const auto label = MetaCharset(head, at))
                return CharsetOfLabel(*label);
        }
    }
    return std::nullopt;
}

DocumentCharset DetectDocumentCharset(std::string_view document, bool html)
{
    if (document.starts_with(Utf8Mark))
        return DocumentCharset::Utf8;
    if (document.starts_with(Utf16LittleEndianMark))
        return DocumentCharset::Utf16LittleEndian;
    if (document.starts_with(Utf16BigEndianMark))
        return DocumentCharset::Utf16BigEndian;
    if (html)
        if (const auto declared = DeclaredHtmlCharset(document)) {
            // A page converted to an 8-bit character set by a tool that left its
            // meta element is in the ANSI code page, as such pages most likely are.
            if (*declared == DocumentCharset::Utf8 && !MostlyValidUtf8(document))
                return DocumentCharset::Ansi;
            return *declared;
        }
    if (HasHighByte(document) && platform::IsValidUtf8(document))
        return DocumentCharset::Utf8;
    return DocumentCharset::Ansi;
}

namespace {

// The charset must be the one DetectDocumentCharset gave for this same document, since the UTF-16
// case depends on it.
std::string ConvertFrom(std::string_view document, DocumentCharset charset)
{
    switch (charset) {
    case DocumentCharset::Ansi:
        break;
    case DocumentCharset::Utf8:
        if (document.starts_with(Utf8Mark))
            document.remove_prefix(Utf8Mark.size());
        return platform::UnicodeToAnsi(platform::FromUtf8(document));
    case DocumentCharset::Utf16LittleEndian:
    case DocumentCharset::Utf16BigEndian:
        // UTF-16 is only ever detected by its two-byte mark, so these two bytes are present. UTF-8
        // may be declared or guessed without a mark, hence the test in that case.
        document.remove_prefix(2);
        return platform::UnicodeToAnsi(Utf16Text(document, charset == DocumentCharset::Utf16BigEndian));
    case DocumentCharset::Windows1252:
    case DocumentCharset::Latin9:
        // Without high bytes the text is plain ASCII, and with a Windows-1252 code page the bytes
        // are already right; both are copied as they are. Latin-9 with high bytes is converted
        // under any code page.
        if (!HasHighByte(document) || (charset == DocumentCharset::Windows1252 && AnsiIsWindows1252()))
            break;
        return platform::UnicodeToAnsi(SingleByteText(document, charset));
    }
    return std::string(document);
}

} // namespace

std::string DocumentToAnsi(std::string_view document, bool html)
{
    return ConvertFrom(document, DetectDocumentCharset(document, html));
}

void ConvertDocumentToAnsi(platform::WStringView extension, std::string &document)
{
    const bool html = extension == u"HTM" || extension == u"HTML";
    const DocumentCharset charset = DetectDocumentCharset(document, html);
    // Ansi text is left untouched, which saves a copy. Otherwise ConvertFrom builds a separate
    // string before the assignment, so its view of document stays valid while it is being read.
    if (charset != DocumentCharset::Ansi)
        document = ConvertFrom(document, charset);
}
