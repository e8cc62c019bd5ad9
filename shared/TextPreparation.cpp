// Text preparation: markup and entity conversion and the cleaning pass.
#include "TextPreparation.h"

#include <array>
#include <cstring>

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

} // namespace

size_t CleanText(char *text)
{
    const size_t n = std::strlen(text);
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const char c = text[i];
        if (c == CR && text[i + 1] == LF) {
            // text[n] is the terminator, so i + 3 may be read while i + 2 < n.
            while (i + 2 < n && text[i + 2] == CR && text[i + 3] == LF)
                i += 2;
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

size_t HtmlToText(char *text)
{
    const size_t n = std::strlen(text);
    const char *end = text + n;
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '<') {
            const char *next = text + i + 1;
            if (MatchesAt(next, end, "br", 2) || MatchesAt(next, end, "/p", 2)) {
                text[o++] = CR;
                text[o++] = LF;
                i += 4;
            } else {
                const void *close = std::memchr(next, '>', static_cast<size_t>(end - next));
                i = close ? static_cast<size_t>(static_cast<const char *>(close) - text) + 1 : n;
            }
        } else if (c == '&') {
            const char *next = text + i + 1;
            if (static_cast<size_t>(end - next) >= 4 && IsAsciiLetter(next[0])
                && std::memcmp(next + 1, "uml", 3) == 0) {
                text[o++] = UmlautOf(next[0]);
                i += UmlautConsumed;
            } else {
                const Entity *match = nullptr;
                for (const Entity &entity : Entities) {
                    if (MatchesAt(next, end, entity.letters, std::strlen(entity.letters))) {
                        match = &entity;
                        break;
                    }
                }
                text[o++] = match ? match->output : '&';
                i += match ? match->consumed : 1;
            }
        } else {
            text[o++] = c;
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
    return handled;
}
