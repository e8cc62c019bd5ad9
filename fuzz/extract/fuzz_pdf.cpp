// PDF: the input is the file.
#include "FuzzCheck.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckResult(ExtractPdf(std::string_view(reinterpret_cast<const char *>(data), size)));
    return 0;
}
