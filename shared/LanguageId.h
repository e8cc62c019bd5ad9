// Language identification of a text among the suite's five document languages
// (German, English, French, Spanish, Italian), over libexttextcat's n-gram
// fingerprints. A text counts as unknown when it holds fewer than
// langid::kMinLetters letters, when its n-grams match none of the five well,
// or when no language wins clearly (langid::kDecisionRule).
//
// The answer is a language word in the layout of ValUsedLang (language number
// and list position, as the speech page stores it): langid::kGerman ..
// langid::kItalian. The fingerprints are read once per process, on the first
// call, from the system's libexttextcat data; without them every text is
// unknown and the reason goes to the debug log.
//
// Every function may be called from any thread at the same time; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace langid {

// Language words (ValUsedLang) of the five languages.
inline constexpr uint32_t kGerman = 1;
inline constexpr uint32_t kEnglish = 66;
inline constexpr uint32_t kFrench = 131;
inline constexpr uint32_t kSpanish = 196;
inline constexpr uint32_t kItalian = 261;
inline constexpr uint32_t kLanguages[] = { kGerman, kEnglish, kFrench, kSpanish, kItalian };
inline constexpr size_t kLanguageCount = std::size(kLanguages);

// Fewer letters than this: unknown.
inline constexpr size_t kMinLetters = 100;
// A winner whose distance is above this share of the largest possible one
// matches none of the languages (binary data, another script, a word list).
inline constexpr double kMaxDistanceShare = 0.85;

// When a winner is clear: the text holds at least one of the winner's common
// words, no other language has more of its common words in the text than the
// winner (counted from minFunctionWords on), and the runner-up's n-gram
// distance is at least (1 + margin) times the winner's. Tuned on a tuning
// share of real paragraphs kept apart from the measured ones (bench/langid).
struct DecisionRule
{
    double margin;
    int minFunctionWords;
};
inline constexpr DecisionRule kDecisionRule = { 0.0, 3 };
// Longer texts are identified on an even sample of this many bytes of UTF-8.
inline constexpr size_t kSampleBytes = 4096;

// The language of a text; nullopt when unknown.
std::optional<uint32_t> IdentifyLanguage(std::u16string_view text);
std::optional<uint32_t> IdentifyLanguage(std::wstring_view text);
// The same for UTF-8 bytes (invalid sequences count as no letter).
std::optional<uint32_t> IdentifyLanguageUtf8(std::string_view utf8);

// Scores of one text: the n-gram distance to each language (index as in
// kLanguages; smaller is closer) and the letters counted. Empty distances when
// the text was too short or the fingerprints are missing.
struct LanguageScores
{
    size_t letters = 0;
    std::vector<int32_t> distances; // five languages, then the largest possible distance
    std::vector<int> functionWords; // common words of each language found
};
LanguageScores ScoreLanguagesUtf8(std::string_view utf8);
// The rule applied to scores (the rule given: tuning).
std::optional<uint32_t> DecideLanguage(const LanguageScores &scores, const DecisionRule &rule = kDecisionRule);

// One paragraph of a text: [begin, begin + length) in the units of the text
// given, and its language (nullopt: unknown, too short to tell).
struct ParagraphLanguage
{
    size_t begin = 0;
    size_t length = 0;
    std::optional<uint32_t> language;
};
// Splits at empty lines (a line of only blanks counts as empty) and at form
// feeds; every character of the text belongs to exactly one paragraph, in
// order, so the pieces put together give the text again.
std::vector<ParagraphLanguage> IdentifyParagraphs(std::u16string_view text);
std::vector<ParagraphLanguage> IdentifyParagraphs(std::wstring_view text);
// The same for a text whose language is known to be mostly documentLanguage
// (a language word): a paragraph whose common words are plainly that
// language's is given it without the full comparison, which makes a long
// document in one language quick to go through. Any other word: as above.
std::vector<ParagraphLanguage> IdentifyParagraphs(std::u16string_view text, uint32_t documentLanguage);

// True when the fingerprints of all five languages could be read.
bool FingerprintsAvailable();

// Two-letter code ("de", "en", "fr", "es", "it") of a language word; empty for
// any other word.
std::string_view LanguageCode(uint32_t language);

} // namespace langid
