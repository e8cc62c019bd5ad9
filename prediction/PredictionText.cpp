// Text rules of word prediction.
#include "PredictionText.h"

#include <QString>

namespace prediction {

namespace {

// A byte of a word: a letter, a digit, or any byte of a multi-byte UTF-8
// character (the letters of every language). A hyphen or apostrophe ends a
// word, as in the models ("E-Mail" is "e" and "mail").
bool IsWordByte(unsigned char c)
{
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string_view UnfinishedWord(std::string_view past)
{
    size_t begin = past.size();
    while (begin > 0 && IsWordByte(static_cast<unsigned char>(past[begin - 1])))
        --begin;
    return past.substr(begin);
}

bool AtSentenceStart(std::string_view past)
{
    size_t end = past.size();
    while (end > 0 && (past[end - 1] == ' ' || past[end - 1] == '\t'))
        --end;
    if (end == 0)
        return true;
    const char last = past[end - 1];
    return last == '.' || last == '!' || last == '?' || last == '\n' || last == '\r';
}

std::string CaseLike(std::string_view word, std::string_view past)
{
    const QString typed = FromUtf8(UnfinishedWord(past));
    QString out = FromUtf8(word);
    if (out.isEmpty())
        return std::string();
    int upper = 0;
    for (const QChar c : typed)
        upper += c.isUpper() ? 1 : 0;
    // Letter by letter, so the word keeps its length ("ß" has no one-letter capital).
    if (upper >= 2 && upper == typed.size())
        for (QChar &c : out)
            c = c.toUpper();
    else if ((typed.isEmpty() && AtSentenceStart(past.substr(0, past.size())))
        || (!typed.isEmpty() && typed[0].isUpper()))
        out[0] = out[0].toUpper();
    return out.toStdString();
}

std::string Completion(std::string_view past, std::string_view word)
{
    const QString typed = FromUtf8(UnfinishedWord(past));
    const QString whole = FromUtf8(word);
    if (whole.size() < typed.size() || whole.left(typed.size()).compare(typed, Qt::CaseInsensitive) != 0)
        return std::string();
    return (whole.mid(typed.size()) + QLatin1Char(' ')).toStdString();
}

std::string_view ModelLanguage(int languageNumber)
{
    switch (languageNumber) {
    case 1:
        return "de";
    case 2:
        return "en";
    case 3:
        return "fr";
    case 4:
        return "es";
    case 5:
        return "it";
    default:
        return {};
    }
}

} // namespace prediction
