// The pronunciation dictionary; see Pronunciation.h.
#include "Pronunciation.h"

#include "CodePage.h"
#include "WideText.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr QLatin1String kCaseOption("case:");
constexpr QLatin1String kPartOption("part:");
constexpr QLatin1String kRegexOption("regex:");

const char kFileHead[] = "# Pronunciation dictionary of the speech language \"%1\": one entry a line.\n"
                         "#   WRITTEN = SAID            a word or words, whole, without regard to case\n"
                         "#   case: WRITTEN = SAID      letter case as written\n"
                         "#   part: WRITTEN = SAID      also inside a word\n"
                         "#   regex: PATTERN = SAID     a regular expression; SAID may name its groups as \\1 .. \\9\n"
                         "#   WRITTEN = [[phonemes]]    the synthesiser's phonemes instead of a text\n"
                         "# Lines starting with # are comments. Examples:\n"
                         "#   Dr. = Doktor\n"
                         "#   regex: (\\d+) ?km/h = \\1 Kilometer pro Stunde\n";

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    return c.isLetterOrNumber() || c.isMark();
}

char16_t Fold(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + ('a' - 'A')) : u;
    return c.toCaseFolded().unicode();
}

// Phonemes as the synthesiser takes them: printable ASCII without blanks and
// without the brackets that would end them.
bool ValidPhonemes(QStringView phonemes)
{
    if (phonemes.isEmpty())
        return false;
    return std::all_of(phonemes.begin(), phonemes.end(),
        [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'[' && c != u']'; });
}

// The highest \N a replacement text names.
int HighestGroup(QStringView said)
{
    int highest = 0;
    for (qsizetype i = 0; i + 1 < said.size(); ++i) {
        if (said[i] != u'\\')
            continue;
        if (said[i + 1].isDigit() && said[i + 1] != u'0')
            highest = std::max(highest, said[i + 1].digitValue());
        ++i;
    }
    return highest;
}

QString LimitPrefix()
{
    return QStringLiteral("(*LIMIT_MATCH=%1)").arg(kRegexMatchLimit);
}

QRegularExpression CompileRegex(const PronunciationEntry &entry)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!entry.matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    // The limit goes in front of the pattern: PCRE2 takes it from there, and a
    // pattern cannot raise it (patterns that start with "(*" are refused).
    return QRegularExpression(LimitPrefix() + entry.written, options);
}

// Appends text for the synthesiser: "[[" in it would start phonemes.
void AppendText(QString &out, QStringView text)
{
    if (!text.contains(u'[')) {
        out += text;
        return;
    }
    for (QChar c : text) {
        if (c == u'[' && out.endsWith(u'['))
            out += u' ';
        out += c;
    }
}

// The end of the stretch of text that regular expressions are matched in:
// after an empty line, else after a line end past kRegexChunk characters.
qsizetype ChunkEnd(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        if (text[i] != u'\n') {
            // A text without line ends is cut at a blank.
            if (text[i] == u' ' && i - from >= 4 * kRegexChunk)
                return i + 1;
            continue;
        }
        qsizetype next = i + 1;
        while (next < n && (text[next] == u'\r' || text[next] == u' ' || text[next] == u'\t'))
            ++next;
        if (next < n && text[next] == u'\n')
            return next + 1;
        if (i - from >= kRegexChunk)
            return i + 1;
    }
    return n;
}

// Appends text[from, to) unchanged but for a blank between two "[": each
// blank is a span of its own.
void AppendPlain(QString &out, const QString &text, qsizetype from, qsizetype to, std::vector<PronunciationSpan> *spans)
{
    const QStringView part = QStringView(text).mid(from, to - from);
    if (!part.contains(u'[')) {
        out += part;
        return;
    }
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == u'[' && out.endsWith(u'[')) {
            if (spans)
                spans->push_back({ i, 0, out.size(), 1 });
            out += u' ';
        }
        out += text[i];
    }
}

QString CollapseBlanks(QStringView text)
{
    return text.toString().simplified();
}

} // namespace

QString PronunciationFileName(QStringView language)
{
    return QStringLiteral("Aussprache_") + language.toString().toLower() + QStringLiteral(".txt");
}

QString PronunciationLanguage(std::string_view voiceName)
{
    QString name = QString::fromUtf8(voiceName.data(), static_cast<qsizetype>(voiceName.size())).toLower();
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[^a-z]")));
    return end < 0 ? name : name.left(end);
}

std::optional<PronunciationEntry> ParsePronunciationLine(QStringView line, std::string &problem)
{
    problem.clear();
    QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u'#'))
        return std::nullopt;
    PronunciationEntry entry;
    bool part = false, regex = false;
    for (;;) {
        if (t.startsWith(kCaseOption, Qt::CaseInsensitive) && !entry.matchCase) {
            entry.matchCase = true;
            t = t.mid(kCaseOption.size()).trimmed();
        } else if (t.startsWith(kPartOption, Qt::CaseInsensitive) && !part && !regex) {
            part = true;
            t = t.mid(kPartOption.size()).trimmed();
        } else if (t.startsWith(kRegexOption, Qt::CaseInsensitive) && !part && !regex) {
            regex = true;
            t = t.mid(kRegexOption.size()).trimmed();
        } else {
            break;
        }
    }
    entry.match = regex ? PronunciationEntry::Match::Regex
                        : (part ? PronunciationEntry::Match::Part : PronunciationEntry::Match::Word);
    const qsizetype equals = t.indexOf(u'=');
    if (equals < 0) {
        problem = "there is no \"=\" between what is written and what is said";
        return std::nullopt;
    }
    const QStringView written = t.left(equals).trimmed();
    const QStringView said = t.mid(equals + 1).trimmed();
    if (written.isEmpty()) {
        problem = "nothing is written before \"=\"";
        return std::nullopt;
    }
    entry.written = regex ? written.toString() : CollapseBlanks(written);
    if (said.startsWith(u"[[")) {
        if (!said.endsWith(u"]]") || said.size() < 4) {
            problem = "phonemes begin with [[ and end with ]]";
            return std::nullopt;
        }
        const QStringView phonemes = said.mid(2, said.size() - 4).trimmed();
        if (!ValidPhonemes(phonemes)) {
            problem = "the phonemes are not valid: they are letters, digits and signs of the synthesiser's "
                      "phoneme notation, without blanks";
            return std::nullopt;
        }
        entry.said = phonemes.toString();
        entry.phonemes = true;
    } else {
        if (said.contains(u"[[") || said.contains(u"]]")) {
            problem = "phonemes stand alone after \"=\", as [[...]]";
            return std::nullopt;
        }
        entry.said = said.toString();
    }
    if (regex) {
        if (written.startsWith(u"(*")) {
            problem = "a regular expression may not start with \"(*\"";
            return std::nullopt;
        }
        const QRegularExpression compiled = CompileRegex(entry);
        if (!compiled.isValid()) {
            // The offset in the pattern as written, without the limit put in front.
            const qsizetype at = std::max<qsizetype>(compiled.patternErrorOffset() - LimitPrefix().size(), 0);
            problem = "the regular expression is not valid: " + compiled.errorString().toStdString() + " (at "
                + std::to_string(at) + ")";
            return std::nullopt;
        }
        if (!entry.phonemes && HighestGroup(entry.said) > compiled.captureCount()) {
            problem = "the text names a group the regular expression does not have";
            return std::nullopt;
        }
    }
    return entry;
}

QString FormatPronunciationLine(const PronunciationEntry &entry)
{
    QString line;
    if (entry.matchCase)
        line += kCaseOption + QLatin1Char(' ');
    if (entry.match == PronunciationEntry::Match::Part)
        line += kPartOption + QLatin1Char(' ');
    else if (entry.match == PronunciationEntry::Match::Regex)
        line += kRegexOption + QLatin1Char(' ');
    line += entry.written + QStringLiteral(" = ");
    line += entry.phonemes ? QStringLiteral("[[") + entry.said + QStringLiteral("]]") : entry.said;
    return line;
}

std::vector<PronunciationLine> ReadPronunciationLines(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    QString text;
    if (platform::IsValidUtf8(bytes)) {
        text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } else {
        const platform::WString wide = platform::AnsiToUnicode(bytes);
        text = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
    }
    QStringList split = text.split(u'\n');
    if (!split.isEmpty() && split.back().isEmpty())
        split.removeLast();
    std::vector<PronunciationLine> lines;
    lines.reserve(static_cast<size_t>(split.size()));
    for (QString &l : split) {
        if (l.endsWith(u'\r'))
            l.chop(1);
        PronunciationLine line;
        line.entry = ParsePronunciationLine(l, line.problem);
        line.text = std::move(l);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string WritePronunciationLines(const std::vector<PronunciationLine> &lines, QStringView language)
{
    QString text;
    if (lines.empty() || !lines.front().text.startsWith(u'#'))
        text = QString::fromLatin1(kFileHead).arg(language);
    for (const PronunciationLine &line : lines)
        text += line.text + u'\n';
    return text.toStdString();
}

CPronunciation::CPronunciation(std::vector<PronunciationEntry> entries)
    : m_entries(std::move(entries))
    , m_regex(m_entries.size())
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const PronunciationEntry &e = m_entries[i];
        if (e.match == PronunciationEntry::Match::Regex) {
            m_regex[i] = CompileRegex(e);
            if (m_regex[i].isValid()) {
                m_regex[i].optimize();
                m_regexEntries.push_back(i);
            }
            continue;
        }
        if (e.written.isEmpty())
            continue;
        if (e.match == PronunciationEntry::Match::Word && IsWordChar(e.written[0])) {
            qsizetype end = 0;
            while (end < e.written.size() && IsWordChar(e.written[end]))
                ++end;
            QString key;
            for (QChar c : QStringView(e.written).left(end))
                key += QChar(Fold(c));
            m_byWord[key].push_back(i);
        } else {
            m_byChar[Fold(e.written[0])].push_back(i);
            m_firstChars.set(Fold(e.written[0]));
        }
    }
}

CPronunciation CPronunciation::FromFile(std::string_view bytes, std::vector<PronunciationProblem> *problems)
{
    std::vector<PronunciationEntry> entries;
    int number = 0;
    for (PronunciationLine &line : ReadPronunciationLines(bytes)) {
        ++number;
        if (line.entry)
            entries.push_back(std::move(*line.entry));
        else if (!line.problem.empty() && problems)
            problems->push_back({ number, line.text, line.problem });
    }
    return CPronunciation(std::move(entries));
}

// The length in the text of a literal entry matching at `at`: a blank of what
// is written matches any run of white space.
std::optional<qsizetype> CPronunciation::MatchLiteral(const QString &text, qsizetype at, size_t entry) const
{
    const PronunciationEntry &e = m_entries[entry];
    const QString &w = e.written;
    const Qt::CaseSensitivity cs = e.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype t = at;
    for (qsizetype k = 0; k < w.size(); ++k) {
        if (t >= text.size())
            return std::nullopt;
        if (w[k] == u' ') {
            if (!text[t].isSpace())
                return std::nullopt;
            while (t < text.size() && text[t].isSpace())
                ++t;
            continue;
        }
        if (QStringView(w).mid(k, 1).compare(QStringView(text).mid(t, 1), cs) != 0)
            return std::nullopt;
        ++t;
    }
    if (e.match == PronunciationEntry::Match::Word) {
        if (IsWordChar(w.front()) && at > 0 && IsWordChar(text[at - 1]))
            return std::nullopt;
        if (IsWordChar(w.back()) && t < text.size() && IsWordChar(text[t]))
            return std::nullopt;
    }
    return t - at;
}

void CPronunciation::Consider(Found &best, qsizetype at, size_t entry, const QString &text) const
{
    const auto length = MatchLiteral(text, at, entry);
    if (!length || *length == 0)
        return;
    if (*length > best.length || (*length == best.length && entry < best.entry))
        best = Found { at, *length, entry, -1 };
}

QString CPronunciation::Said(const Found &found, const std::vector<QRegularExpressionMatch> &matches) const
{
    const PronunciationEntry &e = m_entries[found.entry];
    if (e.phonemes)
        return QStringLiteral("[[") + e.said + QStringLiteral("]]");
    if (e.match != PronunciationEntry::Match::Regex)
        return e.said;
    QString said;
    for (qsizetype i = 0; i < e.said.size(); ++i) {
        if (e.said[i] == u'\\' && i + 1 < e.said.size()) {
            const QChar next = e.said[++i];
            if (next.isDigit())
                said += matches[static_cast<size_t>(found.match)].captured(next.digitValue());
            else
                said += next;
            continue;
        }
        said += e.said[i];
    }
    return said;
}

QString CPronunciation::ApplyText(
    const QString &text, CPronunciationBudget &budget, std::vector<PronunciationSpan> *spans) const
{
    // Matches of the regular expressions, in order of where they begin.
    std::vector<Found> regexFound;
    std::vector<QRegularExpressionMatch> matches;
    for (qsizetype chunk = 0; chunk < text.size() && !m_regexEntries.empty() && !budget.Spent();) {
        const qsizetype end = ChunkEnd(text, chunk);
        const auto started = std::chrono::steady_clock::now();
        for (size_t entry : m_regexEntries) {
            QRegularExpressionMatchIterator it = m_regex[entry].globalMatch(QStringView(text).mid(chunk, end - chunk));
            while (it.hasNext()) {
                QRegularExpressionMatch m = it.next();
                if (m.capturedLength() > 0) {
                    regexFound.push_back(Found {
                        chunk + m.capturedStart(), m.capturedLength(), entry, static_cast<qsizetype>(matches.size()) });
                    matches.push_back(std::move(m));
                }
            }
        }
        budget.Take(std::chrono::steady_clock::now() - started);
        chunk = end;
    }
    std::sort(regexFound.begin(), regexFound.end(), [](const Found &a, const Found &b) {
        if (a.begin != b.begin)
            return a.begin < b.begin;
        if (a.length != b.length)
            return a.length > b.length;
        return a.entry < b.entry;
    });

    QString out;
    out.reserve(text.size() + text.size() / 8);
    size_t nextRegex = 0;
    qsizetype plainFrom = 0;
    QString key; // the folded word at a word's beginning, its buffer kept
    key.reserve(64);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        Found best { i, 0, 0, -1 };
        if (const char16_t folded = Fold(text[i]); m_firstChars[folded]) {
            const auto it = m_byChar.constFind(folded);
            if (it != m_byChar.constEnd())
                for (size_t entry : *it)
                    Consider(best, i, entry, text);
        }
        if (!m_byWord.isEmpty() && IsWordChar(text[i]) && (i == 0 || !IsWordChar(text[i - 1]))) {
            key.clear();
            for (qsizetype end = i; end < n && IsWordChar(text[end]); ++end)
                key += QChar(Fold(text[end]));
            const auto it = m_byWord.constFind(key);
            if (it != m_byWord.constEnd())
                for (size_t entry : *it)
                    Consider(best, i, entry, text);
        }
        while (nextRegex < regexFound.size() && regexFound[nextRegex].begin < i)
            ++nextRegex;
        for (size_t k = nextRegex; k < regexFound.size() && regexFound[k].begin == i; ++k) {
            const Found &r = regexFound[k];
            if (r.length > best.length || (r.length == best.length && best.length > 0 && r.entry < best.entry))
                best = r;
        }
        if (best.length == 0) {
            ++i;
            continue;
        }
        AppendPlain(out, text, plainFrom, i, spans);
        const QString said = Said(best, matches);
        const qsizetype outBegin = out.size();
        if (m_entries[best.entry].phonemes) {
            if (out.endsWith(u'['))
                out += u' ';
            out += said;
        } else {
            AppendText(out, said);
        }
        if (spans)
            spans->push_back({ i, best.length, outBegin, out.size() - outBegin });
        i += best.length;
        plainFrom = i;
    }
    AppendPlain(out, text, plainFrom, n, spans);
    return out;
}

qsizetype OriginalPosition(const std::vector<PronunciationSpan> &spans, qsizetype outPosition)
{
    // The last span that begins at or before the place.
    const auto after = std::upper_bound(spans.begin(), spans.end(), outPosition,
        [](qsizetype position, const PronunciationSpan &span) { return position < span.outBegin; });
    if (after == spans.begin())
        return outPosition;
    const PronunciationSpan &span = *(after - 1);
    if (outPosition < span.outBegin + span.outLength)
        return span.inBegin;
    return span.inBegin + span.inLength + (outPosition - span.outBegin - span.outLength);
}

qsizetype MadePosition(const std::vector<PronunciationSpan> &spans, qsizetype inPosition)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), inPosition,
        [](qsizetype position, const PronunciationSpan &span) { return position < span.inBegin; });
    if (after == spans.begin())
        return inPosition;
    const PronunciationSpan &span = *(after - 1);
    if (inPosition < span.inBegin + span.inLength)
        return span.outBegin;
    return span.outBegin + span.outLength + (inPosition - span.inBegin - span.inLength);
}

std::string CPronunciation::Apply(std::string_view utf8, CPronunciationBudget &budget) const
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return ApplyText(text, budget).toStdString();
}

std::string CPronunciation::Apply(std::string_view utf8) const
{
    CPronunciationBudget budget;
    return Apply(utf8, budget);
}

std::shared_ptr<const CPronunciation> CachedPronunciation(
    const std::string &key, std::string_view bytes, std::vector<PronunciationProblem> &problems)
{
    static std::mutex mutex;
    static std::map<std::string, std::pair<std::string, std::shared_ptr<const CPronunciation>>> cache;
    std::lock_guard lock(mutex);
    auto &slot = cache[key];
    if (!slot.second || slot.first != bytes) {
        slot.first.assign(bytes);
        slot.second = std::make_shared<const CPronunciation>(CPronunciation::FromFile(bytes, &problems));
    }
    return slot.second;
}
