// The language of documents as the suite uses it: the switch of language
// detection, the language a document is read in, and a document's runs of
// paragraphs in one language (a German letter quoting an English paragraph).
//
// The switch is the registry value DetectLanguage (REG_DWORD) of the product
// key: 1 on, 0 off. Without the value, $NARREL_DETECT_LANGUAGE ("0" or "1")
// is the default, and without that, detection is on. Off, every document is
// read in the language of its job, as chosen by the user, and nothing here is
// called.
//
// Texts are 8-bit texts in the ANSI code page, as documents are prepared.
// Any thread; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace doclang {

inline constexpr char16_t DetectLanguageName[] = u"DetectLanguage";

bool DetectionOn();
// Stores the switch; false when the registry cannot be written.
bool SaveDetection(bool on);

// Typed text (the text input page's blocks and sentences, spoken by the
// service's clipboard reader) is spoken in the language found in it only when
// the user switched this on: a person typing chooses their language on
// purpose. The registry value DetectTypedLanguage (REG_DWORD), 0 when missing.
inline constexpr char16_t DetectTypedLanguageName[] = u"DetectTypedLanguage";
bool TypedDetectionOn();
bool SaveTypedDetection(bool on);

// The language number (1..5, as in a job record) of a document's text;
// nullopt when unknown.
std::optional<uint32_t> IdentifyDocument(std::string_view ansiText);

// The language word (ValUsedLang's layout, as a job record holds it) of a
// language number 1..5; 0 for any other.
uint32_t LanguageWordOf(uint32_t languageNumber);

// A run of paragraphs in one language: [begin, begin + length) in bytes.
struct LanguageRun
{
    size_t begin = 0;
    size_t length = 0;
    uint32_t languageNumber = 0;
};
// The text cut into runs of consecutive paragraphs of one language, in order
// and covering the whole text. A paragraph too short to tell goes with the run
// before it; those at the start with the document's language. One run when
// the whole text is in one language.
std::vector<LanguageRun> SplitByLanguage(std::string_view ansiText, uint32_t documentLanguageNumber);

} // namespace doclang
