// Sentences of the handed-over texts; see SentenceCollector.h.
#include "SentenceCollector.h"

namespace phrases {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trimmed(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

} // namespace

std::vector<std::string> CSentenceCollector::Add(std::string_view text)
{
    m_pending += text;
    std::vector<std::string> sentences;
    size_t start = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending[i];
        const bool lineEnd = c == '\n' || c == '\r';
        const bool sentenceEnd
            = (c == '.' || c == '!' || c == '?') && (i + 1 == m_pending.size() || IsBlank(m_pending[i + 1]));
        if (!lineEnd && !sentenceEnd)
            continue;
        std::string sentence = Trimmed(std::string_view(m_pending).substr(start, i + 1 - start));
        if (!sentence.empty())
            sentences.push_back(std::move(sentence));
        start = i + 1;
    }
    m_pending.erase(0, start);
    return sentences;
}

std::optional<std::string> CSentenceCollector::Flush()
{
    std::string rest = Trimmed(m_pending);
    m_pending.clear();
    if (rest.empty())
        return std::nullopt;
    return rest;
}

} // namespace phrases
