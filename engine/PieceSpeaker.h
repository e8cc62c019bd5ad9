// Texts synthesised in this process, piece by piece, on the one synthesiser:
// a spoken channel's texts, and a WAV channel's where no rendering could be
// opened. Each piece is synthesised while holding the turn; rates below the
// synthesiser's floor are stretched in time (CTimeStretch).
//
// Typed text first: while an urgent channel waits for the turn, a spoken piece
// of a channel that is not urgent stops within one buffer. Its queued audio is
// dropped, the turn goes, and when the channel has the turn again the piece
// goes on at the word that was being heard (espeak-ng's word events tell where
// each word begins in the piece). A steered piece (SpeakPiece) stops the same
// way for a pause (and goes on at the heard word when resumed, without holding
// the turn meanwhile), for a change of speed (goes on at once at the heard
// word, at the new rate) and for a jump (the caller chooses the next piece).
#pragma once

#include "Channel.h"
#include "ChannelOutput.h"
#include "Synthesiser.h"
#include "TimeStretch.h"

#include <algorithm>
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
    // Pauses and jumps do not apply.
    void Speak(const std::string &text, bool ansi, size_t offset);
    // Where an offset of the text SpeakPiece speaks stands in the text the
    // caller handed over (the user's dictionary changed it); none: the same.
    // Progress and word callbacks tell offsets of the text handed over.
    void SetOffsetMap(std::function<size_t(size_t)> map) { m_offsetMap = std::move(map); }
    // The voice of what is spoken next (it must outlive that); null: the
    // channel's. A voice the synthesiser cannot select gives way to the channel's.
    void SetVoice(const VoiceData *voice)
    {
        m_voice = std::find(m_unusable.begin(), m_unusable.end(), voice) == m_unusable.end() ? voice : nullptr;
    }

    enum class End { Spoken, Stopped, Jumped };
    // Speaks one piece of an 8-bit text on a spoken channel, steered by the
    // channel's control: Stopped when aborted or the output failed, Jumped
    // when a jump waits (not taken). offset: where the piece begins in the
    // synthesised text, for the progress and word callbacks.
    End SpeakPiece(std::string_view piece, size_t offset);
    // Milliseconds of the last SpeakPiece's piece that had been heard when it ended.
    size_t HeardMs() const;

    bool Stopped() const override { return m_output.Aborted(); }
    void WordBegins(size_t character) override;
    bool Buffer(const int16_t *samples, size_t count) override;

private:
    enum class Stop { None, Urgent, Control, Speed };
    // Selects the voice; false when not even the channel's can be selected.
    bool SelectVoice();
    const VoiceData &Voice() const { return m_voice ? *m_voice : m_channel.voice; }
    // Takes the channel's settings of the moment for the next piece.
    void PrepareSynthesiser();
    bool Speech(const int16_t *samples, size_t count);
    void ReportProgress(size_t offset);
    size_t Original(size_t offset) const; // through the offset map

    Channel &m_channel;
    CChannelOutput &m_output;
    const VoiceData *m_voice = nullptr;
    std::vector<const VoiceData *> m_unusable; // voices the synthesiser could not select
    std::unique_ptr<CTimeStretch> m_stretch;
    bool m_stretching = false;
    // The piece: samples written so far, where its words begin (sample,
    // character), and why it stopped before its end.
    size_t m_pieceSamples = 0;
    std::vector<std::pair<size_t, size_t>> m_words;
    Stop m_stop = Stop::None;
    // A steered piece: its 8-bit text, its offset, the characters of it cut
    // off before the part being synthesised, the speed it is synthesised at
    // and the samples of it heard over all its parts.
    bool m_steered = false;
    std::string_view m_ansiPiece;
    size_t m_pieceOffset = 0;
    size_t m_partStart = 0;
    int m_preparedSpeed = 0;
    size_t m_heardSamples = 0;
    // Offsets in the synthesised text to those of the text handed over.
    std::function<size_t(size_t)> m_offsetMap;
};

// Byte offset in a UTF-8 piece of the beginning of the word that was being
// heard when the piece stopped after pieceSamples; 0 when no word had begun.
// words: where each word begins (sample, character), in order.
size_t ResumeOffset(
    std::string_view utf8, size_t pieceSamples, const std::vector<std::pair<size_t, size_t>> &words, int sampleRate);

// The characters of a UTF-8 text (continuation bytes are not counted).
size_t Utf8Characters(std::string_view utf8);

// True when the white space at the end of a piece holds an empty line: the
// piece ends its paragraph.
bool EndsParagraph(std::string_view piece);

} // namespace engine
