// Text preparation: markup and entity conversion and the cleaning pass.
#include "TextPreparation.h"

#include "DocumentEncoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<bool, 256> MakeRemovedTable()
{
    std::array<bool, 256> table {};
    for (const char *p = RemovedCharacters; *p; ++p)
        table[static_cast<unsigned char>(*p)] = true;
    return table;
}

constexpr std::array<bool, 256> Removed = MakeRemovedTable();

constexpr char CR = '\r';
constexpr char LF = '\n';

// One row of the entity table: the letters after the ampersand that are
// compared, the byte written and the characters consumed (ampersand and
// closing semicolon included; the semicolon itself is not compared).
struct Entity
{
    const char *letters;
    char output;
    size_t consumed;
};

// In this order, after the umlaut row. The euro sign is 0x80 in the Western
// European ANSI code page.
constexpr Entity Entities[] = {
    { "nbsp", ' ', 6 },
    { "sz", static_cast<char>(0xDF), 7 },
    { "euro", static_cast<char>(0x80), 6 },
    { "amp", '&', 5 },
    { "lt", '<', 4 },
    { "gt", '>', 4 },
    { "quot", '"', 6 },
};

constexpr size_t UmlautConsumed = 6;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The letter with its diaeresis in the Western European code page where one
// exists, else the plain letter.
char UmlautOf(char letter)
{
    switch (letter) {
    case 'A':
        return static_cast<char>(0xC4);
    case 'E':
        return static_cast<char>(0xCB);
    case 'I':
        return static_cast<char>(0xCF);
    case 'O':
        return static_cast<char>(0xD6);
    case 'U':
        return static_cast<char>(0xDC);
    case 'Y':
        return static_cast<char>(0x9F);
    case 'a':
        return static_cast<char>(0xE4);
    case 'e':
        return static_cast<char>(0xEB);
    case 'i':
        return static_cast<char>(0xEF);
    case 'o':
        return static_cast<char>(0xF6);
    case 'u':
        return static_cast<char>(0xFC);
    case 'y':
        return static_cast<char>(0xFF);
    default:
        return letter;
    }
}

// True when the letters stand at `at` and end before `end`.
bool MatchesAt(const char *at, const char *end, const char *letters, size_t count)
{
    return static_cast<size_t>(end - at) >= count && std::memcmp(at, letters, count) == 0;
}

// Named character references looked up when no row of the table above matched:
// the Latin-1 range, in the order of its code points from U+00A0, then the
// typographic ones. (The umlauts, nbsp, szlig and euro never get here.)
// clang-format off
constexpr std::string_view Latin1Names[] = {
    /* A0 */ "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
    /* A8 */ "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr",
    /* B0 */ "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
    /* B8 */ "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    /* C0 */ "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
    /* C8 */ "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
    /* D0 */ "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times",
    /* D8 */ "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig",
    /* E0 */ "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    /* E8 */ "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    /* F0 */ "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide",
    /* F8 */ "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml",
};
// clang-format on
constexpr char32_t Latin1NamesStart = 0xA0;

struct NamedCharacter
{
    std::string_view name;
    char32_t character;
};

// clang-format off
constexpr NamedCharacter TypographicNames[] = {
    { "apos", 0x27 }, { "OElig", 0x152 }, { "oelig", 0x153 }, { "Scaron", 0x160 }, { "scaron", 0x161 },
    { "fnof", 0x192 }, { "circ", 0x2C6 }, { "tilde", 0x2DC }, { "ndash", 0x2013 }, { "mdash", 0x2014 },
    { "lsquo", 0x2018 }, { "rsquo", 0x2019 }, { "sbquo", 0x201A }, { "ldquo", 0x201C }, { "rdquo", 0x201D },
    { "bdquo", 0x201E }, { "dagger", 0x2020 }, { "Dagger", 0x2021 }, { "bull", 0x2022 }, { "hellip", 0x2026 },
    { "permil", 0x2030 }, { "lsaquo", 0x2039 }, { "rsaquo", 0x203A }, { "trade", 0x2122 },
};
// clang-format on

// Longer names are never in the tables; such a reference is not looked up.
constexpr size_t LongestName = 6;

std::optional<char32_t> NamedCharacterOf(std::string_view name)
{
    for (size_t k = 0; k < std::size(Latin1Names); ++k)
        if (Latin1Names[k] == name)
            return Latin1NamesStart + static_cast<char32_t>(k);
    for (const NamedCharacter &named : TypographicNames)
        if (named.name == name)
            return named.character;
    return std::nullopt;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A numeric (&#252; &#xFC;) or named (&eacute;) reference starting after the
// ampersand at `next`, closed by its semicolon. Gives the character and the
// characters consumed, the ampersand included.
struct Reference
{
    char32_t character;
    size_t consumed;
};

constexpr char32_t BeyondUnicode = 0x110000;

std::optional<Reference> ReferenceAt(const char *next, const char *end)
{
    const size_t left = static_cast<size_t>(end - next);
    if (left >= 3 && next[0] == '#') {
        const bool hex = next[1] == 'x' || next[1] == 'X';
        size_t k = hex ? 2 : 1;
        const size_t digitsStart = k;
        char32_t value = 0;
        for (; k < left; ++k) {
            const int digit = hex ? HexValue(next[k]) : (IsDigit(next[k]) ? next[k] - '0' : -1);
            if (digit < 0)
                break;
            // Saturates, so a long run of digits stays beyond Unicode.
            value = value >= BeyondUnicode ? BeyondUnicode : value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        if (k == digitsStart || k >= left || next[k] != ';')
            return std::nullopt;
        // The C1 codes stand for the Windows-1252 characters, as in browsers.
        if (value >= 0x80 && value <= 0x9F)
            value = Windows1252Character(static_cast<unsigned char>(value));
        return Reference { value, k + 2 };
    }
    size_t k = 0;
    while (k < left && k <= LongestName && (IsAsciiLetter(next[k]) || (k > 0 && IsDigit(next[k]))))
        ++k;
    if (k == 0 || k > LongestName || k >= left || next[k] != ';')
        return std::nullopt;
    const auto character = NamedCharacterOf(std::string_view(next, k));
    if (!character)
        return std::nullopt;
    return Reference { *character, k + 2 };
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lower-case word stands at `at` in any letter case.
bool MatchesFoldedAt(const char *at, const char *end, std::string_view lowerWord)
{
    if (static_cast<size_t>(end - at) < lowerWord.size())
        return false;
    for (size_t k = 0; k < lowerWord.size(); ++k)
        if (LowerAscii(at[k]) != lowerWord[k])
            return false;
    return true;
}

bool EndsTagName(const char *at, const char *end)
{
    return at == end || *at == '>' || *at == '/' || *at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'
        || *at == '\f';
}

// Elements whose end tag ends a line, so that adjacent blocks never run into one word.
// clang-format off
constexpr std::string_view BlockElements[] = {
    "h1", "h2", "h3", "h4", "h5", "h6", "li", "dt", "dd", "tr", "td", "th", "div", "blockquote", "table",
};
// clang-format on

constexpr size_t LongestBlockElement = 10;

// `next` follows a less-than sign.
bool IsBlockEndTag(const char *next, const char *end)
{
    if (next == end || *next != '/')
        return false;
    char name[LongestBlockElement + 1];
    size_t k = 0;
    const char *at = next + 1;
    while (at < end && k <= LongestBlockElement && (IsAsciiLetter(*at) || IsDigit(*at)))
        name[k++] = LowerAscii(*at++);
    if (k < 2 || k > LongestBlockElement || !EndsTagName(at, end))
        return false;
    const std::string_view tag(name, k);
    for (std::string_view block : BlockElements)
        if (block == tag)
            return true;
    return false;
}

// Elements whose whole content is code, not text.
constexpr std::string_view CodeElements[] = { "script", "style" };

// When `next` (after a less-than sign) opens a script or style element: the
// position after its end tag, or the end of the text when it is not closed.
const char *SkipCodeElement(const char *next, const char *end)
{
    if (next == end || LowerAscii(*next) != 's')
        return nullptr;
    for (std::string_view name : CodeElements) {
        if (!MatchesFoldedAt(next, end, name) || !EndsTagName(next + name.size(), end))
            continue;
        for (const char *at = next + name.size(); at < end; ++at) {
            at = static_cast<const char *>(std::memchr(at, '<', static_cast<size_t>(end - at)));
            if (!at)
                break;
            if (at + 1 < end && at[1] == '/' && MatchesFoldedAt(at + 2, end, name)
                && EndsTagName(at + 2 + name.size(), end)) {
                const void *close = std::memchr(at, '>', static_cast<size_t>(end - at));
                return close ? static_cast<const char *>(close) + 1 : end;
            }
        }
        return end;
    }
    return nullptr;
}

// When `next` (after a less-than sign) opens a comment: the position after it,
// or the end of the text when it is not closed. "<!-->" is closed at once.
const char *SkipComment(const char *next, const char *end)
{
    if (next == end || *next != '!' || !MatchesAt(next, end, "!--", 3))
        return nullptr;
    for (const char *at = next + 1; at + 3 <= end; ++at)
        if (at[0] == '-' && at[1] == '-' && at[2] == '>')
            return at + 3;
    return end;
}

// An empty line: CR LF CR LF at o, which advances by four.
void WriteParagraphEnd(char *text, size_t &o)
{
    text[o++] = CR;
    text[o++] = LF;
    text[o++] = CR;
    text[o++] = LF;
}

// Sentence punctuation, where the engine pauses of itself.
bool EndsSentence(char c)
{
    return c == '.' || c == '!' || c == '?' || c == ':' || c == ';';
}

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimEnd(std::string_view s);

// Also before closing quotes and brackets: 'Er sagte "Ja."'.
bool EndsWithSentencePunctuation(std::string_view content)
{
    content = TrimEnd(content);
    while (!content.empty() && (content.back() == '"' || content.back() == ')' || content.back() == ']'))
        content.remove_suffix(1);
    return !content.empty() && EndsSentence(content.back());
}

struct TextLine
{
    std::string_view content; // without its line end
    bool ended; // a line end (CR LF or LF) follows
};

std::vector<TextLine> SplitLines(std::string_view text)
{
    std::vector<TextLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find(LF, start);
        if (lf == std::string_view::npos) {
            lines.push_back({ text.substr(start), false });
            break;
        }
        const size_t contentEnd = lf > start && text[lf - 1] == CR ? lf - 1 : lf;
        lines.push_back({ text.substr(start, contentEnd - start), true });
        start = lf + 1;
    }
    return lines;
}

std::string_view TrimEnd(std::string_view s)
{
    while (!s.empty() && IsBlankOrTab(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsBlankLine(const TextLine &line)
{
    return TrimEnd(line.content).empty();
}

size_t FirstWordLength(std::string_view s)
{
    size_t k = 0;
    while (k < s.size() && IsBlankOrTab(s[k]))
        ++k;
    const size_t start = k;
    while (k < s.size() && !IsBlankOrTab(s[k]))
        ++k;
    return k - start;
}

// Texts are wrapped at 60 to 80 columns; beyond this width they are not wrapped.
constexpr size_t LongestWrapWidth = 120;

// The width a hard-wrapped text is wrapped at: the length that nine lines in
// ten keep to, so that a few long lines (an address, a link) do not count.
size_t UsualLineLength(const std::vector<TextLine> &lines)
{
    std::vector<size_t> lengths;
    for (const TextLine &line : lines)
        if (!IsBlankLine(line))
            lengths.push_back(TrimEnd(line.content).size());
    if (lengths.empty())
        return 0;
    const size_t at = ((lengths.size() - 1) * 9 + 9) / 10;
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(at), lengths.end());
    return lengths[at];
}

// Whether the line ends a thought: its line end was typed, not made by
// wrapping, because the next line's first word would still have fitted.
bool EndsAThought(const TextLine &line, const TextLine &next, size_t usualLength)
{
    // Lines longer than any wrapping width: a text of paragraphs, one a line.
    if (usualLength > LongestWrapWidth)
        return true;
    const std::string_view content = TrimEnd(line.content);
    return content.size() + 1 + FirstWordLength(next.content) <= usualLength;
}

} // namespace

void FlowLines(std::string &text)
{
    const std::vector<TextLine> lines = SplitLines(text);
    const size_t usualLength = UsualLineLength(lines);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    auto blank = [&out](std::string_view following) {
        if (!out.empty() && out.back() != ' ' && !following.starts_with(' '))
            out += ' ';
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine &line = lines[i];
        if (!IsBlankLine(line))
            out += line.content;
        if (!line.ended)
            break;
        if (i + 1 == lines.size()) {
            out += "\r\n";
            break;
        }
        if (IsBlankLine(line) || IsBlankLine(lines[i + 1])) {
            // A run of empty lines: one paragraph break.
            size_t j = i + 1;
            while (j < lines.size() && IsBlankLine(lines[j]) && lines[j].ended)
                ++j;
            if (j == lines.size() || (IsBlankLine(lines[j]) && !lines[j].ended)) {
                out += "\r\n";
                break;
            }
            if (!out.empty())
                out += "\r\n\r\n";
            i = j - 1;
            continue;
        }
        if (!EndsWithSentencePunctuation(line.content) && EndsAThought(line, lines[i + 1], usualLength))
            out += "\r\n\r\n";
        else
            blank(lines[i + 1].content);
    }
    text = std::move(out);
}

size_t CleanText(char *text)
{
    const size_t n = std::strlen(text);
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const char c = text[i];
        if (c == CR && text[i + 1] == LF) {
            // text[n] is the terminator, so i + 3 may be read while i + 2 < n.
            bool run = false;
            while (i + 2 < n && text[i + 2] == CR && text[i + 3] == LF) {
                i += 2;
                run = true;
            }
            // A paragraph break stays one empty line: the engine pauses there.
            if (run) {
                text[o++] = CR;
                text[o++] = LF;
            }
            text[o++] = CR;
            text[o++] = LF;
            i += 2;
        } else if (c == ' ') {
            while (i < n && text[i] == ' ')
                ++i;
            text[o++] = ' ';
        } else if (Removed[static_cast<unsigned char>(c)]) {
            ++i;
        } else {
            text[o++] = c;
            ++i;
        }
    }
    text[o] = 0;
    return o;
}

namespace {

// The tag at text[i] ('<'): a line break or paragraph end becomes one, a
// comment or a script or style element is dropped with its content, any
// other tag is dropped (a block's end tag ending a paragraph). Returns the
// read position after it.
size_t ConvertTag(char *text, size_t n, size_t i, size_t &o)
{
    const char *end = text + n;
    const char *next = text + i + 1;
    if (MatchesFoldedAt(next, end, "br") || MatchesFoldedAt(next, end, "/p")) {
        // Four characters consumed, room for the empty line that ends a
        // paragraph; a line break tag is never a soft wrap either. A tag
        // cut off by the end of the text has room for CR LF only.
        if (n - i >= 4) {
            WriteParagraphEnd(text, o);
        } else {
            text[o++] = CR;
            text[o++] = LF;
        }
        return i + 4;
    }
    if (const char *after = SkipComment(next, end))
        return static_cast<size_t>(after - text);
    if (const char *after = SkipCodeElement(next, end))
        return static_cast<size_t>(after - text);
    const void *close = std::memchr(next, '>', static_cast<size_t>(end - next));
    if (IsBlockEndTag(next, end)) {
        // "</" and a name of at least two letters: room for the empty line.
        WriteParagraphEnd(text, o);
    }
    return close ? static_cast<size_t>(static_cast<const char *>(close) - text) + 1 : n;
}

// The character reference at text[i] ('&'): an umlaut, a named entity or a
// numeric reference becomes its ANSI character; anything else stays '&'.
// Returns the read position after it.
size_t ConvertReference(char *text, size_t n, size_t i, size_t &o)
{
    const char *end = text + n;
    const char *next = text + i + 1;
    if (static_cast<size_t>(end - next) >= 4 && IsAsciiLetter(next[0]) && std::memcmp(next + 1, "uml", 3) == 0) {
        text[o++] = UmlautOf(next[0]);
        return i + UmlautConsumed;
    }
    for (const Entity &entity : Entities) {
        if (MatchesAt(next, end, entity.letters, std::strlen(entity.letters))) {
            text[o++] = entity.output;
            return i + entity.consumed;
        }
    }
    if (const auto reference = ReferenceAt(next, end)) {
        // At most as many bytes as the reference had, so the write
        // position stays behind the read position.
        std::string ansi = CharacterToAnsi(reference->character);
        if (ansi.size() > reference->consumed)
            ansi = "?";
        std::memcpy(text + o, ansi.data(), ansi.size());
        o += ansi.size();
        return i + reference->consumed;
    }
    text[o++] = '&';
    return i + 1;
}

} // namespace

size_t HtmlToText(char *text)
{
    const size_t n = std::strlen(text);
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        if (text[i] == '<') {
            i = ConvertTag(text, n, i, o);
        } else if (text[i] == '&') {
            i = ConvertReference(text, n, i, o);
        } else {
            text[o++] = text[i];
            ++i;
        }
    }
    text[o] = 0;
    return CleanText(text);
}

bool PrepareText(platform::WStringView extension, char *text)
{
    if (extension == u"TXT") {
        CleanText(text);
        return true;
    }
    if (extension == u"HTM" || extension == u"HTML") {
        HtmlToText(text);
        return true;
    }
    return false;
}

bool PrepareText(platform::WStringView extension, std::string &text)
{
    const bool handled = PrepareText(extension, text.data());
    if (handled)
        text.resize(std::strlen(text.c_str()));
    if (extension == u"TXT")
        FlowLines(text);
    return handled;
}

// The text of an element's content (its markup and entities as the page's
// text has them), its blanks folded into single spaces and trimmed.
static std::string ElementText(const char *from, const char *to)
{
    std::string content(from, to);
    content.resize(HtmlToText(content.data()));
    std::string text;
    for (char c : content) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (text.empty() || text.back() == ' '))
            continue;
        text.push_back(blank ? ' ' : c);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<HtmlHeading> HtmlHeadings(std::string_view html)
{
    std::vector<HtmlHeading> headings;
    std::vector<size_t> starts; // where each heading's tag begins in html
    const char *const begin = html.data();
    const char *const end = begin + html.size();
    for (const char *at = begin; at < end; ++at) {
        if (*at != '<' || end - at < 4 || LowerAscii(at[1]) != 'h' || at[2] < '1' || at[2] > '3'
            || !EndsTagName(at + 3, end))
            continue;
        const char *open = static_cast<const char *>(std::memchr(at, '>', static_cast<size_t>(end - at)));
        if (!open)
            break;
        const char *close = open + 1;
        while (close < end
            && !(end - close >= 4 && close[0] == '<' && close[1] == '/' && LowerAscii(close[2]) == 'h'
                && close[3] == at[2]))
            ++close;
        std::string title = ElementText(open + 1, close);
        if (!title.empty()) {
            headings.push_back({ std::move(title), 0 });
            starts.push_back(static_cast<size_t>(at - begin));
        }
        at = close;
    }
    // The page once more with a mark (a byte that markup and cleaning keep)
    // before each heading: where the marks end up is where the headings begin.
    constexpr char kMark = '\x01';
    std::string marked;
    marked.reserve(html.size() + starts.size());
    size_t from = 0;
    for (size_t start : starts) {
        marked.append(html.substr(from, start - from));
        marked.push_back(kMark);
        from = start;
    }
    marked.append(html.substr(from));
    marked.erase(std::remove(marked.begin(), marked.end(), '\0'), marked.end());
    marked.resize(HtmlToText(marked.data()));
    size_t heading = 0, seen = 0;
    for (size_t i = 0; i < marked.size() && heading < headings.size(); ++i) {
        if (marked[i] == kMark)
            headings[heading++].preparedAt = i - seen++;
    }
    return headings;
}

std::string HtmlTitle(std::string_view html)
{
    const char *const begin = html.data();
    const char *const end = begin + html.size();
    for (const char *at = begin; end - at >= 7; ++at) {
        if (*at != '<' || !MatchesFoldedAt(at + 1, end, "title") || !EndsTagName(at + 6, end))
            continue;
        const char *open = static_cast<const char *>(std::memchr(at, '>', static_cast<size_t>(end - at)));
        if (!open)
            return {};
        const char *close = open + 1;
        while (close < end && !(*close == '<' && end - close >= 7 && MatchesFoldedAt(close + 1, end, "/title")))
            ++close;
        std::string title = ElementText(open + 1, close);
        return title;
    }
    return {};
}
