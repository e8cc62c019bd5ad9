// Parser of the speech markup; see Markup.h.
#include "Markup.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace engine {
namespace {

// A fixed set of six characters keeps the result independent of the process locale, which
// std::isspace would consult.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Lower(char c)
{
    // The text is 8-bit, so a char may be negative; std::tolower is undefined for such values
    // without the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// A genfile writes audio only: a file named with the ending of a format the
// engine writes (FileFormat in Encoders.h), which it writes in that format.
bool IsAudioFileName(std::string_view name)
{
    for (const char *ending : { ".wav", ".mp3", ".ogg", ".opus", ".flac", ".m4b" })
        if (EndsWithNoCase(name, ending))
            return true;
    return false;
}

constexpr std::string_view kTagNames[] = { "play", "genfile", "break" };

struct Tag
{
    bool closing = false;
    bool selfClosing = false;
    std::string name; // lower case
    std::vector<std::pair<std::string, std::string>> attributes; // names lower case
    size_t length = 0; // bytes from '<' through '>'

    std::optional<std::string> Attribute(std::string_view attrName) const
    {
        // The first attribute of a name wins when it is repeated.
        for (const auto &[n, v] : attributes)
            if (n == attrName)
                return v;
        return std::nullopt;
    }
};

// Reads a tag of ours at text[0] == '<'. Returns nothing when it is not a
// well-formed tag with one of our names (it is then text).
std::optional<Tag> ReadTag(std::string_view text)
{
    Tag tag;
    size_t i = 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    size_t nameStart = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        tag.name += Lower(text[i++]);
    if (i == nameStart || std::find(std::begin(kTagNames), std::end(kTagNames), tag.name) == std::end(kTagNames))
        return std::nullopt;
    while (true) {
        const size_t spaceStart = i;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '>') {
            tag.length = i + 1;
            return tag;
        }
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>' && !tag.closing) {
            tag.selfClosing = true;
            tag.length = i + 2;
            return tag;
        }
        if (tag.closing || i == spaceStart)
            return std::nullopt; // attributes only on opening tags, each after white space
        std::string attrName;
        while (
            i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '-'))
            attrName += Lower(text[i++]);
        if (attrName.empty())
            return std::nullopt;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            return std::nullopt;
        ++i;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return std::nullopt;
        const char quote = text[i++];
        const size_t valueEnd = text.find(quote, i);
        if (valueEnd == std::string_view::npos)
            return std::nullopt;
        tag.attributes.emplace_back(attrName, std::string(text.substr(i, valueEnd - i)));
        i = valueEnd + 1;
    }
}

// True when text (starting at '<') is the beginning of one of our tags, cut off
// by the end of the text. closed: a '>' follows somewhere (the caller knows
// where the last one is, so a text full of '<' is not searched again and again).
bool IsCutOffTag(std::string_view text, bool closed)
{
    // With a '>' still to come the tag is malformed rather than cut off, so the caller keeps it as
    // text.
    if (closed)
        return false;
    std::string_view rest = text.substr(1);
    if (!rest.empty() && rest[0] == '/')
        rest.remove_prefix(1);
    for (std::string_view name : kTagNames) {
        // A rest no longer than the name must be a prefix of it: "<", "</" and "<pl" all count as
        // cut off. A longer rest needs the whole name and then white space, so "<play fi" counts
        // and "<plain" does not.
        if (rest.size() <= name.size()) {
            if (EqualsNoCase(rest, name.substr(0, rest.size())))
                return true;
        } else if (EqualsNoCase(rest.substr(0, name.size()), name) && IsSpace(rest[name.size()])) {
            return true;
        }
    }
    return false;
}

// "1s", "1.5s", "500ms", "500" (milliseconds); nothing when unreadable.
std::optional<uint32_t> ParseBreakTime(std::string_view value)
{
    while (!value.empty() && IsSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsSpace(value.back()))
        value.remove_suffix(1);
    double factor = 1.0;
    // "ms" has to be tested before "s", because "500ms" ends in both.
    if (EndsWithNoCase(value, "ms")) {
        value.remove_suffix(2);
    } else if (EndsWithNoCase(value, "s")) {
        value.remove_suffix(1);
        factor = 1000.0;
    }
    if (value.empty())
        return std::nullopt;
    double number = 0;
    double scale = 0;
    for (char c : value) {
        // scale is 0 until the decimal point and then holds the weight of the last digit read. A
        // second point falls through to the failure branch. For "1.5s" number becomes 1, then 1 +
        // 5 * 0.1, and the result is 1500 ms.
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (scale == 0) {
                number = number * 10 + (c - '0');
            } else {
                scale /= 10;
                number += (c - '0') * scale;
            }
            // Stopping at the cap keeps a long row of digits from growing the number beyond what
            // the final cast can hold; "20s" returns 10000 here.
            if (number * factor > kMaxBreakMs)
                return kMaxBreakMs;
        } else {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(std::min<double>(number * factor + 0.5, kMaxBreakMs));
}

} // namespace

std::vector<MarkupItem> ParseMarkup(std::string_view text)
{
    std::vector<MarkupItem> items;
    std::string pending;
    size_t pendingStart = 0;
    auto append = [&](std::string_view part, size_t at) {
        if (pending.empty())
            pendingStart = at;
        pending.append(part);
    };
    auto flushText = [&] {
        if (!pending.empty()) {
            items.push_back({ MarkupItem::Kind::Text, std::move(pending), 0, pendingStart });
            pending.clear();
        }
    };
    bool inGenfile = false; // a genfile of ours is open
    int ignoredGenfiles = 0; // genfile tags of other files (their text is spoken)

    const size_t lastGt = text.rfind('>');
    size_t i = 0;
    while (i < text.size()) {
        const size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            append(text.substr(i), i);
            break;
        }
        append(text.substr(i, lt - i), i);
        const std::string_view rest = text.substr(lt);
        const std::optional<Tag> tag = ReadTag(rest);
        if (!tag) {
            if (IsCutOffTag(rest, lastGt != std::string_view::npos && lastGt > lt))
                break;
            append("<", lt);
            i = lt + 1;
            continue;
        }
        std::optional<uint32_t> breakMs;
        if (tag->name == "break" && !tag->closing) {
            if (auto time = tag->Attribute("time"))
                breakMs = ParseBreakTime(*time);
            if (!breakMs) { // a pause without a readable length is text
                append("<", lt);
                i = lt + 1;
                continue;
            }
        }
        i = lt + tag->length;
        if (tag->name == "play") {
            if (tag->closing)
                continue;
            if (auto file = tag->Attribute("file"); file && !file->empty()) {
                flushText();
                items.push_back({ MarkupItem::Kind::Play, *file, 0, 0 });
            }
        } else if (tag->name == "break") {
            if (breakMs) {
                flushText();
                items.push_back({ MarkupItem::Kind::Break, {}, *breakMs, 0 });
            }
        } else if (tag->closing) { // </genfile>
            if (ignoredGenfiles > 0) {
                --ignoredGenfiles;
            } else if (inGenfile) {
                flushText();
                items.push_back({ MarkupItem::Kind::GenfileEnd, {}, 0, 0 });
                inGenfile = false;
            }
        } else if (!tag->selfClosing) { // <genfile ...>
            auto file = tag->Attribute("file");
            if (inGenfile || !file || !IsAudioFileName(*file)) {
                ++ignoredGenfiles;
            } else {
                flushText();
                items.push_back({ MarkupItem::Kind::GenfileBegin, *file, 0, 0 });
                inGenfile = true;
            }
        }
    }
    flushText();
    if (inGenfile)
        items.push_back({ MarkupItem::Kind::GenfileEnd, {}, 0, 0 });
    return items;
}

namespace {

bool EndsSentence(char c)
{
    return c == '.' || c == '!' || c == '?' || c == ';' || c == ':';
}

// The position after an empty line that starts with the line feed at `i`
// (the line feed, blanks, tabs and CRs, another line feed), or npos.
size_t EmptyLineEnd(std::string_view text, size_t i)
{
    for (size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] == '\n')
            return k + 1;
        if (text[k] != '\r' && text[k] != ' ' && text[k] != '\t')
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::string_view> SplitPieces(std::string_view text, size_t maxPiece)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    size_t lastBlank = std::string_view::npos;
    auto cut = [&](size_t end) {
        std::string_view piece = text.substr(start, end - start);
        if (std::any_of(piece.begin(), piece.end(), [](char c) { return !IsSpace(c); }))
            pieces.push_back(piece);
        start = end;
        lastBlank = std::string_view::npos;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool next = i + 1 < text.size();
        if (c == '\n') {
            // A single line end is read as a blank; an empty line ends a paragraph.
            if (const size_t after = EmptyLineEnd(text, i); after != std::string_view::npos) {
                cut(after);
                i = after - 1;
                continue;
            }
        } else if (EndsSentence(c) && next && IsSpace(text[i + 1])) {
            cut(i + 1);
            continue;
        }
        if (IsSpace(c))
            lastBlank = i;
        if (i + 1 - start >= maxPiece && lastBlank != std::string_view::npos && lastBlank > start)
            cut(lastBlank + 1);
    }
    if (start < text.size())
        cut(text.size());
    return pieces;
}

} // namespace engine
