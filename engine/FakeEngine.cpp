// The fake speech engine; see FakeEngine.h.
#include "FakeEngine.h"

#include "ttsengine.h"

#include "CodePage.h"
#include "Device.h"
#include "Files.h"
#include "Markup.h"
#include "PronunciationFile.h"
#include "VoiceData.h"
#include "WavLayout.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace engine::fake {
namespace {

struct FakeChannel
{
    uint32_t api = 0;
    uint32_t engine = 0;
    bool aborted = false;
    TTS_ProgressCallback progress = nullptr;
    void *progressContext = nullptr;
    TTS_OutputCallback output = nullptr;
    void *outputContext = nullptr;
    TTS_WordCallback word = nullptr;
    void *wordContext = nullptr;
    bool paused = false;
    std::vector<uint32_t> jumps; // TTS_CONTROL_* jumps not yet carried out
    uint32_t sentencePause = 0;
    std::vector<std::pair<uint32_t, std::string>> voiceRuns; // for the next synthesis: offset, voice folder
};

// Whether the fake's piece i begins a paragraph: the first, and each after an
// empty line (its line ends "\n" or "\r\n").
bool BeginsParagraph(const std::string &text, const std::vector<uint32_t> &starts, size_t i)
{
    if (i == 0)
        return true;
    const size_t before = text.find_last_not_of(" \r", starts[i] - 1);
    if (before == std::string::npos || before == 0 || text[before] != '\n')
        return false;
    const size_t earlier = text.find_last_not_of(" \r", before - 1);
    return earlier != std::string::npos && text[earlier] == '\n';
}

// The piece a jump leads to from piece `at` (the fake counts each piece as
// just begun, so "previous" goes to the piece before); starts.size() for the end.
size_t FakeJumpTarget(const std::string &text, const std::vector<uint32_t> &starts, size_t at, uint32_t command)
{
    if (starts.empty())
        return at;
    auto paragraph = [&](size_t i) { return BeginsParagraph(text, starts, i); };
    switch (command) {
    case TTS_CONTROL_NEXT:
        return std::min(at + 1, starts.size());
    case TTS_CONTROL_PREVIOUS:
        return at > 0 ? std::min(at, starts.size()) - 1 : 0;
    case TTS_CONTROL_NEXT_PARAGRAPH:
        for (size_t i = at + 1; i < starts.size(); ++i)
            if (paragraph(i))
                return i;
        return starts.size();
    case TTS_CONTROL_PREVIOUS_PARAGRAPH: {
        size_t i = std::min(at, starts.size() - 1);
        while (i > 0 && !paragraph(i))
            --i;
        if (i == at && i > 0) {
            --i;
            while (i > 0 && !paragraph(i))
                --i;
        }
        return i;
    }
    case TTS_CONTROL_RESTART:
        return 0;
    default:
        return at;
    }
}

// Offsets where the fake's pieces begin: the start and after every ". ", "! ",
// "? " or line end, at the first character that is not blank.
std::vector<uint32_t> PieceStarts(const std::string &text)
{
    constexpr const char *kBlanks = " \t\r\n";
    std::vector<uint32_t> starts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool end = text[i] == '\n'
            || ((text[i] == '.' || text[i] == '!' || text[i] == '?') && i + 1 < text.size() && text[i + 1] == ' ');
        if (end) {
            if (text.find_first_not_of(kBlanks, start) < i + 1)
                starts.push_back(static_cast<uint32_t>(text.find_first_not_of(kBlanks, start)));
            start = i + 1;
        }
    }
    if (start < text.size() && text.find_first_not_of(kBlanks, start) != std::string::npos)
        starts.push_back(static_cast<uint32_t>(text.find_first_not_of(kBlanks, start)));
    return starts;
}

// The voice name of a voice folder's voice.vdf; empty when it names none.
std::string VoiceName(std::string folder)
{
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += '\\';
    std::string bytes;
    if (!platform::ReadWholeFile(platform::AnsiToUnicode(folder + "voice.vdf"), bytes))
        return {};
    const auto voice = ParseVoiceData(bytes);
    return voice ? voice->voice : std::string();
}

// The text as spoken: each part with the dictionary of its voice (the
// engine's before the first run).
std::string Spoken(const std::string &text, const std::string &voiceFolder, const std::string &voiceName,
    const std::vector<std::pair<uint32_t, std::string>> &runs)
{
    const auto dictionary = LoadPronunciation(PronunciationPath(voiceFolder, voiceName));
    auto dictionaryAt = [&](size_t offset) {
        std::string folder;
        for (const auto &[at, runFolder] : runs)
            if (at <= offset)
                folder = runFolder;
        return folder.empty() ? dictionary : LoadPronunciation(PronunciationPath(folder, VoiceName(folder)));
    };
    CPronunciationBudget budget;
    std::string spoken;
    for (const MarkupItem &item : ParseMarkup(text)) {
        if (item.kind == MarkupItem::Kind::Play)
            spoken += "<play file=\"" + platform::AnsiToUtf8(item.text) + "\"></play>";
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        // Cut where a run begins.
        std::vector<size_t> cuts { item.offset };
        for (const auto &run : runs)
            if (run.first > item.offset && run.first < item.offset + item.text.size())
                cuts.push_back(run.first);
        cuts.push_back(item.offset + item.text.size());
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const std::string part = item.text.substr(cuts[i] - item.offset, cuts[i + 1] - cuts[i]);
            spoken += platform::AnsiToUtf8(PrepareText(*dictionaryAt(cuts[i]), part, budget).text);
        }
    }
    return spoken;
}

struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    std::map<std::string, int32_t, std::less<>> failures;
    std::chrono::milliseconds synthesisTime { 0 };
    bool hang = false;
    std::function<void(const Call &)> hook;
    int running = 0;
    int hanging = 0;
    uint32_t nextId = 1;
    std::map<uint32_t, uint32_t> apis; // API handle -> engine (0: none)
    std::set<uint32_t> engines;
    std::map<uint32_t, std::pair<std::string, std::string>> voices; // engine -> voice folder, voice name
    std::map<uint32_t, FakeChannel> channels;

    // Returns the forced failure of an operation, 0 when none.
    int32_t Failure(std::string_view operation) const
    {
        auto it = failures.find(operation);
        return it == failures.end() ? 0 : it->second;
    }
    int32_t Record(Call call)
    {
        if (hook)
            hook(call);
        calls.push_back(call);
        return call.result;
    }
    void CloseChannel(uint32_t id)
    {
        channels.erase(id);
        changed.notify_all();
    }
    void ShutdownEngine(uint32_t engine)
    {
        std::erase_if(channels, [engine](const auto &c) { return c.second.engine == engine; });
        engines.erase(engine);
        changed.notify_all();
    }
    bool ChannelOf(uint32_t api, uint32_t channel) const
    {
        auto it = channels.find(channel);
        return it != channels.end() && it->second.api == api;
    }
};

State &S()
{
    static State state;
    return state;
}

int32_t SetValue(const char *operation, TTS_API api, TTS_CHANNEL channel, uint32_t value)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure(operation);
    if (result == 0 && !s.ChannelOf(api, channel))
        result = TTS_ERR_HANDLE;
    return s.Record({ operation, api, channel, {}, value, result, {}, {} });
}

} // namespace

void SetCallHook(std::function<void(const Call &)> hook)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    s.hook = std::move(hook);
}

void Reset()
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
    s.failures.clear();
    s.synthesisTime = std::chrono::milliseconds(0);
    s.hang = false;
    s.hook = nullptr;
    s.apis.clear();
    s.engines.clear();
    s.voices.clear();
    s.channels.clear(); // running syntheses end at once
    s.changed.notify_all();
}

std::vector<Call> Calls()
{
    std::lock_guard lock(S().mutex);
    return S().calls;
}

std::vector<Call> CallsOf(std::string_view operation)
{
    std::vector<Call> result;
    // Calls returns a copy, so moving elements out of it leaves the log intact.
    for (Call &c : Calls())
        if (c.operation == operation)
            result.push_back(std::move(c));
    return result;
}

// The failure applies to every later call of the operation until it is set to 0 or Reset runs.
void FailOperation(std::string_view operation, int32_t status)
{
    std::lock_guard lock(S().mutex);
    if (status == 0)
        S().failures.erase(std::string(operation));
    else
        S().failures[std::string(operation)] = status;
}

void SetSynthesisTime(std::chrono::milliseconds time)
{
    std::lock_guard lock(S().mutex);
    S().synthesisTime = time;
}

void HangSynthesis(bool hang)
{
    std::lock_guard lock(S().mutex);
    S().hang = hang;
    S().changed.notify_all();
}

bool WaitForHang(std::chrono::milliseconds timeout)
{
    State &s = S();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] { return s.hanging > 0; });
}

// Returns false on timeout. A synthesis that has already ended is not noticed, so the synthesis
// time must be long enough to be caught running.
bool WaitForSynthesis(std::chrono::milliseconds timeout)
{
    State &s = S();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] { return s.running > 0; });
}

size_t StartedEngines()
{
    std::lock_guard lock(S().mutex);
    return S().engines.size();
}

size_t OpenChannels()
{
    std::lock_guard lock(S().mutex);
    return S().channels.size();
}

} // namespace engine::fake

using namespace engine::fake;

int32_t TTS_InitAPI(TTS_API *apiHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_InitAPI");
    if (!apiHandle)
        result = TTS_ERR_ARGUMENT;
    uint32_t id = 0;
    if (result == 0) {
        id = s.nextId++;
        s.apis[id] = 0;
    }
    if (apiHandle)
        *apiHandle = id;
    return s.Record({ "TTS_InitAPI", id, 0, {}, 0, result, {}, {} });
}

static bool HasVoiceFile(const char *voiceFolder)
{
    std::string path = voiceFolder;
    if (path.empty())
        return false;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += "voice.vdf";
    return platform::HostPath(platform::AnsiToUnicode(path), platform::Resolve::Existing).has_value();
}

int32_t TTS_StartupEngine(TTS_API apiHandle, const char *voiceFolder, TTS_ENGINE *engineHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_StartupEngine");
    if (result == 0 && (!voiceFolder || !engineHandle))
        result = TTS_ERR_ARGUMENT;
    auto api = s.apis.find(apiHandle);
    if (result == 0 && api == s.apis.end())
        result = TTS_ERR_HANDLE;
    // As the real engine: the voice folder holds a voice.vdf (its content is not read).
    if (result == 0 && !HasVoiceFile(voiceFolder))
        result = TTS_ERR_VOICE;
    uint32_t id = 0;
    if (result == 0) {
        if (api->second != 0)
            s.ShutdownEngine(api->second);
        id = s.nextId++;
        s.engines.insert(id);
        s.voices[id] = { voiceFolder, VoiceName(voiceFolder) };
        api->second = id;
        *engineHandle = id;
    }
    return s.Record({ "TTS_StartupEngine", apiHandle, id, voiceFolder ? voiceFolder : "", 0, result, {}, {} });
}

int32_t TTS_NewFileChannel(
    TTS_API apiHandle, TTS_ENGINE *engineHandle, const char *outputName, uint32_t reserved, TTS_CHANNEL *channelHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_NewFileChannel");
    if (result == 0 && (!engineHandle || !outputName || !channelHandle))
        result = TTS_ERR_ARGUMENT;
    if (result == 0) {
        auto api = s.apis.find(apiHandle);
        if (api == s.apis.end() || api->second != *engineHandle || !s.engines.contains(*engineHandle))
            result = TTS_ERR_HANDLE;
    }
    uint32_t id = 0;
    if (result == 0) {
        id = s.nextId++;
        FakeChannel &channel = s.channels[id];
        channel.api = apiHandle;
        channel.engine = *engineHandle;
        *channelHandle = id;
    }
    return s.Record({ "TTS_NewFileChannel", apiHandle, id, outputName ? outputName : "", reserved, result, {}, {} });
}

int32_t TTS_SetSpeed(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t speed)
{
    return SetValue("TTS_SetSpeed", apiHandle, channelHandle, speed);
}

int32_t TTS_SetPitch(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t pitch)
{
    return SetValue("TTS_SetPitch", apiHandle, channelHandle, pitch);
}

int32_t TTS_SetVolume(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t volume)
{
    return SetValue("TTS_SetVolume", apiHandle, channelHandle, volume);
}

int32_t TTS_SetWavWorkers(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t workers)
{
    return SetValue("TTS_SetWavWorkers", apiHandle, channelHandle, workers);
}

int32_t TTS_SetUrgent(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t urgent)
{
    return SetValue("TTS_SetUrgent", apiHandle, channelHandle, static_cast<uint32_t>(urgent));
}

int32_t TTS_SetProgressCallback(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_ProgressCallback callback, void *context)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetProgressCallback");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0) {
        s.channels[channelHandle].progress = callback;
        s.channels[channelHandle].progressContext = context;
    }
    return s.Record({ "TTS_SetProgressCallback", apiHandle, channelHandle, {}, callback ? 1u : 0u, result, {}, {} });
}

int32_t TTS_SetOutputCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_OutputCallback callback, void *context)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetOutputCallback");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0) {
        s.channels[channelHandle].output = callback;
        s.channels[channelHandle].outputContext = context;
    }
    return s.Record({ "TTS_SetOutputCallback", apiHandle, channelHandle, {}, callback ? 1u : 0u, result, {}, {} });
}

int32_t TTS_SynthesizeString(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *text)
{
    State &s = S();
    std::unique_lock lock(s.mutex);
    const std::string copy = text ? text : "";
    int32_t result = s.Failure("TTS_SynthesizeString");
    if (result == 0 && !text)
        result = TTS_ERR_ARGUMENT;
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0) {
        ++s.running;
        s.changed.notify_all();
        auto stopped = [&] {
            auto it = s.channels.find(channelHandle);
            return it == s.channels.end() || it->second.aborted;
        };
        // The synthesis time is shared out among the pieces; the progress
        // callback hears of each piece as it begins, the word callback of its
        // words then, the output callback of it as it ends (all without the
        // lock held). A pause holds the reading before a piece; a jump ends
        // the piece's time and goes to another.
        const std::vector<uint32_t> starts = PieceStarts(copy);
        const std::chrono::milliseconds share = s.synthesisTime / static_cast<long>(std::max<size_t>(starts.size(), 1));
        auto steered = [&] {
            auto it = s.channels.find(channelHandle);
            return it != s.channels.end() && (it->second.paused || !it->second.jumps.empty());
        };
        auto until = std::chrono::steady_clock::now();
        size_t i = 0;
        while (i < std::max<size_t>(starts.size(), 1) && !stopped()) {
            if (i < starts.size()) {
                const FakeChannel &channel = s.channels[channelHandle];
                if (TTS_ProgressCallback callback = channel.progress) {
                    void *context = channel.progressContext;
                    lock.unlock();
                    callback(context, starts[i]);
                    lock.lock();
                }
                // Paused: the output callback hears of the channel every 250 ms, as from the real engine.
                while (!s.changed.wait_for(lock, std::chrono::milliseconds(250), [&] {
                    auto it = s.channels.find(channelHandle);
                    return stopped() || !it->second.paused || !it->second.jumps.empty();
                })) {
                    if (TTS_OutputCallback callback = s.channels[channelHandle].output) {
                        void *context = s.channels[channelHandle].outputContext;
                        lock.unlock();
                        callback(context, 0);
                        lock.lock();
                    }
                }
                if (stopped())
                    break;
                const FakeChannel &now = s.channels[channelHandle];
                if (TTS_WordCallback callback = now.word; callback && now.jumps.empty()) {
                    void *context = now.wordContext;
                    const size_t end = i + 1 < starts.size() ? starts[i + 1] : copy.size();
                    for (size_t w = starts[i]; w < end;) {
                        const size_t stop = std::min(copy.find_first_of(" \n", w), end);
                        if (stop > w) {
                            lock.unlock();
                            callback(context, static_cast<uint32_t>(w), static_cast<uint32_t>(stop - w));
                            lock.lock();
                        }
                        w = copy.find_first_not_of(" \n", stop);
                        if (w == std::string::npos)
                            break;
                    }
                }
            }
            until += share;
            s.changed.wait_until(lock, until, [&] { return stopped() || steered(); });
            FakeChannel &channel = s.channels[channelHandle];
            if (!stopped() && !channel.jumps.empty()) {
                const std::vector<uint32_t> jumps = std::exchange(channel.jumps, {});
                for (uint32_t command : jumps)
                    i = FakeJumpTarget(copy, starts, i, command);
                until = std::chrono::steady_clock::now();
                continue;
            }
            if (!stopped() && channel.paused) {
                until = std::chrono::steady_clock::now();
                continue; // the piece again once resumed
            }
            if (i < starts.size() && !stopped()) {
                if (TTS_OutputCallback callback = channel.output) {
                    void *context = channel.outputContext;
                    lock.unlock();
                    callback(context, kPieceSamples);
                    lock.lock();
                }
            }
            if (i == 0 && s.hang && !stopped() && !starts.empty()) {
                ++s.hanging;
                s.changed.notify_all();
                s.changed.wait(lock, [&] { return stopped() || !s.hang; });
                --s.hanging;
                until = std::chrono::steady_clock::now();
            }
            ++i;
        }
        if (stopped())
            result = TTS_ERR_ABORTED;
        --s.running;
    }
    Call call { "TTS_SynthesizeString", apiHandle, channelHandle, copy, 0, result, {}, {} };
    const auto channel = s.channels.find(channelHandle);
    if (channel != s.channels.end())
        call.voiceRuns = std::exchange(channel->second.voiceRuns, {});
    if (result == 0 || result == TTS_ERR_ABORTED) {
        const auto voice = channel == s.channels.end() ? s.voices.end() : s.voices.find(channel->second.engine);
        if (voice != s.voices.end())
            call.spoken = Spoken(copy, voice->second.first, voice->second.second, call.voiceRuns);
    }
    return s.Record(std::move(call));
}

int32_t TTS_CloseChannel(TTS_API apiHandle, TTS_CHANNEL *channelHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    const uint32_t id = channelHandle ? *channelHandle : 0;
    int32_t result = s.Failure("TTS_CloseChannel");
    if (result == 0 && !channelHandle)
        result = TTS_ERR_ARGUMENT;
    if (result == 0 && id != 0) {
        if (s.ChannelOf(apiHandle, id))
            s.CloseChannel(id);
        else
            result = TTS_ERR_HANDLE;
    }
    if (channelHandle)
        *channelHandle = 0;
    return s.Record({ "TTS_CloseChannel", apiHandle, id, {}, 0, result, {}, {} });
}

int32_t TTS_ShutdownEngine(TTS_API apiHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_ShutdownEngine");
    auto api = s.apis.find(apiHandle);
    if (result == 0 && api == s.apis.end())
        result = TTS_ERR_HANDLE;
    uint32_t engine = 0;
    if (result == 0 && api->second != 0) {
        engine = api->second;
        s.ShutdownEngine(engine);
        api->second = 0;
    }
    return s.Record({ "TTS_ShutdownEngine", apiHandle, engine, {}, 0, result, {}, {} });
}

int32_t TTS_Abort(TTS_API apiHandle, TTS_CHANNEL channelHandle)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_Abort");
    if (result == 0) {
        if (s.ChannelOf(apiHandle, channelHandle)) {
            s.channels[channelHandle].aborted = true;
            s.changed.notify_all();
        } else {
            result = TTS_ERR_HANDLE;
        }
    }
    return s.Record({ "TTS_Abort", apiHandle, channelHandle, {}, 0, result, {}, {} });
}

int32_t TTS_Control(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t command)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_Control");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0 && (command < TTS_CONTROL_PAUSE || command > TTS_CONTROL_RESTART))
        result = TTS_ERR_ARGUMENT;
    if (result == 0) {
        FakeChannel &channel = s.channels[channelHandle];
        if (command == TTS_CONTROL_PAUSE)
            channel.paused = true;
        else if (command == TTS_CONTROL_RESUME)
            channel.paused = false;
        else if (command == TTS_CONTROL_TOGGLE)
            channel.paused = !channel.paused;
        else
            channel.jumps.push_back(command);
        s.changed.notify_all();
    }
    return s.Record({ "TTS_Control", apiHandle, channelHandle, {}, command, result, {}, {} });
}

int32_t TTS_IsPaused(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t *paused)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_IsPaused");
    if (result == 0 && !paused)
        result = TTS_ERR_ARGUMENT;
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0)
        *paused = s.channels[channelHandle].paused ? 1 : 0;
    return result; // a question, not recorded
}

int32_t TTS_SetWordCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_WordCallback callback, void *context)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetWordCallback");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0) {
        s.channels[channelHandle].word = callback;
        s.channels[channelHandle].wordContext = context;
    }
    return s.Record({ "TTS_SetWordCallback", apiHandle, channelHandle, {}, callback ? 1u : 0u, result, {}, {} });
}

int32_t TTS_SetSentencePause(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t milliseconds)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetSentencePause");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    if (result == 0)
        s.channels[channelHandle].sentencePause = std::min<uint32_t>(milliseconds, 2000);
    return s.Record({ "TTS_SetSentencePause", apiHandle, channelHandle, {}, milliseconds, result, {}, {} });
}

// The real engine's estimate for a voice of 165 words a minute (the suite's
// voices), whatever the folder; a forced failure as for the other operations.
int32_t TTS_EstimateWavBytes(const char *voiceFolder, uint64_t textBytes, uint32_t speed, uint64_t *bytes)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_EstimateWavBytes");
    if (result == 0 && (!voiceFolder || !bytes))
        result = TTS_ERR_ARGUMENT;
    if (result == 0) {
        constexpr int kVoiceRate = 165;
        const int wordsPerMinute = std::max(1, kVoiceRate * static_cast<int>(std::clamp(speed, 20u, 500u)) / 100);
        *bytes
            = engine::WavFileBytes(engine::EstimateSpeechFrames(textBytes, wordsPerMinute, engine::kSpeechSampleRate));
    }
    return s.Record({ "TTS_EstimateWavBytes", 0, 0, voiceFolder ? voiceFolder : "", speed, result, {}, {} });
}

int32_t TTS_SetFileFormat(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t format)
{
    if (format > 4)
        return TTS_ERR_ARGUMENT;
    return SetValue("TTS_SetFileFormat", apiHandle, channelHandle, format);
}

int32_t TTS_FileFormatWritable(uint32_t format)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_FileFormatWritable");
    if (result == 0 && format > 4)
        result = TTS_ERR_ARGUMENT;
    return s.Record({ "TTS_FileFormatWritable", 0, 0, {}, format, result, {}, {} });
}

int32_t TTS_SetFileTags(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *title, const char * /*artist*/)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetFileTags");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    return s.Record({ "TTS_SetFileTags", apiHandle, channelHandle, title ? title : "", 0, result, {}, {} });
}

int32_t TTS_SetChapters(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets, const char *const *titles)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetChapters");
    if (result == 0 && count > 0 && (!offsets || !titles))
        result = TTS_ERR_ARGUMENT;
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    std::string joined; // "offset title" lines
    for (uint32_t i = 0; result == 0 && i < count; ++i)
        joined += std::to_string(offsets[i]) + " " + (titles[i] ? titles[i] : "") + "\n";
    return s.Record({ "TTS_SetChapters", apiHandle, channelHandle, joined, count, result, {}, {} });
}

int32_t TTS_SetSubtitles(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *vttPath, const char *lrcPath)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetSubtitles");
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    return s.Record({ "TTS_SetSubtitles", apiHandle, channelHandle,
        std::string(vttPath ? vttPath : "") + "\n" + (lrcPath ? lrcPath : ""), 0, result, {}, {} });
}

int32_t TTS_SetVoiceRuns(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets,
    const char *const *voiceFolders, int32_t *results)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SetVoiceRuns");
    if (result == 0 && count > 0 && (!offsets || !voiceFolders))
        result = TTS_ERR_ARGUMENT;
    if (result == 0 && !s.ChannelOf(apiHandle, channelHandle))
        result = TTS_ERR_HANDLE;
    std::string joined; // "offset folder" lines
    if (result == 0) {
        FakeChannel &channel = s.channels[channelHandle];
        const std::string own = s.voices.contains(channel.engine) ? s.voices[channel.engine].first : std::string();
        std::vector<std::pair<uint32_t, std::string>> runs;
        for (uint32_t i = 0; i < count; ++i) {
            const bool usable = voiceFolders[i] && HasVoiceFile(voiceFolders[i]);
            if (results)
                results[i] = usable ? TTS_OK : TTS_ERR_VOICE;
            if (!usable)
                result = TTS_ERR_VOICE;
            runs.emplace_back(offsets[i], usable ? std::string(voiceFolders[i]) : own);
            joined += std::to_string(offsets[i]) + " " + (voiceFolders[i] ? voiceFolders[i] : "") + "\n";
        }
        std::stable_sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        channel.voiceRuns = std::move(runs);
    }
    return s.Record({ "TTS_SetVoiceRuns", apiHandle, channelHandle, joined, count, result, {}, {} });
}

// The fake's own pieces and paragraphs, those its jumps step through; fails
// as chosen by FailOperation.
int32_t TTS_SentenceStarts(const char *text, uint32_t *offsets, uint8_t *paragraphs, uint32_t capacity, uint32_t *count)
{
    State &s = S();
    std::lock_guard lock(s.mutex);
    int32_t result = s.Failure("TTS_SentenceStarts");
    if (result == 0 && (!text || !count))
        result = TTS_ERR_ARGUMENT;
    const std::string copy = text ? text : "";
    if (result == 0) {
        const std::vector<uint32_t> starts = PieceStarts(copy);
        for (size_t i = 0; i < std::min<size_t>(starts.size(), capacity); ++i) {
            if (offsets)
                offsets[i] = starts[i];
            if (paragraphs)
                paragraphs[i] = BeginsParagraph(copy, starts, i) ? 1 : 0;
        }
        *count = static_cast<uint32_t>(starts.size());
    }
    return result; // a question, not recorded
}
