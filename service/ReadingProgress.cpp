// Progress of a reading (see ReadingProgress.h).
#include "ReadingProgress.h"

#include <algorithm>
#include <cmath>

namespace {

// Characters a voice speaks per second at speed 100, until the reading itself tells.
constexpr double NormalRate = 14.0;
// Time a reading must have run before its own pace is trusted.
constexpr auto MeasuredAfter = std::chrono::seconds(3);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A line end followed by an empty line ends a paragraph; a single one is a blank.
bool EndsParagraph(std::string_view text, size_t i)
{
    for (size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] == '\n')
            return true;
        if (text[k] != '\r' && text[k] != ' ' && text[k] != '\t')
            return false;
    }
    return false;
}

} // namespace

std::vector<uint32_t> SentenceStarts(std::string_view text)
{
    std::vector<uint32_t> starts;
    bool atStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (atStart && !IsBlank(c)) {
            starts.push_back(static_cast<uint32_t>(i));
            atStart = false;
        }
        if ((c == '.' || c == '!' || c == '?' || c == ';' || c == ':') && i + 1 < text.size() && IsBlank(text[i + 1]))
            atStart = true;
        else if (c == '\n' && EndsParagraph(text, i))
            atStart = true;
    }
    return starts;
}

std::vector<uint32_t> ParagraphStarts(std::string_view text)
{
    std::vector<uint32_t> starts;
    bool atStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (atStart && !IsBlank(c)) {
            starts.push_back(static_cast<uint32_t>(i));
            atStart = false;
        }
        if (c == '\n' && EndsParagraph(text, i))
            atStart = true;
    }
    return starts;
}

std::string TimeLeftText(int secondsLeft, bool english)
{
    if (secondsLeft < 0)
        return {};
    if (secondsLeft < 60)
        return english ? "less than 1 min left" : "noch weniger als 1 min";
    const long minutes = std::lround(secondsLeft / 60.0);
    std::string amount = std::to_string(minutes) + " min";
    if (minutes > 90)
        amount = std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
    return english ? "about " + amount + " left" : "noch etwa " + amount;
}

CReadingProgress::CReadingProgress(platform::WString name, std::string_view text, uint32_t speed, Clock::time_point now)
    : m_name(std::move(name))
    , m_text(text)
    , m_starts(SentenceStarts(text))
    , m_paragraphs(ParagraphStarts(text))
    , m_length(text.size())
    , m_defaultRate(NormalRate * std::max<uint32_t>(speed, 20) / 100.0)
    , m_firstTime(now)
{ }

ReadingProgressView CReadingProgress::At(uint32_t offset, Clock::time_point now)
{
    if (!m_started) {
        m_started = true;
        m_firstOffset = offset;
        m_firstTime = now;
    }
    ReadingProgressView view;
    view.name = m_name;
    view.sentences = static_cast<int>(m_starts.size());
    view.sentence = static_cast<int>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
    view.sentence = std::clamp(view.sentence, view.sentences > 0 ? 1 : 0, view.sentences);
    // The engine tells where a sentence begins, not where one ends: the one
    // being spoken counts once the next begins or the reading is over.
    view.finished = std::max(view.sentence - 1, 0);
    view.paragraph
        = static_cast<int>(std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), offset) - m_paragraphs.begin());
    view.paragraph = std::max(view.paragraph, 1);
    if (view.sentence > 0) {
        const size_t begin = m_starts[static_cast<size_t>(view.sentence - 1)];
        const size_t end = static_cast<size_t>(view.sentence) < m_starts.size()
            ? m_starts[static_cast<size_t>(view.sentence)]
            : m_length;
        view.sentenceOffset = static_cast<uint32_t>(begin);
        std::string_view sentence = m_text.substr(begin, end - begin);
        while (!sentence.empty() && IsBlank(sentence.back()))
            sentence.remove_suffix(1);
        view.sentenceText = std::string(sentence);
    }
    double rate = m_defaultRate;
    const auto elapsed = now - m_firstTime;
    if (elapsed >= MeasuredAfter && offset > m_firstOffset)
        rate = (offset - m_firstOffset) / std::chrono::duration<double>(elapsed).count();
    const size_t left = m_length > offset ? m_length - offset : 0;
    view.secondsLeft = static_cast<int>(std::lround(left / rate));
    return view;
}

void CReadingProgress::Remeasure(uint32_t speed)
{
    m_started = false;
    m_defaultRate = NormalRate * std::max<uint32_t>(speed, 20) / 100.0;
}

ReadingProgressView CReadingProgress::Done() const
{
    ReadingProgressView view;
    view.name = m_name;
    view.sentences = static_cast<int>(m_starts.size());
    view.sentence = view.sentences;
    view.finished = view.sentences;
    view.secondsLeft = 0;
    return view;
}

std::string RecognitionText(const ReadingProgressView &view, bool english)
{
    if (view.pages <= 0 || view.pagesRecognised >= view.pages)
        return {};
    const std::string done = std::to_string(view.pagesRecognised), all = std::to_string(view.pages);
    return english ? "page " + done + " of " + all + " recognised" : "Seite " + done + " von " + all + " erkannt";
}
