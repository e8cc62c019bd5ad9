// Recordings played by the markup: any WAV file libsndfile reads, mixed down
// to mono and resampled (libsamplerate) to the engine's rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace engine {

// The recording's samples at sampleRate; nothing when it cannot be read.
std::optional<std::vector<int16_t>> LoadRecording(const std::filesystem::path &path, int sampleRate);

// The recording's length in frames at sampleRate, from its header; 0 when it
// cannot be read.
uint64_t RecordingFrames(const std::filesystem::path &path, int sampleRate);

} // namespace engine
