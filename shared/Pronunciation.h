// The user's pronunciation dictionary of one speech language: what is written
// and what is said instead, either a text or the synthesiser's phonemes.
//
// The file "<data root>NarrelData\Aussprache_<language>.txt" (de, en, fr, es,
// it, ...) holds one entry a line; blank lines and lines starting with '#' are
// comments; a line end may be LF or CR LF. A file that is not valid UTF-8 is
// read in the ANSI code page. A line is
//     [case:] [part: | regex:] WRITTEN = SAID
// WRITTEN is a word or words, matched whole and without regard to case; "case:"
// matches letter case exactly, "part:" also inside a word, "regex:" takes
// WRITTEN as a regular expression (Perl syntax). A blank in WRITTEN matches any
// run of blanks and line ends. WRITTEN ends at the first "=" (a regular
// expression writes "=" as \x3d). SAID is a text (of a regular expression it may
// name groups as \1 .. \9) or phonemes of the synthesiser in [[...]].
//
// Application is one pass from left to right: at each place the longest entry
// that matches there wins (of equal lengths the one earlier in the file), and
// what an entry put in is never matched again, so an entry that says its own
// word, or entries that name each other, apply once.
//
// Regular expressions are bounded: each match attempt stops after
// kRegexMatchLimit steps of the matcher (a PCRE2 match limit); they are matched
// paragraph by paragraph (a match does not span an empty line, nor a line end
// after kRegexChunk characters), and all regular expressions of one
// CPronunciationBudget together get kRegexTimeBudget; once that is spent they
// are left out for the rest of the text and the budget says so. Pure functions and const methods: callable from any
// thread.
#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <bitset>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kRegexMatchLimit = 100000;
inline constexpr std::chrono::milliseconds kRegexTimeBudget { 2000 };
inline constexpr qsizetype kRegexChunk = 4096;

struct PronunciationEntry
{
    enum class Match { Word, Part, Regex };
    Match match = Match::Word;
    bool matchCase = false;
    QString written;
    QString said; // the text, or the phonemes without their brackets
    bool phonemes = false;
};

// One line of the file that is not an entry and not a comment.
struct PronunciationProblem
{
    int line = 0; // 1-based
    QString text; // the line
    std::string what; // English, for the log and the page
};

// A line of the file as read: an entry, a comment or blank line, or a refused line.
struct PronunciationLine
{
    QString text;
    std::optional<PronunciationEntry> entry;
    std::string problem; // refused: why (empty otherwise)
};

// The file name in the data root's document folder for a language code ("de").
QString PronunciationFileName(QStringView language);
// The language code of a synthesiser voice name: "de", "en-us" -> "en".
QString PronunciationLanguage(std::string_view voiceName);

// Parses one line; the entry, or nothing with `problem` set (also for a comment: empty problem).
std::optional<PronunciationEntry> ParsePronunciationLine(QStringView line, std::string &problem);
// The line that stands for an entry ("case: Dr. = Doktor").
QString FormatPronunciationLine(const PronunciationEntry &entry);

// The file's text as lines: UTF-8 (a byte-order mark is dropped), else the ANSI code page.
std::vector<PronunciationLine> ReadPronunciationLines(std::string_view bytes);
// The file's bytes (UTF-8, LF) for lines; a file without a comment head gets one first.
std::string WritePronunciationLines(const std::vector<PronunciationLine> &lines, QStringView language);

// Time spent on regular expressions during one synthesis.
class CPronunciationBudget
{
public:
    explicit CPronunciationBudget(std::chrono::nanoseconds budget = kRegexTimeBudget)
        : m_left(budget)
    { }
    bool Spent() const { return m_left <= std::chrono::nanoseconds::zero(); }
    void Take(std::chrono::nanoseconds used) { m_left -= used; }

private:
    std::chrono::nanoseconds m_left;
};

// A stretch of the text that the application changed: in the text given
// [inBegin, inBegin + inLength) became [outBegin, outBegin + outLength) of the
// text made. The text between two spans is the same in both.
struct PronunciationSpan
{
    qsizetype inBegin = 0;
    qsizetype inLength = 0;
    qsizetype outBegin = 0;
    qsizetype outLength = 0;
};

// Where a place of the text made lies in the text given: inside a span, the
// span's beginning. spans: in order, as ApplyText makes them.
qsizetype OriginalPosition(const std::vector<PronunciationSpan> &spans, qsizetype outPosition);
// The other way: where a place of the text given lies in the text made.
qsizetype MadePosition(const std::vector<PronunciationSpan> &spans, qsizetype inPosition);

class CPronunciation
{
public:
    CPronunciation() = default;
    explicit CPronunciation(std::vector<PronunciationEntry> entries);
    // The entries of a file's bytes; its refused lines go to `problems`.
    static CPronunciation FromFile(std::string_view bytes, std::vector<PronunciationProblem> *problems = nullptr);

    bool Empty() const { return m_entries.empty(); }
    const std::vector<PronunciationEntry> &Entries() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }

    // The UTF-8 text as the synthesiser takes it: the entries applied, phonemes
    // as [[...]], and any "[[" of the text itself broken up ("[ [") so that the
    // text never reaches the synthesiser's phoneme input.
    std::string Apply(std::string_view utf8, CPronunciationBudget &budget) const;
    std::string Apply(std::string_view utf8) const;
    // spans: where the text made differs from the text given, in order.
    QString ApplyText(
        const QString &text, CPronunciationBudget &budget, std::vector<PronunciationSpan> *spans = nullptr) const;

private:
    struct Literal
    {
        size_t entry;
        QString written;
    };
    struct Found
    {
        qsizetype begin;
        qsizetype length;
        size_t entry;
        qsizetype match; // of a regular expression: its index in the matches, else -1
    };
    std::optional<qsizetype> MatchLiteral(const QString &text, qsizetype at, size_t entry) const;
    void Consider(Found &best, qsizetype at, size_t entry, const QString &text) const;
    QString Said(const Found &found, const std::vector<QRegularExpressionMatch> &matches) const;

    std::vector<PronunciationEntry> m_entries;
    std::vector<QRegularExpression> m_regex; // per entry; valid only for Regex entries
    std::vector<size_t> m_regexEntries;
    // Literal entries by the case-folded first word of what is written, and
    // those that begin with another character or match inside words by that
    // character folded.
    QHash<QString, std::vector<size_t>> m_byWord;
    QHash<char16_t, std::vector<size_t>> m_byChar;
    std::bitset<0x10000> m_firstChars; // the keys of m_byChar
};

// The parsed dictionary of a file's bytes, kept per key (the file's path) and
// parsed again only when the bytes change; `problems` gets the refused lines
// when they were parsed now (nothing when the cached one was taken).
// Thread-safe.
std::shared_ptr<const CPronunciation> CachedPronunciation(
    const std::string &key, std::string_view bytes, std::vector<PronunciationProblem> &problems);
