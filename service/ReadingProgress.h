// How far a document read aloud has come: the sentence being spoken and the
// sentences finished among the document's sentences, and an estimate of the
// time left, for the progress shown below the Cancel button. Its sentences and
// paragraphs are the engine's own (TTS_SentenceStarts), so sentence n here is
// the one the engine's jumps count as n. Logic only; the clock comes from
// outside.
#pragma once

#include "WideText.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ReadingProgressView
{
    platform::WString name; // the document's name ("REPORT.TXT")
    int sentence = 0; // sentences begun, 1 once the first one is spoken
    int finished = 0; // sentences spoken to their end: all of them only when the reading is over
    int sentences = 0; // the document's sentences
    int secondsLeft = -1; // estimated; -1 while unknown
    int paragraph = 0; // of the sentence being spoken, 1 for the first
    uint32_t sentenceOffset = 0; // where the sentence being spoken begins in the prepared text
    std::string sentenceText; // that sentence (8-bit, as prepared)
    // A scan whose later pages are still being recognised: the pages
    // recognised so far and the scan's pages; 0 for any other document.
    int pagesRecognised = 0;
    int pages = 0;
};

// "Seite 3 von 12 erkannt" / "page 3 of 12 recognised" while a scan's pages
// are still being recognised; empty otherwise.
std::string RecognitionText(const ReadingProgressView &view, bool english);

// "noch etwa 3 min" / "about 3 min left"; under a minute "noch weniger als
// 1 min" / "less than 1 min left"; beyond 90 minutes in hours and minutes,
// "noch etwa 2 h 15 min" / "about 2 h 15 min left"; an empty text while
// unknown. UTF-8.
std::string TimeLeftText(int secondsLeft, bool english);

class CReadingProgress
{
public:
    using Clock = std::chrono::steady_clock;
    // text: the whole prepared text, which must outlive this object; speed:
    // the speech page's speed (100 normal).
    CReadingProgress(platform::WString name, std::string_view text, uint32_t speed, Clock::time_point now);
    // The sentence beginning at this offset of the text is being spoken; the
    // ones before it are finished.
    ReadingProgressView At(uint32_t offset, Clock::time_point now);
    // The reading ran to its end: every sentence is finished, no time is left.
    ReadingProgressView Done() const;
    // The pace is measured anew from the next sentence: after a jump, a pause
    // or a change of speed the pace so far tells nothing.
    void Remeasure(uint32_t speed);

private:
    platform::WString m_name;
    std::string_view m_text;
    std::vector<uint32_t> m_starts;
    std::vector<uint32_t> m_paragraphs;
    size_t m_length;
    double m_defaultRate; // characters per second before anything was measured
    bool m_started = false;
    uint32_t m_firstOffset = 0;
    Clock::time_point m_firstTime;
};
