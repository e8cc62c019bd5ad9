// A picture of a scan (PNG, JPEG, TIFF, WebP or PDF, known by its first
// bytes, as narrel-open knows it) opened as a recognition worker opens it
// (pages counted, not checked) and its first pages decoded, under a small
// pixel limit: whatever the bytes, a page decoded is within the limit, a
// refusal says why and holds no picture. Then opened as narrel-open opens it
// (every page checked): a source it accepts decodes within the limit too.
#include "PageSource.h"

#include "FdIo.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Small, so that a picture that would fill the memory is refused quickly.
constexpr uint64_t Limit = 4'000'000;
constexpr int PagesDecoded = 3;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void DecodeFirstPages(ocr::CPageSource &source)
{
    for (int i = 0; i < source.PageCount() && i < PagesDecoded; ++i) {
        const ocr::DecodedPage page = source.Page(i);
        if (page.error != ocr::SourceError::None) {
            Require(!page.pix && !page.detail.empty());
            continue;
        }
        Require(page.pix != nullptr);
        Require(uint64_t(pixGetWidth(page.pix.get())) * uint64_t(pixGetHeight(page.pix.get())) <= Limit);
        Require(page.dpi > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const ocr::ScanKind kind = ocr::ScanKindOf(bytes);
    if (kind == ocr::ScanKind::None)
        return 0;
    const int fd = ::memfd_create("fuzz-picture", MFD_CLOEXEC);
    if (fd < 0 || !platform::WriteFull(fd, bytes.data(), bytes.size())) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (const bool checkEveryPage : { false, true }) {
        ocr::CPageSource source;
        std::string why;
        if (!source.Open(path, kind, why, Limit, checkEveryPage)) {
            Require(!why.empty() && source.Error() != ocr::SourceError::None && source.PageCount() == 0);
            continue;
        }
        Require(source.PageCount() >= 1);
        DecodeFirstPages(source);
    }
    ::close(fd);
    return 0;
}
