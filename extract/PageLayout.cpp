// Page furniture and paragraphs of laid-out lines (PageLayout.h).
#include "PageLayout.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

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

// Whether the text ends in a hyphen after a letter ("Ver-").
bool EndsInWordHyphen(const QString &text)
{
    return text.size() >= 2 && IsLineEndHyphen(text.back()) && text[text.size() - 2].isLetter();
}

// Whether the first word of `next` would have fitted at the end of `line`,
// before `textRight`, with a little room to spare: then `line` was ended on
// purpose, not for want of room. The word's width is guessed from the mean
// width of the characters of `next`.
bool NextWordWouldFit(const LayoutLine &line, const LayoutLine &next, double textRight)
{
    if (next.text.isEmpty())
        return true;
    const qsizetype blank = next.text.indexOf(u' ');
    const qsizetype wordLength = blank < 0 ? next.text.size() : blank;
    const double charWidth = (next.right - next.left) / static_cast<double>(next.text.size());
    return line.right + charWidth * static_cast<double>(wordLength + 1) + 0.25 * line.Height() <= textRight;
}

// Whether the line continues the paragraph of the line before it.
bool Continues(const LayoutLine &previous, const LayoutLine &line, double lineGap, double textRight)
{
    const double height = std::max(0.1, std::min(previous.Height(), line.Height()));
    const double gap = line.top - previous.bottom;
    if (gap > (lineGap + 0.5) * height || gap < -1.5 * height)
        return false; // a blank line's gap, or a jump back up (a new column or block)
    // A word split at the line's end, whatever the indent ("--info  ...
    // configura-" + "tions") or a taller mark on either line (a bullet).
    if (EndsInWordHyphen(previous.text) && !line.text.isEmpty() && line.text.front().isLower())
        return true;
    if (std::abs(line.Height() - previous.Height()) > 0.2 * std::max(line.Height(), previous.Height()))
        return false; // another size of type: a heading
    if (line.left > previous.left + height)
        return false; // an indented first line
    if (StartsListItem(line.text))
        return false;
    if (EndsSentence(previous.text) && NextWordWouldFit(previous, line, textRight))
        return false; // the short last line of a paragraph
    return true;
}

// A table of contents' entry: its title, leader dots (four at least: three
// are an ellipsis) and a page number.
const QRegularExpression &LeaderPattern()
{
    static const QRegularExpression leader(
        QStringLiteral("\\s*(?:\\.\\s?){4,}\\s*(\\d{1,4}|[ivxlcdm]{1,7})$"), QRegularExpression::CaseInsensitiveOption);
    return leader;
}

bool IsContentsEntry(const QString &text)
{
    return LeaderPattern().match(text).hasMatch();
}

// Whether the word at the end (`fromEnd`) or at the start of a text is in
// capitals, two letters at least: "DIS" of "ARE DIS", "CLAIMED." of "CLAIMED.
// BY".
bool IsCapitalsWord(QStringView text, bool fromEnd)
{
    const qsizetype blank = fromEnd ? text.lastIndexOf(u' ') : text.indexOf(u' ');
    const QStringView word = fromEnd ? text.mid(blank + 1) : text.left(blank < 0 ? text.size() : blank);
    int letters = 0;
    for (const QChar c : word) {
        if (c.isLower())
            return false;
        letters += c.isLetter();
    }
    return letters >= 2;
}

double MedianHeight(const std::vector<LayoutLine> &lines)
{
    std::vector<double> heights;
    for (const LayoutLine &line : lines)
        heights.push_back(line.Height());
    if (heights.empty())
        return 0;
    // The lower median: of a heading and one line of text, the text's.
    const size_t middle = (heights.size() - 1) / 2;
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(middle), heights.end());
    return heights[middle];
}

// The place of a line at the top (by its top edge) or at the bottom of a page,
// in whole units, with its height.
std::pair<long long, long long> SlotOf(const LayoutLine &line, bool top)
{
    return { std::llround(top ? line.top : line.bottom), std::llround(line.Height()) };
}

// A margin line's key with the height of the page it stands at.
QString InPlaceKey(const QString &key, const LayoutLine &line)
{
    return key + u'@' + QString::number(std::llround(line.top));
}

size_t LettersOf(const QString &text)
{
    return static_cast<size_t>(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }));
}

// Joins fragments into lines: those of one row (overlapping vertically by
// half the smaller height) left to right with a blank between them, the rows
// top to bottom.
std::vector<LayoutLine> JoinRows(std::vector<LayoutLine> fragments)
{
    std::stable_sort(
        fragments.begin(), fragments.end(), [](const LayoutLine &a, const LayoutLine &b) { return a.top < b.top; });
    std::vector<std::vector<LayoutLine>> rows;
    LayoutLine box;
    for (LayoutLine &fragment : fragments) {
        if (!rows.empty()) {
            const double overlap = std::min(fragment.bottom, box.bottom) - std::max(fragment.top, box.top);
            const double smaller = std::max(0.1, std::min(fragment.Height(), box.Height()));
            if (overlap >= 0.5 * smaller) {
                box.top = std::min(box.top, fragment.top);
                box.bottom = std::max(box.bottom, fragment.bottom);
                rows.back().push_back(std::move(fragment));
                continue;
            }
        }
        box = fragment;
        rows.push_back({ std::move(fragment) });
    }
    std::vector<LayoutLine> lines;
    for (std::vector<LayoutLine> &row : rows) {
        std::stable_sort(
            row.begin(), row.end(), [](const LayoutLine &a, const LayoutLine &b) { return a.left < b.left; });
        LayoutLine line = row.front();
        for (size_t i = 1; i < row.size(); ++i) {
            line.text += u' ' + row[i].text;
            line.top = std::min(line.top, row[i].top);
            line.bottom = std::max(line.bottom, row[i].bottom);
            line.right = std::max(line.right, row[i].right);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Finds a gutter between columns side by side among `lines` and hands out the
// lines in reading order: those across the gutter (a title over both columns)
// where they stand, and between two of them the left column's lines, then the
// right column's, each column ordered the same way again (three columns).
// `column` counts the columns handed out so far.
void OrderColumnsOf(std::vector<LayoutLine> lines, std::vector<LayoutLine> &out, int &column)
{
    auto leaf = [&](std::vector<LayoutLine> group) {
        const int id = column++;
        for (LayoutLine &line : JoinRows(std::move(group))) {
            line.column = id;
            out.push_back(std::move(line));
        }
    };
    if (lines.size() < 6) {
        leaf(std::move(lines));
        return;
    }
    double minX = lines.front().left, maxX = lines.front().right;
    for (const LayoutLine &line : lines) {
        minX = std::min(minX, line.left);
        maxX = std::max(maxX, line.right);
    }
    const double width = maxX - minX, height = MedianHeight(lines);
    if (!(width > 0)) {
        leaf(std::move(lines));
        return;
    }
    // The least covered stretch of the middle of the text's width, in bins.
    constexpr int Bins = 200;
    std::vector<int> coverage(Bins, 0);
    for (const LayoutLine &line : lines) {
        const int from = static_cast<int>(std::floor((line.left - minX) / width * Bins));
        const int to = static_cast<int>(std::ceil((line.right - minX) / width * Bins));
        for (int b = std::max(0, from); b < std::min(Bins, to); ++b)
            ++coverage[b];
    }
    int best = -1, bestFrom = 0, bestTo = 0;
    for (int b = Bins / 5; b < Bins * 4 / 5; ++b) {
        int e = b;
        while (e < Bins * 4 / 5 && coverage[e] == coverage[b])
            ++e;
        if (best < 0 || coverage[b] < best || (coverage[b] == best && e - b > bestTo - bestFrom)) {
            best = coverage[b];
            bestFrom = b;
            bestTo = e;
        }
        b = e - 1;
    }
    const double gutterLeft = minX + width * bestFrom / Bins, gutterRight = minX + width * bestTo / Bins;
    std::vector<LayoutLine> left, right, across;
    for (LayoutLine &line : lines) {
        if (line.right <= gutterLeft + 0.5 * width / Bins)
            left.push_back(line);
        else if (line.left >= gutterRight - 0.5 * width / Bins)
            right.push_back(line);
        else
            across.push_back(line);
    }
    auto medianWidth = [](const std::vector<LayoutLine> &group) {
        std::vector<double> widths;
        for (const LayoutLine &line : group)
            widths.push_back(line.right - line.left);
        std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
        return widths[widths.size() / 2];
    };
    // Columns of text: several lines a side, side by side, each side a good
    // share of the width (not the narrow first column of a table), few lines
    // across.
    bool columns = left.size() >= 3 && right.size() >= 3 && gutterRight - gutterLeft >= 0.5 * height
        && across.size() * 2 <= left.size() + right.size() && medianWidth(left) >= 0.25 * width
        && medianWidth(right) >= 0.25 * width;
    if (columns) {
        double leftTop = left.front().top, leftBottom = left.front().bottom;
        for (const LayoutLine &line : left) {
            leftTop = std::min(leftTop, line.top);
            leftBottom = std::max(leftBottom, line.bottom);
        }
        const auto beside = std::count_if(right.cbegin(), right.cend(), [&](const LayoutLine &line) {
            const double middle = (line.top + line.bottom) / 2;
            return middle > leftTop && middle < leftBottom;
        });
        columns = beside >= 2;
    }
    if (!columns) {
        leaf(std::move(lines));
        return;
    }
    // The lines across the gutter cut the page into bands, top to bottom.
    std::stable_sort(
        across.begin(), across.end(), [](const LayoutLine &a, const LayoutLine &b) { return a.top < b.top; });
    size_t next = 0;
    auto band = [&](double until) {
        std::vector<LayoutLine> bandLeft, bandRight;
        auto take = [&](std::vector<LayoutLine> &from, std::vector<LayoutLine> &to) {
            std::erase_if(from, [&](const LayoutLine &line) {
                if ((line.top + line.bottom) / 2 >= until)
                    return false;
                to.push_back(line);
                return true;
            });
        };
        take(left, bandLeft);
        take(right, bandRight);
        if (!bandLeft.empty())
            OrderColumnsOf(std::move(bandLeft), out, column);
        if (!bandRight.empty())
            OrderColumnsOf(std::move(bandRight), out, column);
    };
    while (next < across.size()) {
        band((across[next].top + across[next].bottom) / 2);
        std::vector<LayoutLine> row { across[next++] };
        while (next < across.size() && across[next].top < row.front().bottom)
            row.push_back(across[next++]);
        leaf(std::move(row));
    }
    band(std::numeric_limits<double>::infinity());
}

// What AddPages needs to know of a line beyond the line itself: the extent of
// its column on its page and the gap of that page's paragraphs.
struct PlacedLine
{
    const LayoutLine *line = nullptr;
    int page = 0; // place in the pages handed in
    double textLeft = 0, textRight = 0, lineGap = 0;
    bool knownWidth = true; // false: too few lines in the column to tell its width
};

bool ContinuesAfterBreak(const PlacedLine &previous, const PlacedLine &next)
{
    const LayoutLine &a = *previous.line, &b = *next.line;
    if (EndsInWordHyphen(a.text) && !b.text.isEmpty() && b.text.front().isLower())
        return true;
    const double height = std::max(0.1, std::min(a.Height(), b.Height()));
    if (std::abs(a.Height() - b.Height()) > 0.2 * std::max(a.Height(), b.Height()))
        return false;
    if (b.left > next.textLeft + height || StartsListItem(b.text) || IsContentsEntry(a.text))
        return false;
    // A line filled to its column's edge goes on (a sentence ends at a line's
    // end more often than a paragraph does); a short one was a heading or a
    // paragraph's end. Where the column's width is not known, a sentence's end
    // ends the paragraph too.
    return !NextWordWouldFit(a, b, previous.textRight) && (previous.knownWidth || !EndsSentence(a.text));
}

void AddLines(const std::vector<const LayoutPage *> &pages, CParagraphBuilder &builder)
{
    std::vector<PlacedLine> placed;
    for (size_t p = 0; p < pages.size(); ++p) {
        const LayoutPage &page = *pages[p];
        QHash<int, std::pair<double, double>> extents; // by column
        for (const LayoutLine &line : page.lines) {
            auto it = extents.find(line.column);
            if (it == extents.end())
                extents.insert(line.column, { line.left, line.right });
            else
                *it = { std::min(it->first, line.left), std::max(it->second, line.right) };
        }
        const double lineGap = LineGapOf(page.lines);
        for (const LayoutLine &line : page.lines) {
            const auto [left, right] = extents.value(line.column);
            placed.push_back({ &line, static_cast<int>(p), left, right, lineGap });
        }
    }
    // A column of a line or two on its page tells little of the column's
    // width: the widest of that column on all pages counts.
    QHash<int, std::pair<double, double>> widest;
    QHash<std::pair<int, int>, int> linesOfColumn;
    for (const PlacedLine &line : placed) {
        ++linesOfColumn[{ line.page, line.line->column }];
        auto it = widest.find(line.line->column);
        if (it == widest.end())
            widest.insert(line.line->column, { line.textLeft, line.textRight });
        else
            *it = { std::min(it->first, line.textLeft), std::max(it->second, line.textRight) };
    }
    for (PlacedLine &line : placed)
        if (linesOfColumn.value({ line.page, line.line->column }) < 3) {
            std::tie(line.textLeft, line.textRight) = widest.value(line.line->column);
            line.knownWidth = false;
        }
    QString paragraph;
    const PlacedLine *previous = nullptr;
    for (const PlacedLine &current : placed) {
        const LayoutLine &line = *current.line;
        QString text = line.text;
        if (previous) {
            const bool acrossBreak = previous->page != current.page || previous->line->column != line.column;
            const bool goesOn = acrossBreak ? ContinuesAfterBreak(*previous, current)
                                            : Continues(*previous->line, line, current.lineGap, current.textRight)
                    && !IsContentsEntry(previous->line->text);
            if (!goesOn) {
                builder.Add(paragraph);
                builder.Break();
                paragraph.clear();
            }
        }
        if (paragraph.isEmpty() && !text.isEmpty() && IsBullet(text.front()))
            text = text.mid(1).trimmed();
        // The leader dots of a contents entry become one pause before its page.
        text.replace(LeaderPattern(), QStringLiteral(" \u2026 \\1"));
        if (!paragraph.isEmpty()) {
            const QChar last = paragraph.back();
            const bool hyphenated
                = IsLineEndHyphen(last) && paragraph.size() >= 2 && paragraph[paragraph.size() - 2].isLetter();
            // "Ver-" + "ordnung" and "DIS-" + "CLAIMED": one word again; "E-" +
            // "Mail" and "EU-" + "Kommission" keep their hyphen.
            // A word with a hyphen before the split ("day-to-" + "day",
            // "--gen-" + "suppressions") is a compound: its hyphen stays.
            const QStringView before = QStringView(paragraph).chopped(1);
            const bool compound = before.mid(before.lastIndexOf(u' ') + 1).contains(u'-');
            const bool split = hyphenated && !text.isEmpty() && !compound
                && (text.front().isLower() || (IsCapitalsWord(before, true) && IsCapitalsWord(text, false)));
            if (last == QChar(0x00AD) || split)
                paragraph.chop(1);
            else if (!hyphenated)
                paragraph += u' ';
        }
        paragraph += text;
        previous = &current;
    }
    builder.Add(paragraph);
    builder.Break();
}

} // namespace

void OrderColumns(LayoutPage &page)
{
    std::vector<LayoutLine> ordered;
    ordered.reserve(page.lines.size());
    int column = 0;
    OrderColumnsOf(std::move(page.lines), ordered, column);
    page.lines = std::move(ordered);
}

void DropPageFurniture(std::vector<LayoutPage> &pages)
{
    // Per margin line's key: on how many pages (also at the same height of
    // the page, as a header stands), and whether its text is the same on all
    // of them or only its numbers are.
    QHash<QString, int> pagesWithKey, pagesWithKeyInPlace;
    QHash<QString, QString> textOfKey;
    QSet<QString> keysWithNumbersChanging;
    for (const LayoutPage &page : pages) {
        QSet<QString> seen, seenInPlace;
        for (const LayoutLine &line : page.lines) {
            if (!InMargin(line, page.height))
                continue;
            const QString key = RepeatKey(line.text);
            seen.insert(key);
            seenInPlace.insert(InPlaceKey(key, line));
            const auto text = textOfKey.constFind(key);
            if (text == textOfKey.cend())
                textOfKey.insert(key, line.text.simplified());
            else if (*text != line.text.simplified())
                keysWithNumbersChanging.insert(key);
        }
        for (const QString &key : seen)
            ++pagesWithKey[key];
        for (const QString &key : seenInPlace)
            ++pagesWithKeyInPlace[key];
    }
    const int pageCount = static_cast<int>(pages.size());
    const int repeated = std::max(2, static_cast<int>(std::ceil(pageCount * RepeatedShare)));
    // A header that names the chapter comes back only on the chapter's pages;
    // in one place on three of them it counts where it stands apart at the
    // page's edge.
    const int repeatedAtEdge = std::min(repeated, 3);
    // On three pages at least: in a shorter document a number that happens to
    // match the page would count.
    const std::optional<int> printedOffset = PrintedNumberOffset(pages, std::max(3, repeated));
    // The size of the body's type: the height most lines of the document have
    // (a page of small print alone would make its header look large).
    std::vector<LayoutLine> sample;
    for (const LayoutPage &page : pages)
        for (size_t i = 0; i < page.lines.size(); i += std::max<size_t>(1, page.lines.size() / 20))
            sample.push_back(page.lines[i]);
    const double bodyHeight = MedianHeight(sample);
    // How sure a margin line is furniture: a page number or a line the same on
    // many pages is; a line whose number changes with the page is unless its
    // type is larger than the body's (a heading "Kapitel 3" on page 3), and
    // unless the whole text would go with such lines; a line on a few pages
    // is where it stands apart at the edge, and not larger than the body.
    enum class Furniture { No, AtEdge, Numbered, Sure };
    auto judge = [&](const LayoutLine &line, const LayoutPage &page) {
        if (!InMargin(line, page.height))
            return Furniture::No;
        if (IsPageNumber(line.text))
            return Furniture::Sure;
        const QString key = RepeatKey(line.text);
        const bool changing = keysWithNumbersChanging.contains(key);
        const bool larger = line.Height() > 1.2 * bodyHeight;
        const int count = pagesWithKey.value(key);
        if (changing && larger)
            return Furniture::No;
        if (count >= repeated)
            return changing ? Furniture::Numbered : Furniture::Sure;
        if (larger)
            return Furniture::No; // a title, as large as it stands on one page and small in the headers after it
        const int number = EdgeNumberOf(line.text);
        // Not a footnote that happens to carry the page's number.
        if (printedOffset && number >= 0 && page.index - number == *printedOffset && !IsContentsEntry(line.text)
            && !EndsSentence(line.text))
            return Furniture::Numbered;
        if (pagesWithKeyInPlace.value(InPlaceKey(key, line)) >= repeatedAtEdge && !EndsSentence(line.text))
            return Furniture::AtEdge;
        return Furniture::No;
    };
    std::vector<std::vector<Furniture>> verdicts(pages.size());
    for (size_t p = 0; p < pages.size(); ++p)
        for (const LayoutLine &line : pages[p].lines)
            verdicts[p].push_back(judge(line, pages[p]));

    // Where the outermost lines of the pages stand, apart from the text and
    // not larger than it: the place of a header or footer that half the pages
    // at least share, and where lines known as furniture stand on some of
    // them. (The last lines of full pages share a place too, but they do not
    // stand apart; the titles atop the pages of a songbook do, but none of
    // them comes back.)
    struct Slot
    {
        int pages = 0, furniture = 0;
    };
    QHash<std::pair<long long, long long>, Slot> topSlots, bottomSlots;
    for (size_t p = 0; p < pages.size(); ++p) {
        const LayoutPage &page = pages[p];
        const LayoutLine *top = nullptr, *bottom = nullptr, *belowTop = nullptr, *aboveBottom = nullptr;
        size_t topIndex = 0, bottomIndex = 0;
        for (size_t i = 0; i < page.lines.size(); ++i) {
            const LayoutLine &line = page.lines[i];
            if (!top || line.top < top->top) {
                belowTop = top;
                top = &line;
                topIndex = i;
            } else if (!belowTop || line.top < belowTop->top) {
                belowTop = &line;
            }
            if (!bottom || line.bottom > bottom->bottom) {
                aboveBottom = bottom;
                bottom = &line;
                bottomIndex = i;
            } else if (!aboveBottom || line.bottom > aboveBottom->bottom) {
                aboveBottom = &line;
            }
        }
        auto apart = [&](const LayoutLine *line, const LayoutLine *inward, bool fromTop) {
            return line && inward && line->Height() <= 1.2 * bodyHeight
                && (fromTop ? inward->top - line->bottom : line->top - inward->bottom) >= line->Height();
        };
        if (apart(top, belowTop, true) && top->bottom <= page.height * MarginBand) {
            Slot &slot = topSlots[SlotOf(*top, true)];
            ++slot.pages;
            slot.furniture += verdicts[p][topIndex] != Furniture::No;
        }
        if (apart(bottom, aboveBottom, false) && bottom->top >= page.height * (1 - MarginBand)) {
            Slot &slot = bottomSlots[SlotOf(*bottom, false)];
            ++slot.pages;
            slot.furniture += verdicts[p][bottomIndex] != Furniture::No;
        }
    }
    const int slotPages = std::max(3, (pageCount + 1) / 2);
    auto furnitureSlot = [&](const LayoutLine &line, bool fromTop) {
        const Slot slot = (fromTop ? topSlots : bottomSlots).value(SlotOf(line, fromTop));
        return slot.pages >= slotPages && slot.furniture >= std::max(2, slot.pages / 10);
    };

    size_t keptLetters = 0, numberedLetters = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const LayoutPage &page = pages[p];
        std::vector<Furniture> &verdict = verdicts[p];
        // A line that only comes back on a few pages goes where it stands at
        // the top or bottom edge, apart from the text: nothing but furniture
        // beyond it, a gap of a line's height at least to the next line.
        std::vector<size_t> order(page.lines.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(
            order.begin(), order.end(), [&](size_t a, size_t b) { return page.lines[a].top < page.lines[b].top; });
        auto walk = [&](auto begin, auto end, bool fromTop) {
            for (auto it = begin; it != end; ++it) {
                const LayoutLine &line = page.lines[*it];
                // The outermost line stands where most pages have their
                // header or footer: it is one, unless it is larger than the
                // body (the heading of a page).
                if (it == begin && verdict[*it] == Furniture::No && InMargin(line, page.height)
                    && line.Height() <= 1.2 * bodyHeight && furnitureSlot(line, fromTop))
                    verdict[*it] = Furniture::AtEdge;
                if (verdict[*it] == Furniture::No)
                    break;
                if (verdict[*it] != Furniture::AtEdge)
                    continue;
                // The gap to the text: to the next row inward (not to a line
                // beside it) that is not furniture for sure (a footer line
                // over the page number).
                auto inward = std::next(it);
                auto beside = [&](size_t other) {
                    return page.lines[other].top < line.bottom && page.lines[other].bottom > line.top;
                };
                while (inward != end && (beside(*inward) || verdict[*inward] == Furniture::Sure))
                    ++inward;
                const double gap = inward == end ? page.height
                    : fromTop                    ? page.lines[*inward].top - line.bottom
                                                 : line.top - page.lines[*inward].bottom;
                if (gap >= line.Height())
                    verdict[*it] = Furniture::Sure;
                else
                    break;
            }
        };
        walk(order.begin(), order.end(), true);
        walk(order.rbegin(), order.rend(), false);
        for (size_t i = 0; i < page.lines.size(); ++i) {
            if (verdict[i] == Furniture::AtEdge)
                verdict[i] = Furniture::No;
            if (verdict[i] == Furniture::No)
                keptLetters += LettersOf(page.lines[i].text);
            else if (verdict[i] == Furniture::Numbered)
                numberedLetters += LettersOf(page.lines[i].text);
        }
    }
    // Where lines whose numbers change would take most of the text, they are
    // the text (a page each, numbered), not its furniture.
    const bool keepNumbered = numberedLetters > keptLetters;
    for (size_t p = 0; p < pages.size(); ++p) {
        size_t i = 0;
        std::erase_if(pages[p].lines, [&](const LayoutLine &) {
            const Furniture verdict = verdicts[p][i++];
            return verdict == Furniture::Sure || (verdict == Furniture::Numbered && !keepNumbered);
        });
    }
}

void AddPage(const LayoutPage &page, CParagraphBuilder &builder)
{
    AddLines({ &page }, builder);
}

void AddPages(const std::vector<LayoutPage> &pages, CParagraphBuilder &builder)
{
    std::vector<const LayoutPage *> all;
    for (const LayoutPage &page : pages)
        all.push_back(&page);
    AddLines(all, builder);
}
