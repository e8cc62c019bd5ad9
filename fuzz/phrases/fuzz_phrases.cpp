// Reads the input as a phrase file: a file that is taken must come back the
// same from its own writing, and every edit and expansion on what was read
// must keep it a file that is taken.
#include "Abbreviations.h"
#include "PhraseStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::optional<CPhraseStore> store = CPhraseStore::Parse(bytes);
    if (!store)
        return 0;
    const std::string written = store->Serialize();
    const std::optional<CPhraseStore> again = CPhraseStore::Parse(written);
    if (!again || again->Serialize() != written)
        std::abort();

    // The first line's text as a phrase, a category and an abbreviation's text.
    const std::string text(bytes.substr(0, bytes.find('\n')));
    store->AddCategory(text, 0);
    store->AddPhrase(0, text, 1);
    store->SetAbbreviation(text.substr(0, 8), text);
    store->AddToHistory(text);
    store->MovePhrase(0, 0, 1);
    if (!CPhraseStore::Parse(store->Serialize()))
        std::abort();

    const std::u16string typed = platform::FromUtf8(text) + u" ";
    if (const std::optional<phrases::Expansion> e = phrases::FindExpansion(typed, typed.size(), 0, *store))
        if (e->start + e->length >= typed.size())
            std::abort();
    return 0;
}
