// A synthesis's route to its outputs; see ChannelOutput.h.
#include "ChannelOutput.h"

#include "DeviceText.h"
#include "EncodedWriter.h"
#include "EngineLog.h"
#include "PieceRenderer.h"
#include "Synthesiser.h"

#include <algorithm>
#include <vector>

namespace engine {

CChannelOutput::CChannelOutput(Channel &channel)
    : m_channel(channel)
    , m_chunk(CSynthesiser::Instance().SampleRate() * kBufferMs / 1000)
    , m_othersSeen(CSynthesiser::Instance().SamplesOut().load())
    , m_whileWaiting([this] { OthersMoved(); })
    , m_lagSamples(static_cast<uint64_t>(CSynthesiser::Instance().SampleRate()) * kPlayoutLagMs / 1000)
{ }

bool CChannelOutput::Write(const int16_t *samples, size_t count)
{
    std::vector<int16_t> scaled;
    while (count > 0) {
        if (Aborted())
            return false;
        const size_t n = std::min(count, m_chunk);
        const int16_t *out = samples;
        if (m_gain != 100) {
            scaled.assign(samples, samples + n);
            for (int16_t &s : scaled)
                s = static_cast<int16_t>(s * m_gain / 100);
            out = scaled.data();
        }
        CSynthesiser::Instance().Observe(m_channel.id, n);
        if (!m_target->Write(out, n)) {
            if (m_target == m_primary) {
                m_failed = true;
                return false;
            }
            m_genfileFailed = true; // the genfile is dropped; the text goes on
        } else {
            OutputMoved(n);
            if (m_target == m_primary && m_target->IsDevice()) {
                m_deviceSamples += n;
                if (!m_words.empty())
                    TellWords(m_deviceSamples > m_lagSamples ? m_deviceSamples - m_lagSamples : 0);
            }
        }
        samples += n;
        count -= n;
    }
    return true;
}

void CChannelOutput::OutputMoved(size_t samples)
{
    CSynthesiser::Instance().SamplesOut().fetch_add(samples, std::memory_order_relaxed);
    m_othersSeen += samples;
    if (TTS_OutputCallback callback = m_channel.output.load())
        callback(m_channel.outputContext.load(), static_cast<uint32_t>(samples));
}

void CChannelOutput::MarkWord(uint32_t offset, uint32_t length)
{
    if (m_target == m_primary && m_target->IsDevice() && m_channel.word.load())
        m_words.push_back({ m_deviceSamples, offset, length });
}

void CChannelOutput::AllHeard()
{
    TellWords(m_deviceSamples);
}

void CChannelOutput::TellWords(uint64_t heardUpTo)
{
    while (!m_words.empty() && m_words.front().sample <= heardUpTo) {
        const Word word = m_words.front();
        m_words.pop_front();
        if (TTS_WordCallback callback = m_channel.word.load())
            callback(m_channel.wordContext.load(), word.offset, word.length);
    }
}

void CChannelOutput::OthersMoved()
{
    const uint64_t now = CSynthesiser::Instance().SamplesOut().load(std::memory_order_relaxed);
    if (now == m_othersSeen)
        return;
    m_othersSeen = now;
    if (TTS_OutputCallback callback = m_channel.output.load())
        callback(m_channel.outputContext.load(), 0);
}

void CChannelOutput::EndOfPiece()
{
    if (m_target->IsDevice() && !Aborted() && CSynthesiser::Instance().Turns().HasWaiters()) {
        m_target->Drain();
        AllHeard();
    }
}

void CChannelOutput::BeginGenfile(const std::string &devicePath)
{
    const auto host = DeviceHostPath(devicePath, true);
    if (!host) {
        qCDebug(lcEngine) << "genfile path cannot be resolved, text spoken:" << devicePath.c_str();
        return;
    }
    // The file is written in the format its name ends in (".MP3", ".OGG", ...),
    // else as WAV.
    const int rate = CSynthesiser::Instance().SampleRate();
    const std::optional<FileFormat> format = FileFormatOfName(host->filename().string());
    if (format && *format != FileFormat::Wav)
        m_genfile = CEncodedWriter::Create(*host, *format, rate, RenderWorkerCount(0));
    else
        m_genfile = CWavWriter::Create(*host, rate);
    if (!m_genfile)
        return;
    m_genfilePath = *host;
    m_genfileFailed = false;
    m_target = m_genfile.get();
}

void CChannelOutput::EndGenfile()
{
    if (!m_genfile)
        return;
    m_target = m_primary;
    // The writer renames a complete recording into place.
    if (m_genfileFailed || m_channel.aborted.load())
        m_genfile->Discard();
    else if (!m_genfile->Close())
        qCDebug(lcEngine) << "genfile cannot be completed:" << m_genfilePath.c_str();
    m_genfile.reset();
}

} // namespace engine
