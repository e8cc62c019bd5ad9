// The outline (table of contents) of a PDF as the headings of its extracted
// paragraphs: a conversion starts a chapter at each. The outline names no
// paragraph, so each entry of the first three levels is matched, in order, to
// the first later paragraph that begins with its title (blanks and letter case
// aside); an entry whose title no paragraph begins with is left out.
#pragma once

#include "Extraction.h"

namespace poppler {
class document;
} // namespace poppler

// Sets result.headings from the document's outline; leaves them when it has none.
void MarkOutlineHeadings(const poppler::document &document, ExtractResult &result);

// The matching alone: the titles of the outline with their levels (1 to 3), in order.
void MarkHeadingsByTitle(const std::vector<std::pair<QString, int>> &outline, ExtractResult &result);
