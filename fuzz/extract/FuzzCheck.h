// What every extraction result must hold, whatever the input: a failure has a
// reason and no text, a success has paragraphs that are neither empty nor
// carry a line break, and their text file starts with the byte-order mark.
#pragma once

#include "Extraction.h"

#include <cstdlib>

inline void CheckResult(const ExtractResult &result)
{
    if (result.error != ExtractError::None) {
        if (result.detail.empty() || !result.paragraphs.isEmpty())
            std::abort();
        return;
    }
    if (result.paragraphs.isEmpty())
        std::abort();
    for (const QString &paragraph : result.paragraphs) {
        if (paragraph.isEmpty() || paragraph.contains(u'\n') || paragraph.contains(u'\r'))
            std::abort();
    }
    if (!TextFileOf(result.paragraphs).starts_with("\xEF\xBB\xBF"))
        std::abort();
}

inline bool LooksLikeZip(const uint8_t *data, size_t size)
{
    return size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}
