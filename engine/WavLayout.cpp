// The estimate behind the WAV layout; see WavLayout.h.
#include "WavLayout.h"

#include <algorithm>

namespace engine {
namespace {
constexpr uint64_t kBytesPerWord = 3;
} // namespace

uint64_t EstimateSpeechFrames(uint64_t textBytes, int wordsPerMinute, int sampleRate)
{
    const uint64_t words = textBytes / kBytesPerWord + 1;
    const uint64_t rate = static_cast<uint64_t>(std::max(wordsPerMinute, 1));
    return words * 60 * static_cast<uint64_t>(std::max(sampleRate, 0)) / rate;
}

} // namespace engine
