// Folding of extracted text into the ANSI code page, and its letter coverage.
#include "CodePageFit.h"

#include "CodePage.h"

#include <QList>

#include <unordered_map>

namespace {

// Whether the code page holds a character; asked once per character and code
// page, as a text holds few distinct characters.
class CHeldCharacters
{
public:
    bool Holds(char32_t c)
    {
        if (c < 0x80)
            return true;
        const std::string codePage = platform::AnsiCodePage();
        if (codePage != m_codePage) {
            m_codePage = codePage;
            m_known.clear();
        }
        auto it = m_known.find(c);
        if (it != m_known.end())
            return it->second;
        const QString one = QString::fromUcs4(&c, 1);
        const std::string ansi = platform::UnicodeToAnsi(platform::WString(one.toStdU16String()));
        const bool held = !ansi.empty() && ansi != "?";
        m_known.emplace(c, held);
        return held;
    }

private:
    std::string m_codePage;
    std::unordered_map<char32_t, bool> m_known;
};

CHeldCharacters &Held()
{
    thread_local CHeldCharacters held;
    return held;
}

bool IsDropped(char32_t c)
{
    return c == 0x00AD // soft hyphen
        || (c >= 0x200B && c <= 0x200D) // zero-width space and joiners
        || c == 0x2060 || c == 0xFEFF;
}

// Hyphens and minus signs the code page seldom holds, as the ASCII hyphen.
bool IsHyphen(char32_t c)
{
    return c == 0x2010 || c == 0x2011 || c == 0x2212;
}

} // namespace

QString FoldForCodePage(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    CHeldCharacters &held = Held();
    QString out;
    out.reserve(composed.size());
    for (const char32_t c : composed.toUcs4()) {
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            continue;
        }
        if (IsDropped(c))
            continue;
        if (IsHyphen(c) && !held.Holds(c)) {
            out += u'-';
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        if (held.Holds(c) || QChar::decompositionTag(c) == QChar::NoDecomposition
            || QChar::decompositionTag(c) == QChar::Canonical) {
            out += one;
            continue;
        }
        const QString folded = one.normalized(QString::NormalizationForm_KC);
        bool allHeld = true;
        for (const char32_t f : folded.toUcs4())
            allHeld = allHeld && held.Holds(f);
        out += allHeld ? folded : one;
    }
    return out;
}

CodePageCoverage MeasureCodePageCoverage(const QString &text)
{
    CHeldCharacters &held = Held();
    CodePageCoverage coverage;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isLetter(c))
            continue;
        ++coverage.letters;
        if (held.Holds(c))
            ++coverage.held;
    }
    return coverage;
}

bool MostLettersOutsideCodePage(const CodePageCoverage &coverage)
{
    return coverage.letters > 0 && coverage.held * 2 < coverage.letters;
}
