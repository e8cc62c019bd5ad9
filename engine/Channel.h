// A channel of the engine: its voice, its output (the device's audio or a WAV
// file), its settings and callbacks. Settings and callbacks may be changed by
// any thread while the channel synthesises; one synthesis runs on a channel at
// a time.
#pragma once

#include "DeviceOutput.h"
#include "ReadingControl.h"
#include "VoiceData.h"
#include "ttsengine.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// A voice of a part of a text (TTS_SetVoiceRuns): from offset on.
struct VoiceRun
{
    uint32_t offset = 0;
    VoiceData voice;
    std::string voiceFolder; // as the caller gave it: the dictionary's place
};

// A voice of one synthesis: the channel's own (the first) and those of its voice runs.
struct SynthesisVoice
{
    VoiceData voice;
    std::string folder; // the voice folder: the place of its pronunciation dictionary
};

struct Channel
{
    uint32_t id = 0;
    uint32_t api = 0;
    uint32_t engine = 0;
    VoiceData voice;
    std::unique_ptr<CDeviceOutput> device; // spoken channel
    std::filesystem::path wavPath; // WAV channel
    std::atomic<int> speed { kSpeedRange.normal };
    std::atomic<int> pitch { kPitchRange.normal };
    std::atomic<int> volume { kVolumeRange.normal };
    std::atomic<bool> urgent { false };
    std::atomic<bool> aborted { false };
    std::atomic<uint32_t> wavWorkers { 0 }; // TTS_SetWavWorkers; 0: all cores
    std::atomic<uint32_t> fileFormat { 0 }; // TTS_SetFileFormat (FileFormat)
    std::mutex tagsMutex;
    std::string title, artist; // TTS_SetFileTags, under tagsMutex
    std::vector<std::pair<uint32_t, std::string>> chapters; // TTS_SetChapters, under tagsMutex: offset, title
    std::string vttPath, lrcPath; // TTS_SetSubtitles, under tagsMutex: device paths, empty for none
    std::vector<VoiceRun> voiceRuns; // TTS_SetVoiceRuns, under tagsMutex, sorted: for the next synthesis only
    std::atomic<TTS_ProgressCallback> progress { nullptr };
    std::atomic<void *> progressContext { nullptr };
    std::atomic<TTS_OutputCallback> output { nullptr };
    std::atomic<void *> outputContext { nullptr };
    std::atomic<TTS_WordCallback> word { nullptr };
    std::atomic<void *> wordContext { nullptr };
    CReadingControl control; // a spoken channel's pause and jumps
    std::mutex synthesis; // one synthesis at a time on a channel
    std::string voiceFolder; // the engine's, as TTS_StartupEngine was given it: the dictionary's place

    // The settings of the moment as the synthesiser takes them.
    SynthParameters Parameters() const { return MapSettings(voice, speed, pitch, volume); }
};

} // namespace engine
