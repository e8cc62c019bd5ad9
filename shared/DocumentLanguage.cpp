// The document language switch and runs (see DocumentLanguage.h).
#include "DocumentLanguage.h"

#include "LanguageId.h"
#include "SettingsStore.h"

#include "CodePage.h"
#include "Registry.h"

#include <cstdlib>
#include <cstring>

namespace doclang {

namespace {

uint32_t NumberOf(uint32_t languageWord)
{
    return settings::usedLang::languageNumber.Get(languageWord);
}

} // namespace

bool DetectionOn()
{
    uint32_t value = 0;
    if (platform::RegQueryDword(settings::ProductKey, DetectLanguageName, value))
        return value != 0;
    if (const char *fallback = std::getenv("NARREL_DETECT_LANGUAGE"))
        return std::strcmp(fallback, "0") != 0;
    return true;
}

namespace {

bool SaveSwitch(platform::WStringView name, bool on)
{
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(settings::ProductKey, &key) != 0)
        return false;
    const uint32_t value = on ? 1 : 0;
    const long rc = platform::RegSetValueEx(
        key, name, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), sizeof value);
    platform::RegCloseKey(key);
    return rc == 0;
}

} // namespace

bool SaveDetection(bool on)
{
    return SaveSwitch(DetectLanguageName, on);
}

bool TypedDetectionOn()
{
    uint32_t value = 0;
    return platform::RegQueryDword(settings::ProductKey, DetectTypedLanguageName, value) && value != 0;
}

bool SaveTypedDetection(bool on)
{
    return SaveSwitch(DetectTypedLanguageName, on);
}

std::optional<uint32_t> IdentifyDocument(std::string_view ansiText)
{
    const std::optional<uint32_t> word = langid::IdentifyLanguage(platform::AnsiToUnicode(ansiText));
    if (!word)
        return std::nullopt;
    return NumberOf(*word);
}

uint32_t LanguageWordOf(uint32_t languageNumber)
{
    for (const uint32_t word : langid::kLanguages) {
        if (NumberOf(word) == languageNumber)
            return word;
    }
    return 0;
}

std::vector<LanguageRun> SplitByLanguage(std::string_view ansiText, uint32_t documentLanguageNumber)
{
    // Code page text has one byte per character: the wide text's positions are its byte offsets.
    const platform::WString wide = platform::AnsiToUnicode(ansiText);
    std::vector<LanguageRun> runs;
    if (wide.size() != ansiText.size()) {
        runs.push_back({ 0, ansiText.size(), documentLanguageNumber });
        return runs;
    }
    for (const langid::ParagraphLanguage &paragraph :
        langid::IdentifyParagraphs(platform::WStringView(wide), LanguageWordOf(documentLanguageNumber))) {
        const uint32_t number = paragraph.language ? NumberOf(*paragraph.language)
            : runs.empty()                         ? documentLanguageNumber
                                                   : runs.back().languageNumber;
        if (!runs.empty() && runs.back().languageNumber == number)
            runs.back().length += paragraph.length;
        else
            runs.push_back({ paragraph.begin, paragraph.length, number });
    }
    if (runs.empty())
        runs.push_back({ 0, ansiText.size(), documentLanguageNumber });
    return runs;
}

} // namespace doclang
