// A diagnostic hook of the real engine for benchmarks and tools: it is told
// every time samples are handed to a channel's output (device or WAV file),
// on the synthesising thread, while that channel holds the synthesiser. Keep
// it short; pass nothing to remove it. Not part of the C interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

using AudioObserver = std::function<void(uint32_t channel, size_t samples)>;
void SetAudioObserver(AudioObserver observer);

} // namespace engine
