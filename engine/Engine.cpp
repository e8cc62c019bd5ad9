// The speech engine library on espeak-ng: the operations of ttsengine.h on
// the handle tables of HandleTable.h. See ttsengine.h for the contract.
//
// Where a text becomes audio: Synthesis.h (one call of TTS_SynthesizeString),
// PieceSpeaker.h (pieces synthesised in this process, and yielding to urgent
// channels), RenderingClient.h (a WAV channel's pieces rendered by worker
// processes: the client PieceRenderer.h, the server, the rendering process and
// the workers in RenderServer.h, RenderingProcess.h and RenderWorker.h, the
// socket's framing in RenderProtocol.h). Where audio goes: ChannelOutput.h and the sinks of
// AudioOutput.h. Where a channel waits: TurnScheduler.h. The one synthesiser
// of the process: Synthesiser.h.
#include "ttsengine.h"

#include "Channel.h"
#include "DeviceOutput.h"
#include "DeviceText.h"
#include "Encoders.h"
#include "EngineLog.h"
#include "HandleTable.h"
#include "Synthesis.h"
#include "Synthesiser.h"
#include "VoiceFolder.h"
#include "WavLayout.h"
#include "WavWriter.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcEngine, "narrel.engine", QtInfoMsg)

namespace engine {
namespace {

CHandleTable &Handles()
{
    return CHandleTable::Instance();
}

CSynthesiser &Synth()
{
    return CSynthesiser::Instance();
}

std::shared_ptr<Channel> FindChannel(TTS_API api, TTS_CHANNEL channel)
{
    return Handles().FindChannel(api, channel);
}

} // namespace
} // namespace engine

using namespace engine;

int32_t TTS_InitAPI(TTS_API *apiHandle)
{
    if (!apiHandle)
        return TTS_ERR_ARGUMENT;
    *apiHandle = 0;
    if (!Synth().Initialise())
        return TTS_ERR_INIT;
    CHandleTable &h = Handles();
    std::lock_guard lock(h.mutex);
    *apiHandle = h.NewId();
    h.apis[*apiHandle] = 0;
    return TTS_OK;
}

int32_t TTS_StartupEngine(TTS_API apiHandle, const char *voiceFolder, TTS_ENGINE *engineHandle)
{
    if (!voiceFolder || !engineHandle)
        return TTS_ERR_ARGUMENT;
    CHandleTable &h = Handles();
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
        if (Synth().Turns().TryAcquire()) {
            const bool selected = Synth().SelectVoice(*voice);
            Synth().Turns().Release();
            if (!selected)
                return TTS_ERR_VOICE;
        }
    }
    std::lock_guard lock(h.mutex);
    auto api = h.apis.find(apiHandle);
    if (api == h.apis.end())
        return TTS_ERR_HANDLE;
    if (api->second != 0)
        h.ShutdownEngineLocked(api->second);
    auto engine = std::make_shared<Engine>();
    engine->id = h.NewId();
    engine->api = apiHandle;
    engine->voice = *voice;
    engine->voiceFolder = voiceFolder;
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
    CHandleTable &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto engine = h.engines.find(*engineHandle);
        if (engine == h.engines.end() || engine->second->api != apiHandle)
            return TTS_ERR_HANDLE;
        channel->voice = engine->second->voice;
        channel->voiceFolder = engine->second->voiceFolder;
    }
    if (*outputName == '\0') {
        channel->device = CDeviceOutput::Open(Synth().SampleRate());
        if (!channel->device)
            return TTS_ERR_OUTPUT;
    } else {
        const auto host = DeviceHostPath(outputName, true);
        if (!host) {
            qCDebug(lcEngine) << "WAV path cannot be resolved:" << outputName;
            return TTS_ERR_OUTPUT;
        }
        // An empty, valid file from the start: the name can be opened and stays readable.
        auto writer = CWavWriter::Create(*host, Synth().SampleRate());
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
    CHandleTable &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto it = h.channels.find(id);
        if (it == h.channels.end() || it->second->api != apiHandle)
            return TTS_ERR_HANDLE;
        h.CloseChannelLocked(id);
    }
    Synth().Turns().Wake();
    return TTS_OK;
}

int32_t TTS_ShutdownEngine(TTS_API apiHandle)
{
    CHandleTable &h = Handles();
    {
        std::lock_guard lock(h.mutex);
        auto api = h.apis.find(apiHandle);
        if (api == h.apis.end())
            return TTS_ERR_HANDLE;
        if (api->second == 0)
            return TTS_OK;
        h.ShutdownEngineLocked(api->second);
        api->second = 0;
    }
    Synth().Turns().Wake();
    return TTS_OK;
}

int32_t TTS_Abort(TTS_API apiHandle, TTS_CHANNEL channelHandle)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->aborted = true;
    Synth().Turns().Wake();
    channel->control.Wake();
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

int32_t TTS_FileFormatWritable(uint32_t format)
{
    const std::optional<FileFormat> known = FileFormatFromNumber(format);
    if (!known)
        return TTS_ERR_ARGUMENT;
    return FileFormatWritable(*known, kSpeechSampleRate) ? TTS_OK : TTS_ERR_OUTPUT;
}

int32_t TTS_SetFileFormat(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t format)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    const int32_t writable = TTS_FileFormatWritable(format);
    if (writable == TTS_ERR_ARGUMENT || (writable != TTS_OK && !channel->device))
        return writable;
    channel->fileFormat = format;
    return TTS_OK;
}

int32_t TTS_SetFileTags(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *title, const char *artist)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    std::lock_guard lock(channel->tagsMutex);
    channel->title = title ? title : "";
    channel->artist = artist ? artist : "";
    return TTS_OK;
}

int32_t TTS_SetChapters(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets, const char *const *titles)
{
    if (count > 0 && (!offsets || !titles))
        return TTS_ERR_ARGUMENT;
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    std::vector<std::pair<uint32_t, std::string>> chapters;
    for (uint32_t i = 0; i < count; ++i)
        chapters.emplace_back(offsets[i], titles[i] ? titles[i] : "");
    std::stable_sort(chapters.begin(), chapters.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::lock_guard lock(channel->tagsMutex);
    channel->chapters = std::move(chapters);
    return TTS_OK;
}

int32_t TTS_SetSubtitles(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *vttPath, const char *lrcPath)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    std::lock_guard lock(channel->tagsMutex);
    channel->vttPath = vttPath ? vttPath : "";
    channel->lrcPath = lrcPath ? lrcPath : "";
    return TTS_OK;
}

int32_t TTS_Control(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t command)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    CReadingControl &control = channel->control;
    switch (command) {
    case TTS_CONTROL_PAUSE:
        control.Pause();
        break;
    case TTS_CONTROL_RESUME:
        control.Resume();
        break;
    case TTS_CONTROL_TOGGLE:
        control.Toggle();
        break;
    case TTS_CONTROL_PREVIOUS:
        control.Post(Jump::Previous);
        break;
    case TTS_CONTROL_NEXT:
        control.Post(Jump::Next);
        break;
    case TTS_CONTROL_PREVIOUS_PARAGRAPH:
        control.Post(Jump::PreviousParagraph);
        break;
    case TTS_CONTROL_NEXT_PARAGRAPH:
        control.Post(Jump::NextParagraph);
        break;
    case TTS_CONTROL_RESTART:
        control.Post(Jump::Restart);
        break;
    default:
        return TTS_ERR_ARGUMENT;
    }
    return TTS_OK;
}

int32_t TTS_IsPaused(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t *paused)
{
    if (!paused)
        return TTS_ERR_ARGUMENT;
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    *paused = channel->control.Paused() ? 1 : 0;
    return TTS_OK;
}

int32_t TTS_SetWordCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_WordCallback callback, void *context)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->wordContext = context;
    channel->word = callback;
    return TTS_OK;
}

int32_t TTS_SetSentencePause(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t milliseconds)
{
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    channel->control.sentencePauseMs = std::min<uint32_t>(milliseconds, kMaxSentencePauseMs);
    return TTS_OK;
}

int32_t TTS_SetVoiceRuns(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets,
    const char *const *voiceFolders, int32_t *results)
{
    if (count > 0 && (!offsets || !voiceFolders))
        return TTS_ERR_ARGUMENT;
    auto channel = FindChannel(apiHandle, channelHandle);
    if (!channel)
        return TTS_ERR_HANDLE;
    int32_t status = TTS_OK;
    std::vector<VoiceRun> runs;
    for (uint32_t i = 0; i < count; ++i) {
        VoiceRun run;
        run.offset = offsets[i];
        std::optional<VoiceData> voice;
        if (voiceFolders[i])
            voice = ReadVoiceFolder(voiceFolders[i]);
        // As at an engine's start: the synthesiser is asked whether it knows
        // the voice only when it is free, and is asked again when it is used.
        if (voice && Synth().Turns().TryAcquire()) {
            const bool selected = Synth().SelectVoice(*voice);
            Synth().Turns().Release();
            if (!selected)
                voice.reset();
        }
        if (results)
            results[i] = voice ? TTS_OK : TTS_ERR_VOICE;
        if (voice) {
            run.voice = *voice;
            run.voiceFolder = voiceFolders[i];
        } else {
            qCWarning(lcEngine) << "voice folder" << (voiceFolders[i] ? voiceFolders[i] : "(none)")
                                << "has no usable voice; its text is read in the channel's voice";
            status = TTS_ERR_VOICE;
            run.voice = channel->voice;
            run.voiceFolder = channel->voiceFolder;
        }
        runs.push_back(std::move(run));
    }
    std::stable_sort(
        runs.begin(), runs.end(), [](const VoiceRun &a, const VoiceRun &b) { return a.offset < b.offset; });
    std::lock_guard lock(channel->tagsMutex);
    channel->voiceRuns = std::move(runs);
    return status;
}

int32_t TTS_SentenceStarts(const char *text, uint32_t *offsets, uint8_t *paragraphs, uint32_t capacity, uint32_t *count)
{
    if (!text || !count)
        return TTS_ERR_ARGUMENT;
    const std::vector<MarkupItem> items = ParseMarkup(text);
    uint32_t found = 0;
    for (const ReadingStep &step : ReadingSteps(items)) {
        if (!step.IsText())
            continue;
        if (found < capacity) {
            const size_t lead = std::min(step.piece.find_first_not_of(" \t\r\n\f\v"), step.piece.size());
            if (offsets)
                offsets[found] = static_cast<uint32_t>(step.offset + lead);
            if (paragraphs)
                paragraphs[found] = step.paragraph ? 1 : 0;
        }
        ++found;
    }
    *count = found;
    return TTS_OK;
}
