// Parses the input up to its first NUL byte as a dictionary file and applies it
// to the rest: the text's own "[[" never reaches the synthesiser when no entry
// says phonemes, and every place of the text made leads back into the text given.
#include "Pronunciation.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const size_t split = bytes.find('\0');
    const std::string_view file = bytes.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

    std::vector<PronunciationProblem> problems;
    const CPronunciation dictionary = CPronunciation::FromFile(file, &problems);
    bool phonemes = false;
    for (const PronunciationLine &line : ReadPronunciationLines(file))
        phonemes = phonemes || (line.entry && line.entry->phonemes);

    const QString given = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    CPronunciationBudget budget;
    std::vector<PronunciationSpan> spans;
    const QString made = dictionary.ApplyText(given, budget, &spans);
    if (!phonemes && made.contains(QStringLiteral("[[")))
        std::abort();
    qsizetype last = 0;
    for (qsizetype i = 0; i <= made.size(); i += 7) {
        const qsizetype at = OriginalPosition(spans, i);
        if (at < last || at > given.size())
            std::abort();
        last = at;
    }
    return 0;
}
