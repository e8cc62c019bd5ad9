// Language identification over libexttextcat's fingerprints of the five
// languages: one fingerprint of the text, compared with each language's.
#include "LanguageId.h"

#include <QChar>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>

extern "C" {
#include <fingerprint.h>
#include <textcat_properties.h>
}

Q_LOGGING_CATEGORY(lcLanguageId, "narrel.langid", QtWarningMsg)

namespace langid {

namespace {

// Where Debian's libexttextcat-data keeps the fingerprints, and their names.
constexpr char kFingerprintFolder[] = "/usr/share/libexttextcat/";
constexpr const char *kFingerprintFiles[kLanguageCount] = { "de.lm", "en.lm", "fr.lm", "es.lm", "it.lm" };
constexpr std::string_view kCodes[kLanguageCount] = { "de", "en", "fr", "es", "it" };
// As the library's own classifier uses them.
constexpr int kMaxNgrams = 400;
constexpr int32_t kMaxOutOfPlace = 400;
constexpr int kSampleChunks = 8;

struct FingerprintDeleter
{
    void operator()(void *handle) const
    {
        if (handle)
            fp_Done(handle);
    }
};
using Fingerprint = std::unique_ptr<void, FingerprintDeleter>;

Fingerprint NewFingerprint(const char *name)
{
    Fingerprint fingerprint(fp_Init(name));
    if (fingerprint)
        fp_SetProperty(fingerprint.get(), TCPROP_UTF8AWARE, TC_TRUE);
    return fingerprint;
}

// The five fingerprints, read once; read-only afterwards, so comparisons of
// several threads share them.
struct Languages
{
    Fingerprint fingerprints[kLanguageCount];
    Fingerprint empty; // no n-gram: the distance of a text to it is the largest possible
    bool ready = false;
};

const Languages &LoadedLanguages()
{
    static Languages languages;
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kLanguageCount; ++i) {
            languages.fingerprints[i] = NewFingerprint(kFingerprintFiles[i]);
            const std::string path = std::string(kFingerprintFolder) + kFingerprintFiles[i];
            if (!languages.fingerprints[i] || fp_Read(languages.fingerprints[i].get(), path.c_str(), kMaxNgrams) == 0) {
                qCWarning(lcLanguageId) << "cannot read the language fingerprint" << path.c_str()
                                        << "; languages are not identified";
                return;
            }
        }
        languages.empty = NewFingerprint("none");
        languages.ready = static_cast<bool>(languages.empty);
    });
    return languages;
}

size_t CountLetters(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
}

// Moves `at` back to the start of a UTF-8 sequence.
size_t SequenceStart(std::string_view text, size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Up to kSampleBytes of the text, taken in even chunks over its whole length,
// so a long document is judged by all of it and in the same time as a short one.
std::string Sample(std::string_view utf8)
{
    if (utf8.size() <= kSampleBytes)
        return std::string(utf8);
    std::string sample;
    sample.reserve(kSampleBytes + kSampleChunks);
    const size_t chunk = kSampleBytes / kSampleChunks;
    for (int i = 0; i < kSampleChunks; ++i) {
        const size_t begin = SequenceStart(utf8, utf8.size() / kSampleChunks * i);
        const size_t end = SequenceStart(utf8, std::min(utf8.size(), begin + chunk));
        sample.append(utf8.substr(begin, end - begin));
        sample.push_back(' ');
    }
    return sample;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto append = [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        append(c);
    }
    return out;
}

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c));
        }
    }
    return out;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\u00A0';
}

// The words of a text for its fingerprint: only tokens of letters (with
// apostrophes and inner hyphens), so paths, commands, numbers and addresses,
// which belong to no language, do not pull it towards one; in lower case when
// the text is mostly in capitals (the fingerprints are of ordinary text).
std::string Words(std::string_view utf8, size_t &letters)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString words;
    words.reserve(text.size());
    size_t upper = 0;
    letters = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        const qsizetype begin = at;
        while (at < text.size() && !text[at].isSpace())
            ++at;
        QStringView token = QStringView(text).mid(begin, at - begin);
        // Punctuation around a word is no part of it.
        while (!token.isEmpty() && !token.front().isLetter())
            token = token.mid(1);
        while (!token.isEmpty() && !token.back().isLetter())
            token.chop(1);
        if (token.isEmpty())
            continue;
        bool word = true;
        for (const QChar c : token) {
            if (!c.isLetter() && c != u'\'' && c != u'\u2019' && c != u'-') {
                word = false;
                break;
            }
        }
        if (!word)
            continue;
        for (const QChar c : token) {
            if (c.isLetter()) {
                ++letters;
                upper += c.isUpper() ? 1 : 0;
            }
        }
        if (!words.isEmpty())
            words.append(u' ');
        words.append(token);
    }
    if (upper * 2 > letters)
        words = words.toLower();
    return words.toStdString();
}

// The most common short words of each language that the others do not
// share (as words; "que", "la", "de" or "un" stand in several).
const std::unordered_set<std::string> &FunctionWords(size_t language)
{
    static const std::unordered_set<std::string> kWords[kLanguageCount] = {
        { "der", "die", "das", "und", "ist", "nicht", "eine", "mit", "von", "zu", "den", "dem", "des", "sich", "auf",
            "für", "im", "auch", "werden", "wird", "oder", "wenn", "kann", "sie", "als", "bei", "nach", "ein", "einen",
            "wir", "ich", "sind", "aus" },
        { "the", "and", "of", "to", "is", "that", "it", "for", "are", "with", "as", "be", "this", "by", "on", "not",
            "or", "which", "you", "from", "have", "can", "your", "will", "was", "any", "such" },
        { "les", "et", "des", "est", "une", "du", "pour", "dans", "qui", "pas", "sur", "au", "avec", "sont", "par",
            "ce", "ou", "ne", "aux", "peut", "être", "cette", "vous", "nous", "elle", "mais" },
        { "el", "los", "las", "y", "por", "para", "lo", "como", "su", "más", "puede", "son", "sus", "está", "al",
            "también", "muy", "entre", "sobre", "este", "esta", "estos", "pero", "hay" },
        { "di", "che", "è", "della", "dei", "delle", "non", "sono", "nel", "gli", "può", "questo", "anche", "alla",
            "degli", "nella", "essere", "ad", "ed", "per", "questa", "dal", "alle", "sul", "gli" },
    };
    return kWords[language];
}

std::vector<int> CountFunctionWords(const std::string &words)
{
    std::vector<int> counts(kLanguageCount, 0);
    const QStringList tokens = QString::fromStdString(words).toLower().split(u' ', Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const std::string word = token.toStdString();
        for (size_t i = 0; i < kLanguageCount; ++i)
            counts[i] += FunctionWords(i).count(word) ? 1 : 0;
    }
    return counts;
}

} // namespace

bool FingerprintsAvailable()
{
    return LoadedLanguages().ready;
}

std::string_view LanguageCode(uint32_t language)
{
    for (size_t i = 0; i < kLanguageCount; ++i) {
        if (kLanguages[i] == language)
            return kCodes[i];
    }
    return {};
}

LanguageScores ScoreLanguagesUtf8(std::string_view utf8)
{
    LanguageScores scores;
    const std::string sample = Sample(utf8);
    size_t wordLetters = 0;
    const std::string words = Words(sample, wordLetters);
    scores.letters = CountLetters(sample);
    const Languages &languages = LoadedLanguages();
    if (scores.letters < kMinLetters || !languages.ready)
        return scores;
    Fingerprint text = NewFingerprint("text");
    if (!text || fp_Create(text.get(), words.data(), static_cast<uint4>(words.size()), kMaxNgrams) == 0)
        return scores;
    scores.distances.reserve(kLanguageCount + 1);
    for (const Fingerprint &language : languages.fingerprints)
        scores.distances.push_back(fp_Compare(language.get(), text.get(), INT32_MAX));
    // The distance to a fingerprint without n-grams is the largest possible.
    scores.distances.push_back(fp_Compare(languages.empty.get(), text.get(), INT32_MAX));
    scores.functionWords = CountFunctionWords(words);
    return scores;
}

std::optional<uint32_t> DecideLanguage(const LanguageScores &scores, const DecisionRule &rule)
{
    if (scores.letters < kMinLetters || scores.distances.size() != kLanguageCount + 1)
        return std::nullopt;
    const int32_t largest = std::max<int32_t>(scores.distances.back(), kMaxOutOfPlace);
    size_t best = 0;
    for (size_t i = 1; i < kLanguageCount; ++i) {
        if (scores.distances[i] < scores.distances[best])
            best = i;
    }
    int32_t runnerUp = INT32_MAX;
    for (size_t i = 0; i < kLanguageCount; ++i) {
        if (i != best)
            runnerUp = std::min(runnerUp, scores.distances[i]);
    }
    const double winner = scores.distances[best];
    if (winner > kMaxDistanceShare * largest)
        return std::nullopt;
    if (runnerUp < winner * (1.0 + rule.margin))
        return std::nullopt;
    // The n-grams and the common words must agree: a paragraph without a
    // common word of its winner, or whose common words are mostly another
    // language's, is a list of names, a quotation or a mix, and no clear case.
    if (scores.functionWords.size() != kLanguageCount || scores.functionWords[best] < 1)
        return std::nullopt;
    for (size_t i = 0; i < kLanguageCount; ++i) {
        if (i != best && scores.functionWords[i] >= rule.minFunctionWords
            && scores.functionWords[i] > scores.functionWords[best])
            return std::nullopt;
    }
    return kLanguages[best];
}

std::optional<uint32_t> IdentifyLanguageUtf8(std::string_view utf8)
{
    return DecideLanguage(ScoreLanguagesUtf8(utf8));
}

std::optional<uint32_t> IdentifyLanguage(std::u16string_view text)
{
    // Only the sample is converted: a long text costs no more than a short one.
    if (text.size() > kSampleBytes) {
        std::u16string sample;
        const size_t chunk = kSampleBytes / kSampleChunks;
        for (int i = 0; i < kSampleChunks; ++i) {
            size_t begin = text.size() / kSampleChunks * i;
            if (begin > 0 && text[begin] >= 0xDC00 && text[begin] < 0xE000)
                ++begin;
            size_t end = std::min(text.size(), begin + chunk);
            if (end < text.size() && text[end] >= 0xDC00 && text[end] < 0xE000)
                ++end;
            sample.append(text.substr(begin, end - begin));
            sample.push_back(u' ');
        }
        return IdentifyLanguageUtf8(ToUtf8(sample));
    }
    return IdentifyLanguageUtf8(ToUtf8(text));
}

std::optional<uint32_t> IdentifyLanguage(std::wstring_view text)
{
    return IdentifyLanguage(ToUtf16(text.substr(0, std::min(text.size(), kSampleBytes * 64))));
}

namespace {

// The common words of each language as wide text, for the quick look below.
const std::unordered_set<std::u16string> &WideFunctionWords(size_t language)
{
    static const auto kWords = [] {
        std::vector<std::unordered_set<std::u16string>> words(kLanguageCount);
        for (size_t i = 0; i < kLanguageCount; ++i) {
            for (const std::string &word : FunctionWords(i))
                words[i].insert(QString::fromStdString(word).toStdU16String());
        }
        return words;
    }();
    return kWords[language];
}

// A paragraph that is plainly in the document's language: enough letters, at
// least three of that language's common words, and no other language with half
// as many. It keeps the document's language without its n-grams compared (the
// costly part), so a long document in one language is gone through quickly;
// any other paragraph is identified in full.
bool PlainlyIn(std::u16string_view text, size_t language)
{
    int counts[kLanguageCount] = {};
    size_t letters = 0;
    std::u16string word;
    const auto count = [&] {
        if (word.empty())
            return;
        for (size_t i = 0; i < kLanguageCount; ++i)
            counts[i] += WideFunctionWords(i).count(word) ? 1 : 0;
        word.clear();
    };
    for (const char16_t c : text) {
        if (QChar::isLetter(c)) {
            ++letters;
            word.push_back(static_cast<char16_t>(QChar::toLower(c)));
        } else {
            count();
        }
    }
    count();
    if (letters < kMinLetters || counts[language] < 3)
        return false;
    for (size_t i = 0; i < kLanguageCount; ++i) {
        if (i != language && counts[i] * 2 >= counts[language])
            return false;
    }
    return true;
}

std::vector<ParagraphLanguage> SplitParagraphs(std::u16string_view text, std::optional<size_t> documentLanguage)
{
    std::vector<ParagraphLanguage> paragraphs;
    size_t begin = 0;
    size_t at = 0;
    const auto close = [&](size_t end) {
        if (end > begin) {
            ParagraphLanguage paragraph;
            paragraph.begin = begin;
            paragraph.length = end - begin;
            const std::u16string_view piece = text.substr(begin, end - begin);
            if (documentLanguage && PlainlyIn(piece, *documentLanguage))
                paragraph.language = kLanguages[*documentLanguage];
            else
                paragraph.language = IdentifyLanguage(piece);
            paragraphs.push_back(paragraph);
        }
        begin = end;
    };
    while (at < text.size()) {
        const char16_t c = text[at];
        if (c == u'\f') {
            close(at + 1);
            at = begin;
            continue;
        }
        if (c != u'\n') {
            ++at;
            continue;
        }
        // A line end: the paragraph ends when the next line is empty; the empty
        // lines stay with the paragraph before them.
        size_t next = at + 1;
        size_t scan = next;
        while (scan < text.size() && IsBlank(text[scan]))
            ++scan;
        if (scan < text.size() && text[scan] == u'\n') {
            while (scan < text.size() && (text[scan] == u'\n' || IsBlank(text[scan]))) {
                if (text[scan] == u'\n')
                    next = scan + 1;
                ++scan;
            }
            close(next);
            at = next;
            continue;
        }
        at = next;
    }
    close(text.size());
    return paragraphs;
}

} // namespace

std::vector<ParagraphLanguage> IdentifyParagraphs(std::u16string_view text)
{
    return SplitParagraphs(text, std::nullopt);
}

std::vector<ParagraphLanguage> IdentifyParagraphs(std::u16string_view text, uint32_t documentLanguage)
{
    for (size_t i = 0; i < kLanguageCount; ++i) {
        if (kLanguages[i] == documentLanguage)
            return SplitParagraphs(text, i);
    }
    return SplitParagraphs(text, std::nullopt);
}

std::vector<ParagraphLanguage> IdentifyParagraphs(std::wstring_view text)
{
    // Positions are those of the wide text: count its characters, not UTF-16 units.
    std::vector<ParagraphLanguage> paragraphs;
    const std::u16string wide = ToUtf16(text);
    std::vector<ParagraphLanguage> pieces = IdentifyParagraphs(std::u16string_view(wide));
    size_t unit = 0;
    size_t character = 0;
    for (ParagraphLanguage piece : pieces) {
        while (unit < piece.begin) {
            unit += (wide[unit] >= 0xD800 && wide[unit] < 0xDC00 && unit + 1 < wide.size()) ? 2 : 1;
            ++character;
        }
        const size_t first = character;
        const size_t end = piece.begin + piece.length;
        while (unit < end) {
            unit += (wide[unit] >= 0xD800 && wide[unit] < 0xDC00 && unit + 1 < wide.size()) ? 2 : 1;
            ++character;
        }
        piece.begin = first;
        piece.length = character - first;
        paragraphs.push_back(piece);
    }
    return paragraphs;
}

} // namespace langid
