// The user's pronunciation dictionary for a channel's speech: the file of the
// voice's language in the document folder of the voice folder's data root,
// "<data root>NarrelData\Aussprache_<language>.txt" (Pronunciation.h). Read at
// each synthesis, parsed again only when it changed; its refused lines are
// written to the user's log once each. A missing file is an empty dictionary.
#pragma once

#include "Pronunciation.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The dictionary's device path (8-bit) for a voice folder ("\Narrel\GER_W\")
// and a synthesiser voice name ("de"): the folder's parent holds NarrelData.
std::string PronunciationPath(std::string_view voiceFolder, std::string_view voiceName);

// Never null: without a readable file, a dictionary without entries.
std::shared_ptr<const CPronunciation> LoadPronunciation(const std::string &path);

// An 8-bit text as the synthesiser takes it: the dictionary applied, its
// phonemes as [[...]], any "[[" of the text itself broken up; and where each
// of its bytes stands in the text given, for the progress told to the caller.
struct PreparedText
{
    std::string text;
    std::vector<PronunciationSpan> spans; // in bytes
    size_t Original(size_t offset) const
    {
        return static_cast<size_t>(OriginalPosition(spans, static_cast<qsizetype>(offset)));
    }
};
PreparedText PrepareText(const CPronunciation &dictionary, std::string_view ansi, CPronunciationBudget &budget);

} // namespace engine
