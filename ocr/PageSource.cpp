// Pages of scans and photos, decoded one at a time (see PageSource.h).
#include "PageSource.h"

#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace ocr {

namespace {

void IgnoreMessage(const std::string &, void *) { }

// Leptonica and poppler report damaged files on standard error; the caller
// says it in its own words.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        poppler::set_debug_error_function(IgnoreMessage, nullptr);
    });
}

std::string Megapixels(uint64_t pixels)
{
    return std::to_string((pixels + 500'000) / 1'000'000) + " megapixels";
}

// Points (1/72 inch) of a PDF page side at a resolution, in pixels.
uint64_t PixelsOf(double points, int dpi)
{
    return static_cast<uint64_t>(std::ceil(points * dpi / 72.0));
}

// The size of an image file's page from its header, without decoding it.
bool HeaderPixels(const std::string &path, ScanKind kind, int index, uint64_t &pixels)
{
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0, res = 0;
    bool read = false;
    if (kind == ScanKind::Tiff) {
        read = readHeaderTiff(path.c_str(), index, &w, &h, &bps, &spp, &res, &cmap, &format) == 0;
    } else {
        read = pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) == 0;
    }
    if (!read || w <= 0 || h <= 0)
        return false;
    pixels = uint64_t(w) * uint64_t(h);
    return true;
}

} // namespace

void PixDeleter::operator()(Pix *pix) const
{
    pixDestroy(&pix);
}

ScanKind ScanKindOf(std::string_view bytes)
{
    using namespace std::string_view_literals;
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv))
        return ScanKind::Png;
    if (bytes.starts_with("\xFF\xD8\xFF"sv))
        return ScanKind::Jpeg;
    if (bytes.starts_with("II*\0"sv) || bytes.starts_with("MM\0*"sv))
        return ScanKind::Tiff;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
        return ScanKind::Webp;
    if (bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos)
        return ScanKind::Pdf;
    return ScanKind::None;
}

const char *ScanKindName(ScanKind kind)
{
    switch (kind) {
    case ScanKind::Png:
        return "PNG";
    case ScanKind::Jpeg:
        return "JPEG";
    case ScanKind::Tiff:
        return "TIFF";
    case ScanKind::Webp:
        return "WebP";
    case ScanKind::Pdf:
        return "PDF";
    case ScanKind::None:
        break;
    }
    return "image";
}

struct CPageSource::Pdf
{
    std::unique_ptr<poppler::document> document;
};

CPageSource::CPageSource() = default;
CPageSource::~CPageSource() = default;

bool CPageSource::Open(
    const std::string &path, ScanKind kind, std::string &why, uint64_t maxPixels, bool checkEveryPage)
{
    QuietLibraries();
    m_kind = kind;
    m_path = path;
    m_maxPixels = maxPixels;
    m_pages = 0;
    auto fail = [&](SourceError error, std::string detail) {
        m_error = error;
        why = std::move(detail);
        m_pages = 0;
        return false;
    };
    auto tooLarge = [&](uint64_t pixels, int page) {
        return fail(SourceError::TooLarge,
            (m_pages > 1 || page > 0 ? "page " + std::to_string(page + 1) + " is " : std::string("it is "))
                + Megapixels(pixels) + " large; pictures of more than " + Megapixels(maxPixels)
                + " a page are not read (so a small file that unpacks into a huge picture cannot fill the memory)");
    };
    const std::string damaged = std::string("the ") + ScanKindName(kind) + " file is damaged or incomplete";

    switch (kind) {
    case ScanKind::None:
        return fail(SourceError::Unsupported, "not a picture");
    case ScanKind::Pdf: {
        m_pdf = std::make_unique<Pdf>();
        m_pdf->document.reset(poppler::document::load_from_file(path));
        if (!m_pdf->document || m_pdf->document->is_locked())
            return fail(SourceError::Damaged, "the PDF is damaged or needs a password");
        m_pages = m_pdf->document->pages();
        for (int i = 0; checkEveryPage && i < m_pages; ++i) {
            std::unique_ptr<poppler::page> page(m_pdf->document->create_page(i));
            if (!page)
                return fail(SourceError::Damaged, "page " + std::to_string(i + 1) + " of the PDF is damaged");
            // A page that does not fit at the render resolution is rendered at a
            // lower one (see Page), down to a third of it; beyond, it is refused.
            const poppler::rectf box = page->page_rect();
            const uint64_t pixels = PixelsOf(box.width(), PdfRenderDpi / 3) * PixelsOf(box.height(), PdfRenderDpi / 3);
            if (pixels > maxPixels)
                return tooLarge(pixels * 9, i);
        }
        break;
    }
    case ScanKind::Tiff: {
        FILE *file = std::fopen(path.c_str(), "rb"); // NOLINT: a host file the worker was handed, read by libtiff
        if (!file)
            return fail(SourceError::Damaged, damaged);
        l_int32 count = 0;
        const bool counted = tiffGetCount(file, &count) == 0;
        std::fclose(file);
        if (!counted || count < 1)
            return fail(SourceError::Damaged, damaged);
        m_pages = count;
        break;
    }
    default:
        m_pages = 1;
        break;
    }

    if (kind != ScanKind::Pdf && checkEveryPage) {
        for (int i = 0; i < m_pages; ++i) {
            uint64_t pixels = 0;
            if (!HeaderPixels(path, kind, i, pixels))
                return fail(SourceError::Damaged, damaged);
            if (pixels > maxPixels)
                return tooLarge(pixels, i);
        }
    }
    m_error = SourceError::None;
    return true;
}

bool CPageSource::PageHasText(int index) const
{
    if (m_kind != ScanKind::Pdf || !m_pdf || !m_pdf->document)
        return false;
    std::unique_ptr<poppler::page> page(m_pdf->document->create_page(index));
    if (!page)
        return false;
    const poppler::byte_array text = page->text().to_utf8();
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > ' ')
            return true;
    }
    return false;
}

std::vector<PageTextLine> CPageSource::TextLines(int index, double &pageHeight) const
{
    std::vector<PageTextLine> lines;
    pageHeight = 0;
    if (m_kind != ScanKind::Pdf || !m_pdf || !m_pdf->document)
        return lines;
    std::unique_ptr<poppler::page> page(m_pdf->document->create_page(index));
    if (!page)
        return lines;
    pageHeight = page->page_rect().height();
    // Poppler's words in its reading order; a word that does not stand on the
    // current line (its middle outside the line's height, or left of its end)
    // begins the next one.
    bool spaceAfter = false;
    for (const poppler::text_box &box : page->text_list()) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        const std::string word(utf8.begin(), utf8.end());
        const poppler::rectf r = box.bbox();
        const double middle = (r.top() + r.bottom()) / 2;
        PageTextLine *line = lines.empty() ? nullptr : &lines.back();
        if (!line || middle < line->top || middle > line->bottom || r.left() < line->right - 1) {
            lines.push_back({ word, r.left(), r.top(), r.right(), r.bottom() });
        } else {
            line->text += (spaceAfter ? " " : "") + word;
            line->left = std::min(line->left, r.left());
            line->top = std::min(line->top, r.top());
            line->right = std::max(line->right, r.right());
            line->bottom = std::max(line->bottom, r.bottom());
        }
        spaceAfter = box.has_space_after();
    }
    return lines;
}

DecodedPage CPageSource::Page(int index)
{
    DecodedPage decoded;
    auto fail = [&](SourceError error, std::string detail) {
        decoded.error = error;
        decoded.detail = std::move(detail);
        decoded.pix.reset();
        return std::move(decoded);
    };
    const std::string damaged = "page " + std::to_string(index + 1) + " cannot be decoded (the file is damaged)";
    if (index < 0 || index >= m_pages)
        return fail(SourceError::Damaged, damaged);

    if (m_kind == ScanKind::Pdf) {
        std::unique_ptr<poppler::page> page(m_pdf->document->create_page(index));
        if (!page)
            return fail(SourceError::Damaged, damaged);
        const poppler::rectf box = page->page_rect();
        int dpi = PdfRenderDpi;
        while (dpi > PdfRenderDpi / 3 && PixelsOf(box.width(), dpi) * PixelsOf(box.height(), dpi) > m_maxPixels)
            dpi -= 25;
        // Opened without every page checked, a page too large even at the lowest
        // resolution is found here, before it is rendered.
        if (PixelsOf(box.width(), dpi) * PixelsOf(box.height(), dpi) > m_maxPixels)
            return fail(SourceError::TooLarge, "page " + std::to_string(index + 1) + " is too large");
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_gray8);
        const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
        if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
            return fail(SourceError::Damaged, damaged);
        PixPtr pix(pixCreate(image.width(), image.height(), 8));
        if (!pix)
            return fail(SourceError::TooLarge, "page " + std::to_string(index + 1) + " does not fit the memory");
        const char *rows = image.const_data();
        l_uint32 *data = pixGetData(pix.get());
        const l_int32 wpl = pixGetWpl(pix.get());
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const unsigned char *>(rows + size_t(y) * image.bytes_per_row());
            l_uint32 *line = data + size_t(y) * wpl;
            for (int x = 0; x < image.width(); ++x)
                SET_DATA_BYTE(line, x, row[x]);
        }
        decoded.pix = std::move(pix);
        decoded.dpi = dpi;
        return decoded;
    }

    // The page's header is read again before it is decoded: the source may
    // have been opened without every page checked (a recognition worker).
    uint64_t headerPixels = 0;
    if (!HeaderPixels(m_path, m_kind, index, headerPixels))
        return fail(SourceError::Damaged, damaged);
    if (headerPixels > m_maxPixels)
        return fail(SourceError::TooLarge, "page " + std::to_string(index + 1) + " is too large");
    Pix *pix = m_kind == ScanKind::Tiff ? pixReadTiff(m_path.c_str(), index) : pixRead(m_path.c_str());
    if (!pix)
        return fail(SourceError::Damaged, damaged);
    decoded.pix.reset(pix);
    // A file may lie in its header; what was decoded counts.
    const uint64_t pixels = uint64_t(pixGetWidth(pix)) * uint64_t(pixGetHeight(pix));
    if (pixels > m_maxPixels)
        return fail(SourceError::TooLarge, "page " + std::to_string(index + 1) + " is too large");
    l_int32 xres = 0, yres = 0;
    pixGetResolution(pix, &xres, &yres);
    // Resolutions below 70 dpi are what files without one say (72, 1).
    if (xres >= 70 && xres <= 2400)
        decoded.dpi = xres;
    return decoded;
}

} // namespace ocr
