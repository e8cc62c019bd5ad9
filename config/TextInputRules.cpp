// The text input page's decisions that need no window.
#include "TextInputRules.h"

#include "CodePage.h"

#include <algorithm>
#include <cctype>

namespace textinput {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string LastWord(std::string_view text)
{
    const auto isWordByte = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || u >= 0x80;
    };
    size_t end = text.size();
    while (end > 0 && !isWordByte(text[end - 1]))
        --end;
    size_t begin = end;
    // Inside a word: letters and digits, also joined by "-", "'" or "." ("E-Mail", "z.B").
    while (begin > 0
        && (isWordByte(text[begin - 1])
            || ((text[begin - 1] == '-' || text[begin - 1] == '\'' || text[begin - 1] == '.') && begin > 1
                && isWordByte(text[begin - 2]))))
        --begin;
    return std::string(text.substr(begin, end - begin));
}

bool IsLanguageCommand(int command)
{
    return command >= CmdGerman && command < CmdLanguageEnd;
}

bool IsModeCommand(int command)
{
    return command > CmdLanguageEnd && command < CmdModeEnd;
}

std::optional<std::string> TextOnChange(int speakMode, std::string t)
{
    if (speakMode == BlockWise || t.empty())
        return std::nullopt;
    const char c = t.back();
    // A line break (Enter) ends a word and a sentence alike.
    if (speakMode == WordByWord) {
        if (c != ' ' && c != ',' && c != '\n')
            return std::nullopt;
        if (t.find_first_not_of(" \r\n") == std::string::npos)
            return std::nullopt;
        return t;
    }
    if (c == '.' || c == '?' || c == '!' || c == ':')
        return t;
    if (c == '\n')
        return t.find_first_not_of(" \r\n") == std::string::npos ? std::nullopt : std::optional<std::string>(t);
    if (c == '#') {
        t.back() = ' ';
        return t;
    }
    return std::nullopt;
}

uint32_t UsedLangOfCommand(int command, uint32_t loaded)
{
    if (command < CmdGerman || command > CmdItalian)
        return loaded;
    const uint32_t number = static_cast<uint32_t>(command - 1210);
    return number | ((number - 1) << 6);
}

std::string ButtonLabel(int languageNumber, int speakMode, uint32_t dialogLanguage)
{
    const bool german = dialogLanguage == 0;
    const char *language = "it";
    switch (languageNumber) {
    case 1:
        language = german ? "de" : "ge";
        break;
    case 2:
        language = "en";
        break;
    case 3:
        language = "fr";
        break;
    case 4:
        language = "sp";
        break;
    default:
        break;
    }
    const char *mode = german ? "b" : "Block";
    if (speakMode == WordByWord)
        mode = german ? "w" : "Word";
    else if (speakMode == SentenceBySentence)
        mode = german ? "s" : "Sent";
    return std::string(language) + "/" + mode;
}

int FontPoints(int32_t fontSize)
{
    return fontSize == 10 || fontSize == 12 || fontSize == 14 ? fontSize : 8;
}

platform::WString StoreName(platform::WStringView text, platform::WStringView timestamp)
{
    platform::WString name(text.substr(0, std::min(text.size(), NameCharacters)));
    name += u'_';
    name += timestamp;
    std::string bytes = platform::UnicodeToAnsi(name);
    for (char &c : bytes) {
        if (!IsAsciiLetterOrDigit(static_cast<unsigned char>(c)))
            c = '_';
    }
    return platform::AnsiToUnicode(bytes);
}

std::string StoreHandOver(std::string_view wavPath, std::string_view body, uint32_t dialogLanguage)
{
    std::string text;
    text.append(" <genfile file=\"").append(wavPath).append("\"> ").append(body).append(" </genfile>");
    text.append(" <break time=\"1s\"/> ");
    text.append(dialogLanguage != 0 ? " The read text was saved." : " Der vorgelesene Text wurde gespeichert.");
    return text;
}

size_t SuggestionsThatFit(const std::vector<int> &widths, int available, int gap)
{
    size_t count = 0;
    int used = 0;
    for (const int w : widths) {
        const int next = used + (count > 0 ? gap : 0) + w;
        if (next > available)
            break;
        used = next;
        ++count;
    }
    return count == 0 && !widths.empty() && available > 0 ? 1 : count;
}

std::string SuggestionName(int index, const std::string &word, bool german)
{
    const std::string number = std::to_string(index + 1);
    return (german ? "Vorschlag " : "Suggestion ") + number + ": " + word + ", Alt+" + number;
}

} // namespace textinput
