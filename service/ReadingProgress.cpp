// Progress of a reading (see ReadingProgress.h).
#include "ReadingProgress.h"

#include "ttsengine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Characters a voice speaks per second at speed 100, until the reading itself tells.
constexpr double NormalRate = 14.0;
// Time a reading must have run before its own pace is trusted.
constexpr auto MeasuredAfter = std::chrono::seconds(3);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The engine's sentences of the text and those that begin a paragraph: the
// steps its jumps go through. None when the engine cannot tell.
void EngineSentences(std::string_view text, std::vector<uint32_t> &starts, std::vector<uint32_t> &paragraphs)
{
    const std::string terminated(text);
    // A generous guess at the count first (a sentence of 16 bytes on
    // average), so a long text is cut into pieces only once unless its
    // sentences are shorter still.
    std::vector<uint8_t> begins;
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(text.size() / 16 + 16, UINT32_MAX));
    for (int attempt = 0; attempt < 2; ++attempt) {
        starts.resize(count);
        begins.resize(count);
        const uint32_t capacity = count;
        if (TTS_SentenceStarts(terminated.c_str(), starts.data(), begins.data(), capacity, &count) != TTS_OK) {
            count = 0;
            break;
        }
        if (count <= capacity)
            break;
    }
    starts.resize(std::min<size_t>(count, starts.size()));
    for (size_t i = 0; i < starts.size(); ++i)
        if (begins[i])
            paragraphs.push_back(starts[i]);
}

} // namespace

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
    , m_length(text.size())
    , m_defaultRate(NormalRate * std::max<uint32_t>(speed, 20) / 100.0)
    , m_firstTime(now)
{
    EngineSentences(text, m_starts, m_paragraphs);
}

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
