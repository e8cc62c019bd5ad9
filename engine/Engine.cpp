// The speech engine library on espeak-ng: handles, voices, channels and the
// synthesis of texts with markup. See ttsengine.h for the contract.
//
// espeak-ng keeps one global state per process. It runs in synchronous mode:
// espeak_Synth returns when a piece has been synthesised, and its callback
// receives the samples in buffers of at most kBufferMs, which go straight to
// the channel's output. Every use of espeak-ng happens while holding the one
// turn of the CTurnScheduler, so the global state is never shared.
//
// WAV channels are rendered by worker processes (PieceRenderer.h), each piece
// from the synthesiser's freshly initialised state, so a file does not depend
// on the number of workers nor on what the process synthesised before. Spoken
// channels keep the one synthesiser of the process: their first audio and an
// abort are heard at once.
//
// Typed text first: while an urgent channel waits for the turn, the callback
// stops the spoken piece of a channel that is not urgent within one buffer.
// That channel drops the audio it has queued, gives up the turn, and when it
// has the turn again goes on at the word that was being heard (espeak-ng's
// word events tell where each word begins in the piece).
#include "ttsengine.h"

#include "AudioOutput.h"
#include "DeviceText.h"
#include "EngineLog.h"
#include "EngineObserver.h"
#include "Files.h"
#include "Markup.h"
#include "PieceRenderer.h"
#include "Recording.h"
#include "RenderServer.h"
#include "TimeStretch.h"
#include "TurnScheduler.h"
#include "VoiceData.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcEngine, "narrel.engine", QtInfoMsg)

namespace engine {
namespace {

namespace fs = std::filesystem;

// Length of the synthesiser's buffers and of every piece written to an output:
// an abort is heard within about this time.
constexpr int kBufferMs = 20;
constexpr const char *kVoiceFileName = "voice.vdf";
// Audio written but not yet heard when a piece is interrupted: the output's
// latency and one buffer. The word heard at that moment is spoken again.
constexpr int kHeardLagMs = 100;

struct Channel
{
    uint32_t id = 0;
    uint32_t api = 0;
    uint32_t engine = 0;
    VoiceData voice;
    std::unique_ptr<CDeviceOutput> device; // spoken channel
    fs::path wavPath; // WAV channel
    std::atomic<int> speed { kSpeedRange.normal };
    std::atomic<int> pitch { kPitchRange.normal };
    std::atomic<int> volume { kVolumeRange.normal };
    std::atomic<bool> urgent { false };
    std::atomic<bool> aborted { false };
    std::atomic<uint32_t> wavWorkers { 0 }; // TTS_SetWavWorkers; 0: all cores
    std::atomic<TTS_ProgressCallback> progress { nullptr };
    std::atomic<void *> progressContext { nullptr };
    std::atomic<TTS_OutputCallback> output { nullptr };
    std::atomic<void *> outputContext { nullptr };
    std::mutex synthesis; // one synthesis at a time on a channel
};

struct Engine
{
    uint32_t id = 0;
    uint32_t api = 0;
    VoiceData voice;
    std::vector<uint32_t> channels;
};

// Handle tables. Handles count up from 1 and are never reused.
class CHandles
{
public:
    std::mutex mutex;
    std::map<uint32_t, uint32_t> apis; // API handle -> its engine (0: none)
    std::map<uint32_t, std::shared_ptr<Engine>> engines;
    std::map<uint32_t, std::shared_ptr<Channel>> channels;
    uint32_t NewId() { return m_next++; }

private:
    uint32_t m_next = 1;
};

// The synthesiser's process-wide state.
struct Synthesiser
{
    int sampleRate = 0; // 0: not initialised, < 0: initialisation failed
    std::string loadedVoice;
    CTurnScheduler turns;
    CRenderServer renderServer;
};

CHandles &Handles()
{
    static CHandles handles;
    return handles;
}

Synthesiser &Synth()
{
    static Synthesiser synth;
    return synth;
}

std::once_flag g_initOnce;

// Samples handed to any channel's output so far: a channel that waits for the
// turn tells its output watcher that the holder's output moves.
std::atomic<uint64_t> g_samplesOut { 0 };

std::mutex g_observerMutex;
std::shared_ptr<const AudioObserver> g_observer;

void Observe(uint32_t channel, size_t samples)
{
    std::shared_ptr<const AudioObserver> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        (*observer)(channel, samples);
}

class CSynthesis;
// The synthesis that holds the turn; read by the espeak-ng callback.
CSynthesis *g_active = nullptr;

int SynthCallback(short *wav, int count, espeak_EVENT *events);

void InitialiseSynthesiser()
{
    Synthesiser &synth = Synth();
    // Forked before this process touches espeak-ng: see PieceRenderer.h.
    synth.renderServer = CRenderServer::Start(kBufferMs);
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        qCDebug(lcEngine) << "espeak-ng cannot be initialised";
        synth.sampleRate = -1;
        return;
    }
    espeak_SetSynthCallback(SynthCallback);
    synth.sampleRate = rate;
}

// Selects a voice; the caller holds the turn.
bool SelectVoice(const VoiceData &voice)
{
    Synthesiser &synth = Synth();
    const std::string name = voice.SelectName();
    if (synth.loadedVoice == name)
        return true;
    synth.loadedVoice.clear();
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
        qCDebug(lcEngine) << "espeak-ng has no voice" << name.c_str();
        return false;
    }
    synth.loadedVoice = name;
    return true;
}

// One call of TTS_SynthesizeString.
class CSynthesis
{
public:
    explicit CSynthesis(Channel &channel)
        : m_channel(channel)
        , m_chunk(Synth().sampleRate * kBufferMs / 1000)
        , m_othersSeen(g_samplesOut.load())
        , m_whileWaiting([this] { OthersMoved(); })
    { }

    int32_t Run(std::string_view text);

    // Writes samples to the current target in pieces of at most kBufferMs;
    // false when the synthesis should stop.
    bool Write(const int16_t *samples, size_t count)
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
            Observe(m_channel.id, n);
            if (!m_target->Write(out, n)) {
                if (m_target == m_primary) {
                    m_outputFailed = true;
                    return false;
                }
                m_genfileFailed = true; // the genfile is dropped; the text goes on
            } else {
                OutputMoved(n);
            }
            samples += n;
            count -= n;
        }
        return true;
    }

    // Synthesised speech: stretched in time first while the rate lies below
    // the synthesiser's floor.
    bool Speech(const int16_t *samples, size_t count)
    {
        if (!m_stretching)
            return Write(samples, count);
        return m_stretch->Put(samples, count, [this](const int16_t *s, size_t n) { return Write(s, n); });
    }

    bool Aborted() const { return m_channel.aborted.load() || m_outputFailed; }

    // Called for every buffer of a spoken piece, before its samples are
    // written: notes the words that begin in it, and tells whether the piece
    // should stop here to let an urgent channel speak.
    bool NoteBuffer(size_t samples, const espeak_EVENT *events)
    {
        for (const espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
            if (e->type == espeakEVENT_WORD && e->text_position > 0)
                m_words.push_back({ m_pieceSamples, static_cast<size_t>(e->text_position - 1) });
        if (m_target->IsDevice() && !m_channel.urgent.load() && Synth().turns.UrgentWaiting()) {
            m_yielded = true;
            return false;
        }
        m_pieceSamples += samples;
        return true;
    }

private:
    void OutputMoved(size_t samples)
    {
        g_samplesOut.fetch_add(samples, std::memory_order_relaxed);
        m_othersSeen += samples;
        if (TTS_OutputCallback callback = m_channel.output.load())
            callback(m_channel.outputContext.load(), static_cast<uint32_t>(samples));
    }
    // While this channel waits for the turn: the holder's output moved since the last look.
    void OthersMoved()
    {
        const uint64_t now = g_samplesOut.load(std::memory_order_relaxed);
        if (now == m_othersSeen)
            return;
        m_othersSeen = now;
        if (TTS_OutputCallback callback = m_channel.output.load())
            callback(m_channel.outputContext.load(), 0);
    }
    // ansi: the text is 8-bit and its offsets are told to the progress callback.
    void SpeakText(const std::string &text, bool ansi, size_t offset);
    size_t ResumeOffset(std::string_view utf8) const;
    void ReportProgress(size_t offset);
    void OpenRenderer(std::vector<MarkupItem> &items);
    void SpeakRendered(size_t groups);
    void Play(const std::string &devicePath);
    void Pause(uint32_t ms);
    void BeginGenfile(const std::string &devicePath);
    void EndGenfile();
    void EndOfPiece();
    uint64_t EstimateFrames(const std::vector<MarkupItem> &items) const;
    bool OpenWavOutput(const std::vector<MarkupItem> &items);
    bool CloseWavOutput();

    Channel &m_channel;
    size_t m_chunk;
    uint64_t m_othersSeen; // g_samplesOut as this synthesis last saw it
    const std::function<void()> m_whileWaiting;
    CAudioOutput *m_primary = nullptr;
    CAudioOutput *m_target = nullptr;
    bool m_outputFailed = false;
    int m_gain = 100;
    std::unique_ptr<CTimeStretch> m_stretch;
    bool m_stretching = false;
    // WAV channel: the writer, and the part file when earlier audio is kept.
    std::unique_ptr<CWavWriter> m_wav;
    // Open genfile.
    std::unique_ptr<CWavWriter> m_genfile;
    fs::path m_genfilePath;
    bool m_genfileFailed = false;
    // WAV channel: the texts as UTF-8 and the number of groups of pieces of
    // each, and the renderer of the groups (none: they are synthesised here).
    std::vector<std::string> m_utf8;
    std::vector<size_t> m_groupCounts;
    std::unique_ptr<CPieceRenderer> m_renderer;
    // The spoken piece: samples written so far, where its words begin
    // (sample, character), and whether it stopped for an urgent channel.
    size_t m_pieceSamples = 0;
    std::vector<std::pair<size_t, size_t>> m_words;
    bool m_yielded = false;
};

int SynthCallback(short *wav, int count, espeak_EVENT *events)
{
    CSynthesis *synthesis = g_active;
    if (!synthesis || synthesis->Aborted())
        return 1;
    if (!synthesis->NoteBuffer(wav && count > 0 ? static_cast<size_t>(count) : 0, events))
        return 1;
    if (wav && count > 0 && !synthesis->Speech(wav, static_cast<size_t>(count)))
        return 1;
    return 0;
}

int32_t CSynthesis::Run(std::string_view text)
{
    if (m_channel.aborted.load())
        return TTS_ERR_ABORTED;
    std::vector<MarkupItem> items = ParseMarkup(text);
    if (m_channel.device) {
        m_primary = m_channel.device.get();
    } else {
        if (!OpenWavOutput(items))
            return TTS_ERR_OUTPUT;
        m_primary = m_wav.get();
    }
    m_target = m_primary;
    m_gain = MapSettings(m_channel.voice, m_channel.speed, m_channel.pitch, m_channel.volume).gain;

    if (!m_channel.device)
        OpenRenderer(items); // after the file's layout is chosen from the texts' sizes
    size_t textItem = 0;
    for (const MarkupItem &item : items) {
        if (Aborted())
            break;
        switch (item.kind) {
        case MarkupItem::Kind::Text:
            if (m_channel.device)
                SpeakText(item.text, true, item.offset);
            else if (m_renderer)
                SpeakRendered(m_groupCounts[textItem]);
            else
                SpeakText(m_utf8[textItem], false, 0);
            ++textItem;
            break;
        case MarkupItem::Kind::Play:
            Play(item.text);
            break;
        case MarkupItem::Kind::Break:
            Pause(item.breakMs);
            break;
        case MarkupItem::Kind::GenfileBegin:
            BeginGenfile(item.text);
            break;
        case MarkupItem::Kind::GenfileEnd:
            EndGenfile();
            break;
        }
    }
    EndGenfile();
    m_renderer.reset(); // its workers end now, also after an abort

    const bool aborted = Aborted();
    bool outputOk = !m_outputFailed;
    if (m_channel.device) {
        // The synthesising thread flushes its own output: pcaudiolib must not
        // flush from another thread while a write runs.
        if (aborted)
            m_channel.device->Flush();
        else
            m_channel.device->Drain();
    } else {
        outputOk = CloseWavOutput() && outputOk;
    }
    if (!outputOk)
        return TTS_ERR_OUTPUT;
    return m_channel.aborted.load() ? TTS_ERR_ABORTED : TTS_OK;
}

// A WAV channel's texts become UTF-8 at once (their 8-bit copies go), and
// their pieces are handed to the renderer, which renders ahead of the writing
// across recordings and pauses.
void CSynthesis::OpenRenderer(std::vector<MarkupItem> &items)
{
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        m_utf8.push_back(AnsiTextToUtf8(item.text));
        std::string().swap(item.text);
    }
    // A group never spans markup: what follows a recording, a pause or a
    // genfile starts from the same state wherever it stands.
    std::vector<std::vector<std::string_view>> groups;
    for (const std::string &utf8 : m_utf8) {
        std::vector<std::vector<std::string_view>> itemGroups = GroupPieces(SplitPieces(utf8));
        m_groupCounts.push_back(itemGroups.size());
        std::move(itemGroups.begin(), itemGroups.end(), std::back_inserter(groups));
    }
    if (groups.empty())
        return;
    const SynthParameters p = MapSettings(m_channel.voice, m_channel.speed, m_channel.pitch, m_channel.volume);
    m_renderer = CPieceRenderer::Open(Synth().renderServer, m_channel.voice.SelectName(), p.rate, p.pitch, p.stretch,
        std::move(groups), RenderWorkerCount(m_channel.wavWorkers), Synth().sampleRate);
    if (!m_renderer)
        qCDebug(lcEngine) << "no render server; the WAV file is synthesised in this process";
}

void CSynthesis::SpeakRendered(size_t groups)
{
    const CPieceRenderer::Sink sink = [this](const int16_t *samples, size_t count) { return Write(samples, count); };
    for (size_t i = 0; i < groups && !Aborted(); ++i) {
        const CPieceRenderer::Result result = m_renderer->Next(sink, m_channel.aborted);
        if (result == CPieceRenderer::Result::Failed) {
            m_outputFailed = true; // a worker died: the file is not complete
            return;
        }
        if (result == CPieceRenderer::Result::Stopped)
            return;
    }
}

void CSynthesis::SpeakText(const std::string &text, bool ansi, size_t offset)
{
    // Pieces of an 8-bit text are cut in it, so their offsets are those of the
    // text the caller handed over.
    for (std::string_view piece : SplitPieces(text)) {
        const std::string utf8 = ansi ? AnsiTextToUtf8(piece) : std::string(piece);
        std::string_view rest = utf8;
        bool reported = !ansi;
        for (;;) {
            CTurn turn(Synth().turns, m_channel.urgent.load(), m_channel.aborted, m_whileWaiting);
            if (!turn || Aborted())
                return;
            if (!SelectVoice(m_channel.voice))
                return;
            const SynthParameters p = MapSettings(m_channel.voice, m_channel.speed, m_channel.pitch, m_channel.volume);
            espeak_SetParameter(espeakRATE, p.rate, 0);
            espeak_SetParameter(espeakPITCH, p.pitch, 0);
            m_gain = p.gain;
            m_stretching = p.stretch < 1.0;
            if (m_stretching) {
                if (!m_stretch)
                    m_stretch = std::make_unique<CTimeStretch>(Synth().sampleRate);
                m_stretch->SetSpeed(p.stretch);
            }
            if (!reported) {
                // Where its first word begins, not the blank before it.
                const size_t lead = std::min(piece.find_first_not_of(" \t\r\n\f\v"), piece.size());
                ReportProgress(offset + static_cast<size_t>(piece.data() - text.data()) + lead);
                reported = true;
            }
            m_pieceSamples = 0;
            m_words.clear();
            m_yielded = false;
            // Plain text only: without espeakSSML and espeakPHONEMES nothing in the
            // text can reach the synthesiser's own markup.
            const std::string terminated(rest);
            g_active = this;
            espeak_Synth(terminated.c_str(), terminated.size() + 1, 0, POS_CHARACTER, 0,
                espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
            g_active = nullptr;
            if (!m_yielded || Aborted()) {
                if (m_stretching && !Aborted())
                    m_stretch->Flush([this](const int16_t *s, size_t n) { return Write(s, n); });
                EndOfPiece();
                break;
            }
            // An urgent channel waits: what is queued of this piece is dropped
            // before the turn goes, and the piece goes on at the heard word.
            if (m_stretching)
                m_stretch->Flush([](const int16_t *, size_t) { return true; });
            m_target->Flush();
            rest.remove_prefix(ResumeOffset(rest));
        }
    }
}

// Byte offset in the piece of the word that was being heard when the piece
// stopped; 0 when no word had begun.
size_t CSynthesis::ResumeOffset(std::string_view utf8) const
{
    const size_t lag = static_cast<size_t>(Synth().sampleRate) * kHeardLagMs / 1000;
    const size_t heard = m_pieceSamples > lag ? m_pieceSamples - lag : 0;
    size_t character = 0;
    bool found = false;
    for (const auto &[sample, c] : m_words) {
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

void CSynthesis::ReportProgress(size_t offset)
{
    if (TTS_ProgressCallback callback = m_channel.progress.load())
        callback(m_channel.progressContext.load(), static_cast<uint32_t>(offset));
}

// Before the turn goes to another channel, this channel's audio has played, so
// the two never sound mixed.
void CSynthesis::EndOfPiece()
{
    if (m_target->IsDevice() && !Aborted() && Synth().turns.HasWaiters())
        m_target->Drain();
}

void CSynthesis::Play(const std::string &devicePath)
{
    const auto host = DeviceHostPath(devicePath, false);
    if (!host) {
        qCDebug(lcEngine) << "recording not found:" << devicePath.c_str();
        return;
    }
    auto samples = LoadRecording(*host, Synth().sampleRate);
    if (!samples)
        return;
    CTurn turn(Synth().turns, m_channel.urgent.load(), m_channel.aborted, m_whileWaiting);
    if (!turn)
        return;
    Write(samples->data(), samples->size());
    EndOfPiece();
}

void CSynthesis::Pause(uint32_t ms)
{
    const std::vector<int16_t> silence(m_chunk, 0);
    size_t frames = static_cast<size_t>(Synth().sampleRate) * ms / 1000;
    CTurn turn(Synth().turns, m_channel.urgent.load(), m_channel.aborted, m_whileWaiting);
    if (!turn)
        return;
    while (frames > 0 && !Aborted()) {
        const size_t n = std::min(frames, silence.size());
        if (!Write(silence.data(), n))
            break;
        frames -= n;
    }
    EndOfPiece();
}

void CSynthesis::BeginGenfile(const std::string &devicePath)
{
    const auto host = DeviceHostPath(devicePath, true);
    if (!host) {
        qCDebug(lcEngine) << "genfile path cannot be resolved, text spoken:" << devicePath.c_str();
        return;
    }
    m_genfile = CWavWriter::Create(*host, Synth().sampleRate);
    if (!m_genfile)
        return;
    m_genfilePath = *host;
    m_genfileFailed = false;
    m_target = m_genfile.get();
}

void CSynthesis::EndGenfile()
{
    if (!m_genfile)
        return;
    m_target = m_primary;
    // Only a complete recording takes the file's name; the writer renames it into place.
    if (m_genfileFailed || m_channel.aborted.load())
        m_genfile->Discard();
    else if (!m_genfile->Close())
        qCDebug(lcEngine) << "genfile cannot be completed:" << m_genfilePath.c_str();
    m_genfile.reset();
}

// What the text's items could add to the file, generously.
uint64_t CSynthesis::EstimateFrames(const std::vector<MarkupItem> &items) const
{
    const int sampleRate = Synth().sampleRate;
    const int wordsPerMinute
        = MapSettings(m_channel.voice, m_channel.speed, m_channel.pitch, m_channel.volume).wordsPerMinute;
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

bool CSynthesis::OpenWavOutput(const std::vector<MarkupItem> &items)
{
    // Audio of earlier syntheses on this channel is kept: it is copied into the
    // new file, which replaces the old one only when it is closed.
    const int64_t kept = WavFrames(m_channel.wavPath);
    const WavLayout layout = ChooseWavLayout(static_cast<uint64_t>(std::max<int64_t>(kept, 0)) + EstimateFrames(items));
    if (layout == WavLayout::Rf64)
        qCInfo(lcEngine) << "the audio may pass 4 GB; the WAV file is written as RF64:" << m_channel.wavPath.c_str();
    m_wav = CWavWriter::Create(m_channel.wavPath, Synth().sampleRate, layout);
    if (m_wav && kept > 0 && !CopyWavInto(m_channel.wavPath, *m_wav))
        m_wav.reset();
    return m_wav != nullptr;
}

bool CSynthesis::CloseWavOutput()
{
    const bool ok = m_wav->Close();
    m_wav.reset();
    return ok;
}

std::shared_ptr<Channel> FindChannel(TTS_API api, TTS_CHANNEL channel)
{
    CHandles &h = Handles();
    std::lock_guard lock(h.mutex);
    auto it = h.channels.find(channel);
    if (it == h.channels.end() || it->second->api != api)
        return nullptr;
    return it->second;
}

// Removes a channel from the tables and stops its synthesis; the caller holds
// the tables' mutex. The channel's output goes when its last user lets go.
void CloseChannelLocked(CHandles &h, uint32_t id)
{
    auto it = h.channels.find(id);
    if (it == h.channels.end())
        return;
    it->second->aborted = true;
    if (auto engine = h.engines.find(it->second->engine); engine != h.engines.end())
        std::erase(engine->second->channels, id);
    h.channels.erase(it);
}

void ShutdownEngineLocked(CHandles &h, uint32_t engineId)
{
    auto it = h.engines.find(engineId);
    if (it == h.engines.end())
        return;
    const std::vector<uint32_t> channels = it->second->channels;
    for (uint32_t c : channels)
        CloseChannelLocked(h, c);
    h.engines.erase(engineId);
}

std::optional<VoiceData> ReadVoiceFolder(const char *voiceFolder)
{
    std::string path = voiceFolder;
    if (path.empty())
        return std::nullopt;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += kVoiceFileName;
    const auto host = DeviceHostPath(path, false);
    if (!host) {
        qCDebug(lcEngine) << "voice file not found:" << path.c_str();
        return std::nullopt;
    }
    // A regular file only, opened without blocking (a FIFO under the name must
    // not hang the engine's start), and a voice file is a few lines long.
    constexpr size_t kMaxVoiceFileBytes = 64 * 1024;
    const int fd = platform::OpenRegularHostFile(*host);
    std::string content;
    bool readable = fd >= 0;
    while (readable && content.size() <= kMaxVoiceFileBytes) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readable = got == 0;
            break;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0)
        ::close(fd);
    if (!readable || content.size() > kMaxVoiceFileBytes) {
        qCDebug(lcEngine) << "voice file cannot be read:" << host->c_str();
        return std::nullopt;
    }
    auto voice = ParseVoiceData(content);
    if (!voice)
        qCDebug(lcEngine) << "voice file is not valid:" << host->c_str();
    return voice;
}

} // namespace

void SetAudioObserver(AudioObserver observer)
{
    std::lock_guard lock(g_observerMutex);
    g_observer = observer ? std::make_shared<const AudioObserver>(std::move(observer)) : nullptr;
}

} // namespace engine

using namespace engine;

int32_t TTS_InitAPI(TTS_API *apiHandle)
{
    if (!apiHandle)
        return TTS_ERR_ARGUMENT;
    *apiHandle = 0;
    std::call_once(g_initOnce, InitialiseSynthesiser);
    if (Synth().sampleRate <= 0)
        return TTS_ERR_INIT;
    CHandles &h = Handles();
    std::lock_guard lock(h.mutex);
    *apiHandle = h.NewId();
    h.apis[*apiHandle] = 0;
    return TTS_OK;
}

int32_t TTS_StartupEngine(TTS_API apiHandle, const char *voiceFolder, TTS_ENGINE *engineHandle)
{
    if (!voiceFolder || !engineHandle)
        return TTS_ERR_ARGUMENT;
    CHandles &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        if (!h.apis.contains(apiHandle))
            return TTS_ERR_HANDLE;
    }
    auto voice = ReadVoiceFolder(voiceFolder);
    if (!voice)
        return TTS_ERR_VOICE;
    {
        // Loading the voice now makes the first piece start at once.
        // Only when the synthesiser is free: an engine started for typed
        // text must not wait for a document's piece.
        if (Synth().turns.TryAcquire()) {
            const bool selected = SelectVoice(*voice);
            Synth().turns.Release();
            if (!selected)
                return TTS_ERR_VOICE;
        }
    }
    std::lock_guard lock(h.mutex);
    auto api = h.apis.find(apiHandle);
    if (api == h.apis.end())
        return TTS_ERR_HANDLE;
    if (api->second != 0)
        ShutdownEngineLocked(h, api->second);
    auto engine = std::make_shared<Engine>();
    engine->id = h.NewId();
    engine->api = apiHandle;
    engine->voice = *voice;
    h.engines[engine->id] = engine;
    api->second = engine->id;
    *engineHandle = engine->id;
    return TTS_OK;
}

int32_t TTS_NewFileChannel(TTS_API apiHandle, TTS_ENGINE *engineHandle, const char *outputName, uint32_t /*reserved*/,
    TTS_CHANNEL *channelHandle)
{
    if (!engineHandle || !outputName || !channelHandle)
        return TTS_ERR_ARGUMENT;
    auto channel = std::make_shared<Channel>();
    CHandles &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto engine = h.engines.find(*engineHandle);
        if (engine == h.engines.end() || engine->second->api != apiHandle)
            return TTS_ERR_HANDLE;
        channel->voice = engine->second->voice;
    }
    if (*outputName == '\0') {
        channel->device = CDeviceOutput::Open(Synth().sampleRate);
        if (!channel->device)
            return TTS_ERR_OUTPUT;
    } else {
        const auto host = DeviceHostPath(outputName, true);
        if (!host) {
            qCDebug(lcEngine) << "WAV path cannot be resolved:" << outputName;
            return TTS_ERR_OUTPUT;
        }
        // An empty, valid file from the start: the name can be opened and stays readable.
        auto writer = CWavWriter::Create(*host, Synth().sampleRate);
        if (!writer || !writer->Close())
            return TTS_ERR_OUTPUT;
        channel->wavPath = *host;
    }
    std::lock_guard lock(h.mutex);
    auto engine = h.engines.find(*engineHandle);
    if (engine == h.engines.end() || engine->second->api != apiHandle)
        return TTS_ERR_HANDLE; // shut down meanwhile
    channel->id = h.NewId();
    channel->api = apiHandle;
    channel->engine = engine->second->id;
    engine->second->channels.push_back(channel->id);
    h.channels[channel->id] = channel;
    *channelHandle = channel->id;
    return TTS_OK;
}

static int32_t SetChannelValue(TTS_API apiHandle, TTS_CHANNEL channelHandle, std::atomic<int> Channel::*member,
    const SettingRange &range, uint32_t value)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    ((*channel).*member) = ClampSetting(range, value);
    return TTS_OK;
}

int32_t TTS_SetSpeed(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t speed)
{
    return SetChannelValue(apiHandle, channelHandle, &Channel::speed, kSpeedRange, speed);
}

int32_t TTS_SetPitch(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t pitch)
{
    return SetChannelValue(apiHandle, channelHandle, &Channel::pitch, kPitchRange, pitch);
}

int32_t TTS_SetVolume(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t volume)
{
    return SetChannelValue(apiHandle, channelHandle, &Channel::volume, kVolumeRange, volume);
}

int32_t TTS_SetUrgent(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t urgent)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->urgent = urgent != 0;
    return TTS_OK;
}

int32_t TTS_SetWavWorkers(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t workers)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->wavWorkers = workers;
    return TTS_OK;
}

int32_t TTS_SetProgressCallback(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_ProgressCallback callback, void *context)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->progressContext = context;
    channel->progress = callback;
    return TTS_OK;
}

int32_t TTS_SetOutputCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_OutputCallback callback, void *context)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->outputContext = context;
    channel->output = callback;
    return TTS_OK;
}

int32_t TTS_SynthesizeString(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *text)
{
    if (!text)
        return TTS_ERR_ARGUMENT;
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    std::lock_guard lock(channel->synthesis);
    CSynthesis synthesis(*channel);
    return synthesis.Run(text);
}

int32_t TTS_CloseChannel(TTS_API apiHandle, TTS_CHANNEL *channelHandle)
{
    if (!channelHandle)
        return TTS_ERR_ARGUMENT;
    const TTS_CHANNEL id = *channelHandle;
    *channelHandle = 0;
    if (id == 0)
        return TTS_OK;
    CHandles &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto it = h.channels.find(id);
        if (it == h.channels.end() || it->second->api != apiHandle)
            return TTS_ERR_HANDLE;
        CloseChannelLocked(h, id);
    }
    Synth().turns.Wake();
    return TTS_OK;
}

int32_t TTS_ShutdownEngine(TTS_API apiHandle)
{
    CHandles &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto api = h.apis.find(apiHandle);
        if (api == h.apis.end())
            return TTS_ERR_HANDLE;
        if (api->second == 0)
            return TTS_OK;
        ShutdownEngineLocked(h, api->second);
        api->second = 0;
    }
    Synth().turns.Wake();
    return TTS_OK;
}

int32_t TTS_Abort(TTS_API apiHandle, TTS_CHANNEL channelHandle)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->aborted = true;
    Synth().turns.Wake();
    return TTS_OK;
}

int32_t TTS_EstimateWavBytes(const char *voiceFolder, uint64_t textBytes, uint32_t speed, uint64_t *bytes)
{
    if (!voiceFolder || !bytes)
        return TTS_ERR_ARGUMENT;
    const auto voice = ReadVoiceFolder(voiceFolder);
    if (!voice)
        return TTS_ERR_VOICE;
    const int wordsPerMinute
        = MapSettings(*voice, ClampSetting(kSpeedRange, speed), kPitchRange.normal, kVolumeRange.normal).wordsPerMinute;
    *bytes = WavFileBytes(EstimateSpeechFrames(textBytes, wordsPerMinute, kSpeechSampleRate));
    return 0;
}
