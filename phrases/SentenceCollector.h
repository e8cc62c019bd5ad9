// Gathers the texts handed over from the text input page into sentences for
// the phrase store's list of the last spoken sentences: a sentence ends at
// ".", "!" or "?" followed by a blank, a line break or the end of what was
// handed over, and at a line break. Word by word hand-overs thus become one
// sentence; a hand-over of a sentence or a block gives its sentences at once.
// Texts are UTF-8. Widget-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phrases {

class CSentenceCollector
{
public:
    // Adds a handed-over text; returns the sentences it completed (trimmed, not empty).
    std::vector<std::string> Add(std::string_view text);
    // The unfinished rest (trimmed), or nothing when there is none; the collector is then empty.
    std::optional<std::string> Flush();

private:
    std::string m_pending;
};

} // namespace phrases
