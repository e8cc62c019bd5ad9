// Synthesis of texts in this process; see PieceSpeaker.h.
#include "PieceSpeaker.h"

#include "DeviceText.h"
#include "EngineLog.h"
#include "Log.h"
#include "Markup.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace engine {
namespace {

// Audio written but not yet heard when a piece is interrupted: the output's
// latency and one buffer. The word heard at that moment is spoken again.
constexpr int kHeardLagMs = 100;
// How often a paused channel tells its output callback that it is still there.
constexpr std::chrono::milliseconds kPausedTick { 250 };

} // namespace

CPieceSpeaker::CPieceSpeaker(Channel &channel, CChannelOutput &output)
    : m_channel(channel)
    , m_output(output)
{ }

void CPieceSpeaker::Speak(const std::string &text, bool ansi, size_t offset)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    m_steered = false;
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
            if (!SelectVoice())
                return;
            PrepareSynthesiser();
            if (!reported) {
                // Where its first word begins, not the blank before it.
                const size_t lead = std::min(piece.find_first_not_of(" \t\r\n\f\v"), piece.size());
                ReportProgress(offset + static_cast<size_t>(piece.data() - text.data()) + lead);
                reported = true;
            }
            m_pieceSamples = 0;
            m_words.clear();
            m_stop = Stop::None;
            synth.Synthesise(rest, *this);
            if (m_stop == Stop::None || m_output.Aborted()) {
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

CPieceSpeaker::End CPieceSpeaker::SpeakPiece(std::string_view piece, size_t offset)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    CReadingControl &control = m_channel.control;
    const std::string utf8 = AnsiTextToUtf8(piece);
    std::string_view rest = utf8;
    m_steered = true;
    m_ansiPiece = piece;
    m_pieceOffset = offset;
    m_partStart = 0;
    m_heardSamples = 0;
    bool reported = false;
    auto report = [&] {
        if (reported)
            return;
        // Where its first word begins, not the blank before it.
        ReportProgress(Original(offset + std::min(piece.find_first_not_of(" \t\r\n\f\v"), piece.size())));
        reported = true;
    };
    for (;;) {
        if (control.Paused()) {
            // The place is told before the wait: a jump while paused moves it.
            report();
            m_output.AllHeard();
            // Paused by the user, not stalled: the output callback hears so.
            control.WaitWhilePaused(m_channel.aborted, kPausedTick, [this] { m_output.StillThere(); });
        }
        if (m_output.Aborted())
            return End::Stopped;
        if (control.JumpWaiting())
            return End::Jumped;
        CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
        if (!turn || m_output.Aborted())
            return End::Stopped;
        if (control.Paused())
            continue; // paused while waiting for the turn: wait without it
        if (!SelectVoice())
            return End::Stopped;
        PrepareSynthesiser();
        report();
        m_pieceSamples = 0;
        m_words.clear();
        m_stop = Stop::None;
        synth.Synthesise(rest, *this);
        if (m_stop == Stop::None || m_output.Aborted()) {
            m_heardSamples += m_pieceSamples;
            if (m_stretching && !m_output.Aborted())
                m_stretch->Flush(m_output.Sink());
            m_output.EndOfPiece();
            return m_output.Aborted() ? End::Stopped : End::Spoken;
        }
        // Stopped within the piece: what is queued of it is dropped at once,
        // and it goes on at the word being heard (unless a jump waits).
        if (m_stretching)
            m_stretch->Flush([](const int16_t *, size_t) { return true; });
        m_output.Flush();
        const size_t lag = static_cast<size_t>(synth.SampleRate()) * kPlayoutLagMs / 1000;
        m_heardSamples += m_pieceSamples > lag ? m_pieceSamples - lag : 0;
        const size_t cut = ResumeOffset(rest, m_pieceSamples, m_words, synth.SampleRate());
        m_partStart += Utf8Characters(rest.substr(0, cut));
        rest.remove_prefix(cut);
    }
}

size_t CPieceSpeaker::HeardMs() const
{
    const int rate = CSynthesiser::Instance().SampleRate();
    return rate > 0 ? m_heardSamples * 1000 / static_cast<size_t>(rate) : 0;
}

bool CPieceSpeaker::SelectVoice()
{
    CSynthesiser &synth = CSynthesiser::Instance();
    if (synth.SelectVoice(Voice()))
        return true;
    if (!m_voice)
        return false;
    const std::string name = m_voice->SelectName();
    qCWarning(lcEngine) << "the synthesiser has no voice" << name.c_str() << "; read in the channel's voice";
    platform::LogEventOnce("voice-select:" + name,
        "the synthesiser has no voice " + name + "; its text is read in the voice of " + m_channel.voice.SelectName());
    m_unusable.push_back(m_voice);
    m_voice = nullptr;
    return synth.SelectVoice(m_channel.voice);
}

void CPieceSpeaker::PrepareSynthesiser()
{
    const SynthParameters p = MapSettings(Voice(), m_channel.speed, m_channel.pitch, m_channel.volume);
    CSynthesiser::Instance().SetProsody(p.rate, p.pitch);
    m_output.SetGain(p.gain);
    m_preparedSpeed = m_channel.speed.load();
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
    if (!m_steered)
        return;
    // Characters of the 8-bit piece are its bytes.
    const size_t at = m_partStart + character;
    if (at >= m_ansiPiece.size())
        return;
    size_t end = at;
    while (end < m_ansiPiece.size() && !std::isspace(static_cast<unsigned char>(m_ansiPiece[end])))
        ++end;
    if (end > at) {
        const size_t begin = Original(m_pieceOffset + at);
        m_output.MarkWord(static_cast<uint32_t>(begin),
            static_cast<uint32_t>(std::max(Original(m_pieceOffset + end), begin + 1) - begin));
    }
}

// Before each kBufferMs of its samples is written, a buffer of a spoken piece
// tells whether the piece should stop here to let an urgent channel speak, or
// for the channel's control. espeak-ng hands over about 50 ms at a time and
// each write to the device's audio may wait for room: looking only once per
// buffer let a pause or a jump sound on for two more writes.
bool CPieceSpeaker::Buffer(const int16_t *samples, size_t count)
{
    const size_t chunk
        = std::max<size_t>(1, static_cast<size_t>(CSynthesiser::Instance().SampleRate()) * kBufferMs / 1000);
    size_t done = 0;
    do {
        if (m_output.ToDevice() && !m_channel.urgent.load() && CSynthesiser::Instance().Turns().UrgentWaiting()) {
            m_stop = Stop::Urgent;
            return false;
        }
        if (m_steered && m_channel.control.Interrupting()) {
            m_stop = Stop::Control;
            return false;
        }
        if (m_steered && m_channel.speed.load() != m_preparedSpeed) {
            m_stop = Stop::Speed;
            return false;
        }
        const size_t n = std::min(count - done, chunk);
        m_pieceSamples += n;
        if (n > 0 && !Speech(samples + done, n))
            return false;
        done += n;
    } while (done < count);
    return true;
}

// Synthesised speech: stretched in time first while the rate lies below the
// synthesiser's floor.
bool CPieceSpeaker::Speech(const int16_t *samples, size_t count)
{
    if (!m_stretching)
        return m_output.Write(samples, count);
    return m_stretch->Put(samples, count, m_output.Sink());
}

size_t CPieceSpeaker::Original(size_t offset) const
{
    return m_offsetMap ? m_offsetMap(offset) : offset;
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

size_t Utf8Characters(std::string_view utf8)
{
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool EndsParagraph(std::string_view piece)
{
    int lineEnds = 0;
    for (size_t i = piece.size(); i > 0; --i) {
        const char c = piece[i - 1];
        if (c == '\n')
            ++lineEnds;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            break;
    }
    return lineEnds >= 2;
}

} // namespace engine
