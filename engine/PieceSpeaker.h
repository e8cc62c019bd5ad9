// Texts synthesised in this process, piece by piece, on the one synthesiser:
// a spoken channel's texts, and a WAV channel's where no rendering could be
// opened. Each piece is synthesised while holding the turn; rates below the
// synthesiser's floor are stretched in time (CTimeStretch).
//
// Typed text first: while an urgent channel waits for the turn, a spoken piece
// of a channel that is not urgent stops within one buffer. Its queued audio is
// dropped, the turn goes, and when the channel has the turn again the piece
// goes on at the word that was being heard (espeak-ng's word events tell where
// each word begins in the piece).
#pragma once

#include "Channel.h"
#include "ChannelOutput.h"
#include "Synthesiser.h"
#include "TimeStretch.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class CPieceSpeaker final : public CPieceListener
{
public:
    CPieceSpeaker(Channel &channel, CChannelOutput &output);

    // Speaks a text. ansi: the text is 8-bit, and where each piece begins in
    // it (plus offset) is told to the progress callback; else it is UTF-8.
    void Speak(const std::string &text, bool ansi, size_t offset);
    // Where an offset in the text to Speak stands in the text the caller
    // handed over (the user's dictionary changed it); none: the same.
    void SetOffsetMap(std::function<size_t(size_t)> map) { m_offsetMap = std::move(map); }

    bool Stopped() const override { return m_output.Aborted(); }
    void WordBegins(size_t character) override;
    bool Buffer(const int16_t *samples, size_t count) override;

private:
    // Takes the channel's settings of the moment for the next piece.
    void PrepareSynthesiser();
    bool Speech(const int16_t *samples, size_t count);
    void ReportProgress(size_t offset);

    Channel &m_channel;
    CChannelOutput &m_output;
    std::unique_ptr<CTimeStretch> m_stretch;
    bool m_stretching = false;
    // The piece: samples written so far, where its words begin (sample,
    // character), and whether it stopped for an urgent channel.
    size_t m_pieceSamples = 0;
    std::vector<std::pair<size_t, size_t>> m_words;
    bool m_yielded = false;
    std::function<size_t(size_t)> m_offsetMap;
};

// Byte offset in a UTF-8 piece of the beginning of the word that was being
// heard when the piece stopped after pieceSamples; 0 when no word had begun.
// words: where each word begins (sample, character), in order.
size_t ResumeOffset(
    std::string_view utf8, size_t pieceSamples, const std::vector<std::pair<size_t, size_t>> &words, int sampleRate);

} // namespace engine
