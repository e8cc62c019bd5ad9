// The pages of a scan or a photo as pictures for recognition: PNG, JPEG, WebP
// (one page), TIFF (every page of the file) and the pages of a PDF (rendered).
//
// Every input is untrusted. The size of each page is read from the file's
// header (or the PDF's page box) and checked against a pixel limit before any
// page is decoded, so a small file that unpacks into gigabytes (a
// decompression bomb) is refused without being decoded. A failure is a result,
// never an exception. One source per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Pix;

namespace ocr {

enum class ScanKind { None, Png, Jpeg, Tiff, Webp, Pdf };

// The kind of an image from its first bytes (the extension is not trusted);
// Pdf for a PDF header. None for anything else.
ScanKind ScanKindOf(std::string_view bytes);
const char *ScanKindName(ScanKind kind);

// Pixels a page may have, and the resolution PDF pages are rendered at.
inline constexpr uint64_t MaxPagePixels = 100'000'000;
inline constexpr int PdfRenderDpi = 300;
// Resolution assumed for an image that states none (a photo).
inline constexpr int AssumedImageDpi = 300;

struct PixDeleter
{
    void operator()(Pix *pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

enum class SourceError { None, Damaged, TooLarge, Unsupported };

// A line of a PDF page's own text: its words in UTF-8 and its box in points
// from the page's top left corner.
struct PageTextLine
{
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct DecodedPage
{
    SourceError error = SourceError::None;
    std::string detail; // why, for a message
    PixPtr pix;
    int dpi = AssumedImageDpi;
};

class CPageSource
{
public:
    CPageSource();
    ~CPageSource();
    CPageSource(const CPageSource &) = delete;
    CPageSource &operator=(const CPageSource &) = delete;

    // Opens the document at `path` (a host path the caller checked to be a
    // regular file, or /proc/self/fd/N of one) as `kind`: counts its pages and
    // checks every page's size against `maxPixels`. False with `why` set
    // (TooLarge, Damaged) otherwise; the error is in Error(). With
    // `checkEveryPage` false the pages are only counted (a recognition worker
    // handed a document its caller checked; Page checks what it decodes), so
    // the first page need not wait for the headers of all the others.
    bool Open(const std::string &path, ScanKind kind, std::string &why, uint64_t maxPixels = MaxPagePixels,
        bool checkEveryPage = true);
    SourceError Error() const { return m_error; }
    int PageCount() const { return m_pages; }
    // The page (from 0) decoded; only pages of an opened source.
    DecodedPage Page(int index);
    // For a PDF: whether the page holds text of its own (then it is read as
    // text, not recognised), and that text as lines, with the page's height in points.
    bool PageHasText(int index) const;
    std::vector<PageTextLine> TextLines(int index, double &pageHeight) const;

private:
    struct Pdf;
    ScanKind m_kind = ScanKind::None;
    std::string m_path;
    int m_pages = 0;
    uint64_t m_maxPixels = MaxPagePixels;
    SourceError m_error = SourceError::None;
    std::unique_ptr<Pdf> m_pdf;
};

} // namespace ocr
