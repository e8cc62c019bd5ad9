// PDF through poppler's C++ interface: the words of each page, grouped into
// lines by their boxes in poppler's order (a line parted where a wide gap may
// be a gutter); the reading order, the page furniture and the paragraphs come
// from the rules of PageLayout.h.
#include "Extraction.h"
#include "PageLayout.h"
#include "PdfOutline.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A gap between words wider than this share of the line's height parts a line
// into fragments.
constexpr double WideGap = 1.0;

void IgnorePopplerMessage(const std::string &, void *) { }

// Poppler reports damaged files on standard error unless told otherwise; the
// caller reports them in its own words.
void QuietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(IgnorePopplerMessage, nullptr); });
}

QString FromUstring(const poppler::ustring &text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::vector<LayoutLine> LinesOf(const poppler::page &page)
{
    std::vector<LayoutLine> lines;
    bool spaceAfter = false;
    double lastRight = 0;
    for (const poppler::text_box &box : page.text_list()) {
        const poppler::rectf r = box.bbox();
        const double top = r.y(), bottom = r.y() + r.height(), left = r.x(), right = r.x() + r.width();
        const QString word = FromUstring(box.text());
        bool newLine = lines.empty();
        if (!newLine) {
            const LayoutLine &line = lines.back();
            const double overlap = std::min(bottom, line.bottom) - std::max(top, line.top);
            const double smaller = std::max(0.1, std::min(bottom - top, line.Height()));
            // A wide gap starts a fragment of its own: it may be the gutter
            // between two columns (OrderColumns joins a row again).
            newLine = overlap < 0.5 * smaller || left < lastRight - smaller || left - lastRight > WideGap * smaller;
        }
        if (newLine) {
            lines.push_back(LayoutLine { word, top, bottom, left, right });
        } else {
            LayoutLine &line = lines.back();
            if (spaceAfter || left - lastRight > 0.15 * line.Height())
                line.text += u' ';
            line.text += word;
            line.top = std::min(line.top, top);
            line.bottom = std::max(line.bottom, bottom);
            line.right = std::max(line.right, right);
        }
        spaceAfter = box.has_space_after();
        lastRight = right;
    }
    for (LayoutLine &line : lines)
        line.text = line.text.trimmed();
    std::erase_if(lines, [](const LayoutLine &line) { return line.text.isEmpty(); });
    return lines;
}

} // namespace

ExtractResult ExtractPdf(std::string_view bytes)
{
    QuietPoppler();
    ExtractResult result;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        result.error = ExtractError::TooLarge;
        result.detail = "the PDF file is too large";
        return result;
    }
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) {
        result.error = ExtractError::Damaged;
        result.detail = "the file is no readable PDF (damaged or incomplete)";
        return result;
    }
    if (document->is_locked()) {
        result.error = ExtractError::Encrypted;
        result.detail = "the PDF is encrypted and needs a password";
        return result;
    }
    const int count = document->pages();
    std::vector<LayoutPage> pages;
    pages.reserve(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        pages.push_back(LayoutPage { LinesOf(*page), page->page_rect().height(), i });
        OrderColumns(pages.back());
    }
    DropPageFurniture(pages);
    CParagraphBuilder builder;
    AddPages(pages, builder);
    result.paragraphs = builder.Take();
    MarkOutlineHeadings(*document, result);
    const poppler::byte_array title = document->info_key("Title").to_utf8();
    result.title = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).simplified();
    const bool anyLetter = std::any_of(result.paragraphs.cbegin(), result.paragraphs.cend(), [](const QString &p) {
        return std::any_of(p.cbegin(), p.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    });
    if (!anyLetter) {
        result.paragraphs.clear();
        result.error = ExtractError::NoText;
        result.detail = "the PDF holds no text (a scanned document holds only pictures of its pages)";
    }
    return result;
}
