// Synthesis of texts in this process; see PieceSpeaker.h.
#include "PieceSpeaker.h"

#include "DeviceText.h"
#include "Markup.h"

#include <algorithm>

namespace engine {
namespace {

// Audio written but not yet heard when a piece is interrupted: the output's
// latency and one buffer. The word heard at that moment is spoken again.
constexpr int kHeardLagMs = 100;

} // namespace

CPieceSpeaker::CPieceSpeaker(Channel &channel, CChannelOutput &output)
    : m_channel(channel)
    , m_output(output)
{ }

void CPieceSpeaker::Speak(const std::string &text, bool ansi, size_t offset)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    // Pieces of an 8-bit text are cut in it, so their offsets are those of the
    // text the caller handed over.
    for (std::string_view piece : SplitPieces(text)) {
        const std::string utf8 = ansi ? AnsiTextToUtf8(piece) : std::string(piece);
        std::string_view rest = utf8;
        bool reported = !ansi;
        for (;;) {
            CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
            if (!turn || m_output.Aborted())
                return;
            if (!synth.SelectVoice(m_channel.voice))
                return;
            PrepareSynthesiser();
            if (!reported) {
                // Where its first word begins, not the blank before it.
                const size_t lead = std::min(piece.find_first_not_of(" \t\r\n\f\v"), piece.size());
                const size_t at = static_cast<size_t>(piece.data() - text.data()) + lead;
                ReportProgress(offset + (m_offsetMap ? m_offsetMap(at) : at));
                reported = true;
            }
            m_pieceSamples = 0;
            m_words.clear();
            m_yielded = false;
            synth.Synthesise(rest, *this);
            if (!m_yielded || m_output.Aborted()) {
                if (m_stretching && !m_output.Aborted())
                    m_stretch->Flush(m_output.Sink());
                m_output.EndOfPiece();
                break;
            }
            // An urgent channel waits: what is queued of this piece is dropped
            // before the turn goes, and the piece goes on at the heard word.
            if (m_stretching)
                m_stretch->Flush([](const int16_t *, size_t) { return true; });
            m_output.Flush();
            rest.remove_prefix(ResumeOffset(rest, m_pieceSamples, m_words, synth.SampleRate()));
        }
    }
}

void CPieceSpeaker::PrepareSynthesiser()
{
    const SynthParameters p = m_channel.Parameters();
    CSynthesiser::Instance().SetProsody(p.rate, p.pitch);
    m_output.SetGain(p.gain);
    m_stretching = p.stretch < 1.0;
    if (m_stretching) {
        if (!m_stretch)
            m_stretch = std::make_unique<CTimeStretch>(CSynthesiser::Instance().SampleRate());
        m_stretch->SetSpeed(p.stretch);
    }
}

void CPieceSpeaker::WordBegins(size_t character)
{
    m_words.push_back({ m_pieceSamples, character });
}

// Before its samples are written, a buffer of a spoken piece tells whether the
// piece should stop here to let an urgent channel speak.
bool CPieceSpeaker::Buffer(const int16_t *samples, size_t count)
{
    if (m_output.ToDevice() && !m_channel.urgent.load() && CSynthesiser::Instance().Turns().UrgentWaiting()) {
        m_yielded = true;
        return false;
    }
    m_pieceSamples += count;
    return count == 0 || Speech(samples, count);
}

// Synthesised speech: stretched in time first while the rate lies below the
// synthesiser's floor.
bool CPieceSpeaker::Speech(const int16_t *samples, size_t count)
{
    if (!m_stretching)
        return m_output.Write(samples, count);
    return m_stretch->Put(samples, count, m_output.Sink());
}

void CPieceSpeaker::ReportProgress(size_t offset)
{
    if (TTS_ProgressCallback callback = m_channel.progress.load())
        callback(m_channel.progressContext.load(), static_cast<uint32_t>(offset));
}

size_t ResumeOffset(
    std::string_view utf8, size_t pieceSamples, const std::vector<std::pair<size_t, size_t>> &words, int sampleRate)
{
    const size_t lag = static_cast<size_t>(sampleRate) * kHeardLagMs / 1000;
    const size_t heard = pieceSamples > lag ? pieceSamples - lag : 0;
    size_t character = 0;
    bool found = false;
    for (const auto &[sample, c] : words) {
        if (sample > heard)
            break;
        character = c;
        found = true;
    }
    if (!found)
        return 0;
    // Characters to bytes (continuation bytes are not counted).
    size_t byte = 0;
    for (size_t counted = 0; byte < utf8.size(); ++byte) {
        if ((static_cast<unsigned char>(utf8[byte]) & 0xC0) == 0x80)
            continue;
        if (counted++ == character)
            break;
    }
    // Back to the beginning of that word, so no word is ever cut.
    while (byte > 0 && byte < utf8.size() && utf8[byte - 1] != ' ' && utf8[byte - 1] != '\n' && utf8[byte - 1] != '\t'
        && utf8[byte - 1] != '\r')
        --byte;
    return std::min(byte, utf8.size());
}

} // namespace engine
