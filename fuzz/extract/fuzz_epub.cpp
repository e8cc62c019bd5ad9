// EPUB: the input is the archive when it starts like a zip, and an XHTML content document otherwise.
#include "DocumentXml.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Small limits, so a bomb among the inputs costs little time.
    ExtractLimits limits;
    limits.maxPartBytes = size_t(4) << 20;
    limits.maxTotalBytes = size_t(16) << 20;
    CheckResult(LooksLikeZip(data, size) ? ExtractEpub(bytes, limits) : XhtmlText(bytes));
    return 0;
}
