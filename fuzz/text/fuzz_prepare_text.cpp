// Prepares the input as a document; the first byte chooses the extension.
// The text lives in a buffer of exactly its size plus the terminator, so any
// write past it is caught, and the result must be a clean, terminated text.
#include "TextPreparation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char16_t *const Extensions[] = { u"TXT", u"HTM", u"HTML" };
    const char16_t *extension = Extensions[data[0] % 3];
    const size_t length = size - 1;
    auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), data + 1, length);
    text[length] = 0;
    const size_t before = std::strlen(text.get());

    if (!PrepareText(extension, text.get()))
        std::abort();
    const size_t after = std::strlen(text.get());
    if (after > before)
        std::abort();
    // Nothing of the removed set survives.
    if (std::strpbrk(text.get(), RemovedCharacters) != nullptr)
        std::abort();
    return 0;
}
