// Folding of extracted text into the ANSI code page, and its letter coverage.
#include "CodePageFit.h"

#include "CodePage.h"

#include <QList>

#include <algorithm>
#include <unordered_map>

namespace {

// Whether the code page holds a character; asked once per character and code
// page, as a text holds few distinct characters.
class CHeldCharacters
{
public:
    // Forgets what it knows when the code page has changed since the last call.
    void Sync()
    {
        std::string codePage = platform::AnsiCodePage();
        if (codePage != m_codePage) {
            m_codePage = std::move(codePage);
            m_known.clear();
        }
    }
    bool Holds(char32_t c)
    {
        if (c < 0x80)
            return true;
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
    held.Sync();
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
    // Plain ASCII has nothing to fold.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    const QString composed = text.normalized(QString::NormalizationForm_C);
    CHeldCharacters &held = Held();
    // Runs of characters that stay are copied whole; most text has none to change.
    QString out;
    qsizetype kept = 0; // start of the run not yet copied
    bool changed = false;
    auto replace = [&](qsizetype from, qsizetype to, QStringView by) {
        if (!changed) {
            out.reserve(composed.size());
            changed = true;
        }
        out += QStringView(composed).mid(kept, from - kept);
        out += by;
        kept = to;
    };
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar unit = composed[i];
        if (unit.unicode() < 0x80)
            continue;
        const qsizetype from = i;
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < composed.size() && composed[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, composed[++i]);
        if (IsDropped(c)) {
            replace(from, i + 1, {});
            continue;
        }
        if (held.Holds(c))
            continue;
        if (IsHyphen(c)) {
            replace(from, i + 1, u"-");
            continue;
        }
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag == QChar::NoDecomposition || tag == QChar::Canonical)
            continue;
        const QString folded = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
        bool allHeld = true;
        for (const char32_t f : folded.toUcs4())
            allHeld = allHeld && held.Holds(f);
        if (allHeld)
            replace(from, i + 1, folded);
    }
    if (!changed)
        return composed;
    out += QStringView(composed).mid(kept);
    return out;
}

CodePageCoverage MeasureCodePageCoverage(const QString &text)
{
    CHeldCharacters &held = Held();
    CodePageCoverage coverage;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x80) {
            if (unit.isLetter())
                ++coverage.letters, ++coverage.held;
            continue;
        }
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text[++i]);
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
