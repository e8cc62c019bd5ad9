// Reads the input as the service reads a document: the first byte chooses the
// extension, the rest is the file's bytes, converted to the ANSI code page and
// then prepared. The text lives in a buffer of exactly its size plus the
// terminator, so any write past it is caught, and the result must be a clean,
// terminated text.
#include "DocumentEncoding.h"
#include "TextPreparation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char16_t *const Extensions[] = { u"TXT", u"HTM", u"HTML" };
    const char16_t *extension = Extensions[data[0] % 3];
    const bool html = data[0] % 3 != 0;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    std::string document = bytes;
    ConvertDocumentToAnsi(extension, document);
    // An ANSI document is never touched; the conversion agrees with DocumentToAnsi.
    if (DetectDocumentCharset(bytes, html) == DocumentCharset::Ansi && document != bytes)
        std::abort();
    if (document != DocumentToAnsi(bytes, html))
        std::abort();

    const size_t length = document.size();
    auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), document.data(), length);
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
