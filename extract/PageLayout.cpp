// Page furniture and paragraphs of laid-out lines (PageLayout.h).
#include "PageLayout.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Share of the page height, from the top and from the bottom, where running
// headers, footers and page numbers are looked for.
constexpr double MarginBand = 0.12;
// A line in the margins that comes back on this share of the pages (and on two
// at least) is a running header or footer.
constexpr double RepeatedShare = 0.25;

bool InMargin(const LayoutLine &line, double pageHeight)
{
    return line.bottom <= pageHeight * MarginBand || line.top >= pageHeight * (1 - MarginBand);
}

bool IsPageNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[\\s\\-\u2013\u2014\\[\\(]*(?:(?:seite|page|s\\.|p\\.)\\s*)?(?:\\d{1,4}|[ivxlcdm]{1,7})"
                       "(?:\\s*(?:/|von|of|aus)\\s*\\d{1,4})?[\\s\\-\u2013\u2014\\]\\)]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(text).hasMatch();
}

// A margin line with its numbers blanked out, so "Bericht 2026 - 3" and
// "Bericht 2026 - 4" count as the same running line.
QString RepeatKey(const QString &text)
{
    QString key;
    for (const QChar c : text)
        key += c.isDigit() ? QChar(u'#') : c.toLower();
    return key.simplified();
}

// The number a margin line starts or ends with ("Kapitel 2: Einleitung 7",
// "7 Kapitel 2"), or -1.
int EdgeNumberOf(const QString &text)
{
    static const QRegularExpression edge(QStringLiteral("^(\\d{1,4})\\s|\\s(\\d{1,4})$"));
    const QRegularExpressionMatch match = edge.match(text);
    if (!match.hasMatch())
        return -1;
    return (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
}

// The difference between a page's place in the document and the number printed
// on it that most margin lines with a number at an edge share, on `repeated`
// pages at least; or nothing. A header whose text changes from chapter to
// chapter still carries the page's number, which keeps this difference.
std::optional<int> PrintedNumberOffset(const std::vector<LayoutPage> &pages, int repeated)
{
    std::map<int, int> pagesWithOffset; // ordered: of equal counts, the smallest offset wins
    for (const LayoutPage &page : pages) {
        QSet<int> seen;
        for (const LayoutLine &line : page.lines)
            if (InMargin(line, page.height))
                if (const int number = EdgeNumberOf(line.text); number >= 0)
                    seen.insert(page.index - number);
        for (const int offset : seen)
            ++pagesWithOffset[offset];
    }
    std::optional<int> best;
    int bestCount = 0;
    for (const auto &[offset, count] : pagesWithOffset)
        if (count > bestCount) {
            best = offset;
            bestCount = count;
        }
    return bestCount >= repeated ? best : std::nullopt;
}

bool IsBullet(QChar c)
{
    static const QString bullets = QStringLiteral("\u2022\u25E6\u25AA\u25CF\u2023\u2219\u00B7\u2043\uF0B7\uF0A7");
    return bullets.contains(c);
}

bool StartsListItem(const QString &text)
{
    static const QRegularExpression numbered(QStringLiteral("^(?:\\d{1,2}|[a-z])[.)]\\s"));
    return (!text.isEmpty() && IsBullet(text.front())) || numbered.match(text).hasMatch();
}

bool EndsSentence(const QString &text)
{
    static const QString ends = QStringLiteral(".!?:\"\u201C\u201D\u00BB\u00AB)");
    return !text.isEmpty() && ends.contains(text.back());
}

bool IsLineEndHyphen(QChar c)
{
    return c == u'-' || c == QChar(0x2010) || c == QChar(0x00AD);
}

// The gap between the lines of one paragraph on a page, as a share of the line
// height: the lower quartile of the gaps, as most gaps lie inside paragraphs.
double LineGapOf(const std::vector<LayoutLine> &lines)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < lines.size(); ++i) {
        const double height = std::max(0.1, std::min(lines[i - 1].Height(), lines[i].Height()));
        const double gap = (lines[i].top - lines[i - 1].bottom) / height;
        if (gap >= -0.2 && gap < 3)
            gaps.push_back(gap);
    }
    if (gaps.size() < 3)
        return 0.2;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 4, gaps.end());
    return std::max(0.0, gaps[gaps.size() / 4]);
}

// Whether the line continues the paragraph of the line before it.
bool Continues(const LayoutLine &previous, const LayoutLine &line, double lineGap, double textLeft, double textRight)
{
    const double height = std::max(0.1, std::min(previous.Height(), line.Height()));
    const double gap = line.top - previous.bottom;
    if (gap > (lineGap + 0.5) * height || gap < -1.5 * height)
        return false; // a blank line's gap, or a jump back up (a new column or block)
    if (std::abs(line.Height() - previous.Height()) > 0.2 * std::max(line.Height(), previous.Height()))
        return false; // another size of type: a heading
    if (line.left > previous.left + height)
        return false; // an indented first line
    if (StartsListItem(line.text))
        return false;
    if (EndsSentence(previous.text) && previous.right < textRight - 0.2 * (textRight - textLeft))
        return false; // the short last line of a paragraph
    return true;
}

} // namespace

void DropPageFurniture(std::vector<LayoutPage> &pages)
{
    QHash<QString, int> pagesWithKey;
    for (const LayoutPage &page : pages) {
        QSet<QString> seen;
        for (const LayoutLine &line : page.lines)
            if (InMargin(line, page.height))
                seen.insert(RepeatKey(line.text));
        for (const QString &key : seen)
            ++pagesWithKey[key];
    }
    const int repeated = std::max(2, static_cast<int>(std::ceil(pages.size() * RepeatedShare)));
    // On three pages at least: in a shorter document a number that happens to
    // match the page would count.
    const std::optional<int> printedOffset = PrintedNumberOffset(pages, std::max(3, repeated));
    for (LayoutPage &page : pages) {
        std::erase_if(page.lines, [&](const LayoutLine &line) {
            if (!InMargin(line, page.height))
                return false;
            if (IsPageNumber(line.text) || pagesWithKey.value(RepeatKey(line.text)) >= repeated)
                return true;
            const int number = EdgeNumberOf(line.text);
            return printedOffset && number >= 0 && page.index - number == *printedOffset;
        });
    }
}

void AddPage(const LayoutPage &page, CParagraphBuilder &builder)
{
    if (page.lines.empty())
        return;
    double textLeft = page.lines.front().left, textRight = page.lines.front().right;
    for (const LayoutLine &line : page.lines) {
        textLeft = std::min(textLeft, line.left);
        textRight = std::max(textRight, line.right);
    }
    const double lineGap = LineGapOf(page.lines);
    QString paragraph;
    const LayoutLine *previous = nullptr;
    for (const LayoutLine &line : page.lines) {
        QString text = line.text;
        if (previous && !Continues(*previous, line, lineGap, textLeft, textRight)) {
            builder.Add(paragraph);
            builder.Break();
            paragraph.clear();
        }
        if (paragraph.isEmpty() && !text.isEmpty() && IsBullet(text.front()))
            text = text.mid(1).trimmed();
        if (!paragraph.isEmpty()) {
            const QChar last = paragraph.back();
            const bool hyphenated
                = IsLineEndHyphen(last) && paragraph.size() >= 2 && paragraph[paragraph.size() - 2].isLetter();
            if (last == QChar(0x00AD) || (hyphenated && !text.isEmpty() && text.front().isLower()))
                paragraph.chop(1); // "Ver-" + "ordnung": one word again; "E-" + "Mail" keeps its hyphen
            else if (!hyphenated)
                paragraph += u' ';
        }
        paragraph += text;
        previous = &line;
    }
    builder.Add(paragraph);
    builder.Break();
}
