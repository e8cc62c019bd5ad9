// bench_extract_manuals: ExtractPdf on real PDF manuals against poppler's
// `pdftotext -layout` of the same files, word by word. For each manual:
//   - running lines: the first and last line of each page of pdftotext's text
//     that is a page number, or whose text (its numbers aside) stands first or
//     last on three pages at least and ends no sentence, or that begins or ends
//     with the page's printed number where most pages have such a line (a
//     header with the chapter's title and the page's number), title pages (of
//     fewer than eight lines) aside; how many of these are left in the
//     extracted text beyond what the body around them holds of the same text
//     (goal 0)
//   - body words: the words of pdftotext's text without those lines, against
//     the words of the extracted paragraphs (their runs of letters and of
//     digits, case folded, a word hyphenated at a line end joined, so the
//     spacing of a formula does not count); lost are the body words
//     the extraction lacks, wherever they stand (goal under 0.5 %); added are
//     words the extraction has beyond pdftotext's
//   - the word-level diff (diff(1) over one word a line) of the stretches that
//     hold lost words, the first of them per manual
// Prints "figure NAME VALUE" lines for the benchmark script after the report.
//
// Usage: bench_extract_manuals [--hunks N] [PDF or PDF.gz ...]
//        bench_extract_manuals --paragraphs PDF   (the extracted paragraphs)
// Without files, every *.pdf and *.pdf.gz under /usr/share/doc.
#include "BenchSupport.h"
#include "CodePageFit.h"
#include "Extraction.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// A running line stands first or last on this many pages at least.
constexpr int RepeatPages = 3;
// A page of fewer lines is a title page.
constexpr qsizetype TitlePageLines = 8;

struct Word
{
    QString text; // as printed
    QString key; // a run of letters or of digits, case folded
    size_t source = 0; // which printed word: one word may give several keys
};

// The keys a printed word is compared by: its runs of letters and of digits,
// case folded, other characters left out ("N-1" and "N -1" of a formula both
// give "n", "1"; "DIS-CLAIMED" gives "disclaimed").
QStringList KeysOf(const QString &word)
{
    QStringList keys;
    QString key;
    int kind = 0; // 1 letters, 2 digits
    for (const QChar c : word) {
        const int k = c.isDigit() ? 2 : c.isLetter() ? 1 : 0;
        if (k == 0)
            continue; // "DIS-CLAIMED" is "disclaimed"
        if (k != kind && !key.isEmpty()) {
            keys.append(key);
            key.clear();
        }
        kind = k;
        key += c.toCaseFolded();
    }
    if (!key.isEmpty())
        keys.append(key);
    return keys;
}

void AddWord(std::vector<Word> &words, const QString &word)
{
    const size_t source = words.empty() ? 0 : words.back().source + 1;
    for (const QString &key : KeysOf(word))
        words.push_back({ word, key, source });
}

QString LineKey(const QString &line)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return QString(line).replace(digits, QStringLiteral("#")).toCaseFolded().simplified();
}

bool IsPageNumberLine(const QString &line)
{
    static const QRegularExpression number(
        QStringLiteral("^(?:\\d{1,4}|[ivxlcdm]{1,7})$"), QRegularExpression::CaseInsensitiveOption);
    return number.match(line).hasMatch();
}

// The number a line begins or ends with, beside other text; or -1.
int EdgeNumberOf(const QString &line)
{
    static const QRegularExpression edge(QStringLiteral("^(\\d{1,4})\\s+\\S|\\S\\s+(\\d{1,4})$"));
    const QRegularExpressionMatch m = edge.match(line);
    if (!m.hasMatch())
        return -1;
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
}

// A line of a table of contents: a title, leader dots, a page number.
bool IsLeaderLine(const QString &line)
{
    static const QRegularExpression leader(QStringLiteral("(?:\\.\\s?){4,}\\s*\\d{1,4}$"));
    return leader.match(line).hasMatch();
}

bool EndsSentence(const QString &line)
{
    return !line.isEmpty() && QStringLiteral(".!?;,").contains(line.back());
}

struct Reference
{
    int pages = 0;
    std::vector<Word> body;
    QString bodyText; // the body's lines joined by blanks
    QStringList runningLines; // distinct texts without their page numbers
};

// pdftotext's text of a manual split into its running lines and its body.
Reference ReferenceOf(const QString &layout)
{
    Reference ref;
    QList<QStringList> pages;
    for (const QString &page : layout.split(u'\f')) {
        QStringList lines;
        for (const QString &line : page.split(u'\n'))
            if (const QString s = FoldForCodePage(line).simplified(); !s.isEmpty())
                lines.append(s);
        pages.append(lines);
    }
    while (!pages.isEmpty() && pages.back().isEmpty())
        pages.removeLast();
    ref.pages = static_cast<int>(pages.size());
    // Numbers at an edge of a first or last line that keep one difference to
    // the page's place in the file are printed page numbers.
    QHash<QString, int> pagesWithKey;
    QHash<int, int> pagesWithOffset;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QStringList &lines = pages[i];
        if (lines.isEmpty())
            continue;
        QSet<QString> keys { LineKey(lines.front()), LineKey(lines.back()) };
        for (const QString &key : keys)
            ++pagesWithKey[key];
        QSet<int> offsets;
        for (const QString &line : { lines.front(), lines.back() })
            if (const int n = EdgeNumberOf(line); n >= 0)
                offsets.insert(static_cast<int>(i) - n);
        for (const int offset : offsets)
            ++pagesWithOffset[offset];
    }
    int offset = 0, offsetPages = 0;
    for (auto it = pagesWithOffset.cbegin(); it != pagesWithOffset.cend(); ++it)
        if (it.value() > offsetPages) {
            offset = it.key();
            offsetPages = it.value();
        }
    const bool numberedHeaders = offsetPages * 2 > ref.pages;
    // A page of a few lines (a title page) has no text for a running line to
    // stand apart from: its lines are its text.
    auto running = [&](const QString &line, qsizetype page) {
        if (pages[page].size() < TitlePageLines)
            return IsPageNumberLine(line);
        return IsPageNumberLine(line) || (pagesWithKey.value(LineKey(line)) >= RepeatPages && !EndsSentence(line))
            || (numberedHeaders && EdgeNumberOf(line) >= 0 && page - EdgeNumberOf(line) == offset
                && !IsLeaderLine(line));
    };
    QStringList bodyLines;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QStringList lines = pages[i];
        for (int edge = 0; edge < 2 && !lines.isEmpty(); ++edge) {
            const QString &line = edge == 0 ? lines.front() : lines.back();
            if (!running(line, i))
                continue;
            // Searched for without the page's number, which may stand apart.
            static const QRegularExpression edgeNumber(QStringLiteral("^\\d{1,4}\\s+|\\s+\\d{1,4}$"));
            const QString text = QString(line).remove(edgeNumber);
            if (!IsPageNumberLine(line) && !ref.runningLines.contains(text))
                ref.runningLines.append(text);
            edge == 0 ? lines.removeFirst() : lines.removeLast();
        }
        bodyLines += lines;
    }
    ref.bodyText = bodyLines.join(u' ');
    // Words, with a word hyphenated at a line end joined to its rest.
    QString carried;
    for (const QString &line : bodyLines) {
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (!carried.isEmpty() && !words.isEmpty()) {
            words.front().prepend(carried);
            carried.clear();
        }
        if (!words.isEmpty() && words.back().size() >= 2 && words.back().endsWith(u'-')
            && words.back()[words.back().size() - 2].isLetter())
            carried = words.takeLast();
        for (const QString &w : words)
            AddWord(ref.body, w);
    }
    AddWord(ref.body, carried);
    return ref;
}

std::vector<Word> WordsOf(const QStringList &paragraphs)
{
    std::vector<Word> words;
    for (const QString &p : paragraphs)
        for (const QString &w : p.split(u' ', Qt::SkipEmptyParts))
            AddWord(words, w);
    return words;
}

// Occurrences of `needle` in `text` as whole words.
int CountOf(const QString &text, const QString &needle)
{
    const QRegularExpression pattern(
        QStringLiteral("(?<![\\w])") + QRegularExpression::escape(needle) + QStringLiteral("(?![\\w])"));
    int count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

int RunTo(const std::vector<std::string> &args, const fs::path &out)
{
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const pid_t pid = Spawn(args, fd);
    ::close(fd);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Hunk
{
    size_t theirs = 0, theirsCount = 0, ours = 0, oursCount = 0;
};

// The hunks of diff(1) between the two word lists (normal format).
std::vector<Hunk> Diff(const std::vector<Word> &theirs, const std::vector<Word> &ours, const fs::path &folder)
{
    auto write = [](const fs::path &file, const std::vector<Word> &words) {
        std::string text;
        for (const Word &w : words)
            text += w.key.toStdString() + '\n';
        WriteFile(file, text);
    };
    write(folder / "theirs.words", theirs);
    write(folder / "ours.words", ours);
    RunTo({ "diff", (folder / "theirs.words").string(), (folder / "ours.words").string() }, folder / "words.diff");
    std::vector<Hunk> hunks;
    static const QRegularExpression head(QStringLiteral("^(\\d+)(?:,(\\d+))?([acd])(\\d+)(?:,(\\d+))?$"));
    for (const QString &line : QString::fromStdString(ReadFile(folder / "words.diff")).split(u'\n')) {
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch())
            continue;
        const size_t a1 = m.captured(1).toULong(), a2 = m.captured(2).isEmpty() ? a1 : m.captured(2).toULong();
        const size_t b1 = m.captured(4).toULong(), b2 = m.captured(5).isEmpty() ? b1 : m.captured(5).toULong();
        const QChar op = m.captured(3).front();
        Hunk h;
        // diff numbers the line before an insertion or after a deletion on the other side.
        h.theirs = op == u'a' ? a1 : a1 - 1;
        h.theirsCount = op == u'a' ? 0 : a2 - a1 + 1;
        h.ours = op == u'd' ? b1 : b1 - 1;
        h.oursCount = op == u'd' ? 0 : b2 - b1 + 1;
        hunks.push_back(h);
    }
    return hunks;
}

QString Join(const std::vector<Word> &words, size_t from, size_t count)
{
    QStringList out;
    for (size_t i = from; i < from + count && i < words.size(); ++i)
        if (i == from || words[i].source != words[i - 1].source)
            out.append(words[i].text);
    return out.join(u' ');
}

QString Shorten(QString text, qsizetype max = 160)
{
    if (text.size() > max)
        text = text.left(max / 2 - 2) + QStringLiteral(" … ") + text.right(max / 2 - 2);
    return text;
}

struct Figures
{
    size_t bodyWords = 0, lost = 0, added = 0;
    int runningLines = 0, runningLeft = 0;
};

Figures Measure(const fs::path &pdf, const fs::path &folder, int hunksShown)
{
    Figures f;
    const std::string name = pdf.filename().string();
    const fs::path layout = folder / "layout.txt";
    if (RunTo({ "pdftotext", "-layout", pdf.string(), "-" }, layout) != 0) {
        std::printf("%s: pdftotext failed; left out\n", name.c_str());
        return f;
    }
    const ExtractResult result = ExtractPdf(ReadFile(pdf));
    const Reference ref = ReferenceOf(QString::fromUtf8(ReadFile(layout)));
    if (result.error != ExtractError::None)
        std::printf("%s: extraction failed: %s\n", name.c_str(), result.detail.c_str());
    const std::vector<Word> ours = WordsOf(result.paragraphs);

    // Running lines left in: occurrences beyond those of the body.
    const QString oursText = result.paragraphs.join(u' ');
    QStringList left;
    for (const QString &line : ref.runningLines) {
        const int extra = CountOf(oursText, line) - CountOf(ref.bodyText, line);
        if (extra > 0) {
            f.runningLeft += extra;
            left.append(QStringLiteral("%1x \"%2\"").arg(extra).arg(line));
        }
    }
    f.runningLines = static_cast<int>(ref.runningLines.size());

    // Lost words: body words deleted by the diff that it does not insert
    // elsewhere (a moved block is no loss).
    const std::vector<Hunk> hunks = Diff(ref.body, ours, folder);
    QHash<QString, int> balance;
    for (const Hunk &h : hunks) {
        for (size_t i = 0; i < h.theirsCount; ++i)
            ++balance[ref.body[h.theirs + i].key];
        for (size_t i = 0; i < h.oursCount; ++i)
            --balance[ours[h.ours + i].key];
    }
    for (auto it = balance.cbegin(); it != balance.cend(); ++it)
        (it.value() > 0 ? f.lost : f.added) += static_cast<size_t>(std::abs(it.value()));
    f.bodyWords = ref.body.size();

    std::printf("%s: %d pages, %zu body words; lost %zu (%.2f %%), added %zu; running lines %d, left in %d\n",
        name.c_str(), ref.pages, f.bodyWords, f.lost, f.bodyWords ? 100.0 * f.lost / f.bodyWords : 0.0, f.added,
        f.runningLines, f.runningLeft);
    for (const QString &l : left)
        std::printf("  left in: %s\n", l.toUtf8().constData());
    // The stretches holding words that are lost for good, with a word of
    // pdftotext's text on either side: a deleted word counts as moved where
    // three words around it stand together among the inserted ones.
    QSet<QString> insertedRuns;
    auto run = [](const std::vector<Word> &words, size_t at) {
        return words[at].key + u' ' + words[at + 1].key + u' ' + words[at + 2].key;
    };
    for (const Hunk &h : hunks)
        for (size_t i = 0; i + 2 < h.oursCount; ++i)
            insertedRuns.insert(run(ours, h.ours + i));
    int shown = 0;
    QHash<QString, int> remaining = balance;
    for (const Hunk &h : hunks) {
        bool lostHere = false;
        for (size_t i = 0; i < h.theirsCount; ++i) {
            bool moved = false;
            for (size_t start = i >= 2 ? i - 2 : 0; start <= i && start + 2 < h.theirsCount; ++start)
                moved = moved || insertedRuns.contains(run(ref.body, h.theirs + start));
            if (int &n = remaining[ref.body[h.theirs + i].key]; n > 0 && !moved) {
                --n;
                lostHere = true;
            }
        }
        if (!lostHere)
            continue;
        if (shown++ == hunksShown)
            break;
        const size_t before = h.theirs > 3 ? h.theirs - 3 : 0;
        std::printf("  at word %zu: %s [-%s-] {+%s+} %s\n", h.theirs + 1,
            Shorten(Join(ref.body, before, h.theirs - before), 60).toUtf8().constData(),
            Shorten(Join(ref.body, h.theirs, h.theirsCount)).toUtf8().constData(),
            Shorten(Join(ours, h.ours, h.oursCount)).toUtf8().constData(),
            Shorten(Join(ref.body, h.theirs + h.theirsCount, 3), 60).toUtf8().constData());
    }
    return f;
}

std::vector<fs::path> SystemManuals()
{
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it
         = fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string n = it->path().filename().string();
        if (it->is_regular_file(error) && (n.ends_with(".pdf") || n.ends_with(".pdf.gz")))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The PDF itself, or a .pdf.gz unpacked into the folder.
fs::path Unpacked(const fs::path &file, const fs::path &folder)
{
    if (file.extension() != ".gz")
        return file;
    const fs::path pdf = folder / (file.parent_path().filename().string() + "-" + file.stem().string());
    return RunTo({ "gzip", "-dc", file.string() }, pdf) == 0 ? pdf : fs::path();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const fs::path folder = fs::temp_directory_path() / ("narrel-manuals-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    if (args.size() == 2 && args[0] == QStringLiteral("--paragraphs")) {
        const ExtractResult result = ExtractPdf(ReadFile(Unpacked(args[1].toStdString(), folder)));
        fs::remove_all(folder);
        if (result.error != ExtractError::None) {
            std::fprintf(stderr, "%s\n", result.detail.c_str());
            return 1;
        }
        for (const QString &p : result.paragraphs)
            std::printf("%s\n\n", p.toUtf8().constData());
        return 0;
    }
    int hunks = 8;
    std::vector<fs::path> files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--hunks") && i + 1 < args.size())
            hunks = args[++i].toInt();
        else
            files.push_back(args[i].toStdString());
    }
    if (files.empty())
        files = SystemManuals();
    Figures total;
    int measured = 0;
    for (const fs::path &file : files) {
        const fs::path pdf = Unpacked(file, folder);
        if (pdf.empty()) {
            std::printf("%s: cannot be unpacked; left out\n", file.c_str());
            continue;
        }
        const Figures f = Measure(pdf, folder, hunks);
        total.bodyWords += f.bodyWords;
        total.lost += f.lost;
        total.added += f.added;
        total.runningLines += f.runningLines;
        total.runningLeft += f.runningLeft;
        measured += f.bodyWords > 0;
    }
    fs::remove_all(folder);
    std::printf("figure manuals %d\n", measured);
    std::printf("figure manuals_body_words %zu\n", total.bodyWords);
    std::printf("figure manuals_lost_words %zu\n", total.lost);
    std::printf("figure manuals_lost_pct %.2f\n", total.bodyWords ? 100.0 * total.lost / total.bodyWords : 0.0);
    std::printf("figure manuals_added_words %zu\n", total.added);
    std::printf("figure manuals_running_lines %d\n", total.runningLines);
    std::printf("figure manuals_running_left %d\n", total.runningLeft);
    return 0;
}
