// One synthesis on a channel; see Synthesis.h.
#include "Synthesis.h"

#include "CodePage.h"
#include "DeviceText.h"
#include "EngineLog.h"
#include "Log.h"
#include "PronunciationFile.h"
#include "Recording.h"
#include "Synthesiser.h"
#include "ttsengine.h"

#include <algorithm>

namespace engine {

CSynthesis::CSynthesis(Channel &channel)
    : m_channel(channel)
    , m_output(channel)
    , m_speaker(channel, m_output)
{ }

int32_t CSynthesis::Run(std::string_view text)
{
    if (m_channel.aborted.load())
        return TTS_ERR_ABORTED;
    std::vector<MarkupItem> items = ParseMarkup(text);
    const std::string dictionary = PronunciationPath(m_channel.voiceFolder, m_channel.voice.voice);
    ApplyPronunciation(items, dictionary);
    if (!OpenOutput(items))
        return TTS_ERR_OUTPUT;
    SpeakItems(items);
    if (m_pronunciationBudget.Spent())
        platform::LogEventOnce("pronunciation-time:" + dictionary,
            platform::AnsiToUtf8(dictionary)
                + ": its regular expressions took too long for one text and were left out for the rest of it");
    m_output.EndGenfile();
    m_rendering.Close(); // its workers end now, also after an abort
    if (!CloseOutput())
        return TTS_ERR_OUTPUT;
    return m_channel.aborted.load() ? TTS_ERR_ABORTED : TTS_OK;
}

// The user's dictionary of the voice's language applies to each text between
// markup, whole, before it is cut into pieces (an entry may span a sentence's
// end, as "z. B." does); recordings and pauses are not touched, so a word
// that markup plays from a recording keeps it. Progress is told in offsets of
// the text handed over.
void CSynthesis::ApplyPronunciation(std::vector<MarkupItem> &items, const std::string &path)
{
    const std::shared_ptr<const CPronunciation> dictionary = LoadPronunciation(path);
    m_prepared.clear();
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        PreparedText prepared = PrepareText(*dictionary, item.text, m_pronunciationBudget);
        item.text = std::move(prepared.text);
        m_prepared.push_back(std::move(prepared.spans));
    }
}

bool CSynthesis::OpenOutput(std::vector<MarkupItem> &items)
{
    if (m_channel.device) {
        m_output.SetPrimary(*m_channel.device);
    } else {
        if (!OpenWavFile(items))
            return false;
        m_output.SetPrimary(*m_wav);
    }
    m_output.SetGain(m_channel.Parameters().gain);
    if (!m_channel.device)
        m_rendering.Open(items, m_channel); // after the file's layout is chosen from the texts' sizes
    return true;
}

void CSynthesis::SpeakItems(const std::vector<MarkupItem> &items)
{
    size_t textItem = 0;
    for (const MarkupItem &item : items) {
        if (m_output.Aborted())
            break;
        switch (item.kind) {
        case MarkupItem::Kind::Text:
            if (m_channel.device) {
                const std::vector<PronunciationSpan> &spans = m_prepared[textItem];
                m_speaker.SetOffsetMap([&spans](size_t offset) {
                    return static_cast<size_t>(OriginalPosition(spans, static_cast<qsizetype>(offset)));
                });
                m_speaker.Speak(item.text, true, item.offset);
            } else if (m_rendering.Renders())
                m_rendering.Speak(textItem, m_output, m_channel);
            else
                m_speaker.Speak(m_rendering.Text(textItem), false, 0);
            ++textItem;
            break;
        case MarkupItem::Kind::Play:
            Play(item.text);
            break;
        case MarkupItem::Kind::Break:
            Pause(item.breakMs);
            break;
        case MarkupItem::Kind::GenfileBegin:
            m_output.BeginGenfile(item.text);
            break;
        case MarkupItem::Kind::GenfileEnd:
            m_output.EndGenfile();
            break;
        }
    }
}

// False when the output failed on the way or the WAV file cannot be completed.
bool CSynthesis::CloseOutput()
{
    const bool aborted = m_output.Aborted();
    bool ok = !m_output.Failed();
    if (m_channel.device) {
        // The synthesising thread flushes its own output: pcaudiolib must not
        // flush from another thread while a write runs.
        if (aborted)
            m_channel.device->Flush();
        else
            m_channel.device->Drain();
    } else {
        ok = m_wav->Close() && ok;
        m_wav.reset();
    }
    return ok;
}

void CSynthesis::Play(const std::string &devicePath)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    const auto host = DeviceHostPath(devicePath, false);
    if (!host) {
        qCDebug(lcEngine) << "recording not found:" << devicePath.c_str();
        return;
    }
    auto samples = LoadRecording(*host, synth.SampleRate());
    if (!samples)
        return;
    CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
    if (!turn)
        return;
    m_output.Write(samples->data(), samples->size());
    m_output.EndOfPiece();
}

void CSynthesis::Pause(uint32_t ms)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    const std::vector<int16_t> silence(static_cast<size_t>(synth.SampleRate() * kBufferMs / 1000), 0);
    size_t frames = static_cast<size_t>(synth.SampleRate()) * ms / 1000;
    CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
    if (!turn)
        return;
    while (frames > 0 && !m_output.Aborted()) {
        const size_t n = std::min(frames, silence.size());
        if (!m_output.Write(silence.data(), n))
            break;
        frames -= n;
    }
    m_output.EndOfPiece();
}

// What the text's items could add to the file, generously.
uint64_t CSynthesis::EstimateFrames(const std::vector<MarkupItem> &items) const
{
    const int sampleRate = CSynthesiser::Instance().SampleRate();
    const int wordsPerMinute = m_channel.Parameters().wordsPerMinute;
    uint64_t textBytes = 0;
    uint64_t frames = 0;
    for (const MarkupItem &item : items) {
        switch (item.kind) {
        case MarkupItem::Kind::Text:
            textBytes += item.text.size();
            break;
        case MarkupItem::Kind::Break:
            frames += static_cast<uint64_t>(sampleRate) * item.breakMs / 1000;
            break;
        case MarkupItem::Kind::Play:
            if (const auto host = DeviceHostPath(item.text, false))
                frames += RecordingFrames(*host, sampleRate);
            break;
        case MarkupItem::Kind::GenfileBegin:
        case MarkupItem::Kind::GenfileEnd:
            break;
        }
    }
    return frames + EstimateSpeechFrames(textBytes, wordsPerMinute, sampleRate);
}

bool CSynthesis::OpenWavFile(const std::vector<MarkupItem> &items)
{
    // Audio of earlier syntheses on this channel is kept: it is copied into the
    // new file, which replaces the old one only when it is closed.
    const int64_t kept = WavFrames(m_channel.wavPath);
    const WavLayout layout = ChooseWavLayout(static_cast<uint64_t>(std::max<int64_t>(kept, 0)) + EstimateFrames(items));
    if (layout == WavLayout::Rf64)
        qCInfo(lcEngine) << "the audio may pass 4 GB; the WAV file is written as RF64:" << m_channel.wavPath.c_str();
    m_wav = CWavWriter::Create(m_channel.wavPath, CSynthesiser::Instance().SampleRate(), layout);
    if (m_wav && kept > 0 && !CopyWavInto(m_channel.wavPath, *m_wav))
        m_wav.reset();
    return m_wav != nullptr;
}

} // namespace engine
