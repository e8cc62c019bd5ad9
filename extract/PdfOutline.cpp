// The PDF outline as headings; see PdfOutline.h.
#include "PdfOutline.h"

#include "CodePageFit.h"

#include <poppler-document.h>
#include <poppler-toc.h>

#include <memory>

namespace {

constexpr int kDeepestLevel = 3;

void Collect(const poppler::toc_item &item, int level, std::vector<std::pair<QString, int>> &outline)
{
    if (level > kDeepestLevel)
        return;
    const poppler::byte_array utf8 = item.title().to_utf8();
    const QString title = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (!title.trimmed().isEmpty())
        outline.emplace_back(title, level);
    for (const poppler::toc_item *child : item.children())
        if (child)
            Collect(*child, level + 1, outline);
}

} // namespace

void MarkHeadingsByTitle(const std::vector<std::pair<QString, int>> &outline, ExtractResult &result)
{
    std::vector<std::pair<qsizetype, int>> headings;
    qsizetype next = 0;
    for (const auto &[title, level] : outline) {
        const QString wanted = FoldForCodePage(title).simplified();
        for (qsizetype i = next; i < result.paragraphs.size(); ++i) {
            if (result.paragraphs[i].startsWith(wanted, Qt::CaseInsensitive)) {
                headings.emplace_back(i, level);
                next = i + 1;
                break;
            }
        }
    }
    if (!headings.empty())
        result.headings = std::move(headings);
}

void MarkOutlineHeadings(const poppler::document &document, ExtractResult &result)
{
    const std::unique_ptr<poppler::toc> toc(document.create_toc());
    if (!toc || !toc->root())
        return;
    std::vector<std::pair<QString, int>> outline;
    for (const poppler::toc_item *item : toc->root()->children())
        if (item)
            Collect(*item, 1, outline);
    MarkHeadingsByTitle(outline, result);
}
