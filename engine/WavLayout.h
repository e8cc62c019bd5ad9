// The layout of the WAV files the engine writes, and the estimate that picks
// it. A plain WAV file (format tag 1) is what every simple reader opens, but
// its 32-bit sizes hold at most 4 GB; RF64 holds more and fewer readers take
// it. libsndfile cannot turn a plain file into RF64 while writing, so the
// layout is chosen from an estimate before the first sample.
#pragma once

#include <cstdint>

namespace engine {

enum class WavLayout { Plain, Rf64 };

// Room for the audio of a plain file: the RIFF size counts every chunk after
// the first eight bytes; the rest of the header stays well inside the margin.
constexpr uint64_t kPlainWavMaxDataBytes = 0xFFFFFFFFull - 4096;

// Whether a plain 16-bit mono file holds this many frames.
constexpr bool PlainWavHolds(uint64_t frames)
{
    return frames <= kPlainWavMaxDataBytes / 2;
}

// A generous estimate of the frames a text of this many bytes takes when
// spoken at wordsPerMinute: it counts a word for every 3 bytes, about twice
// what real texts have, so that a text the estimate keeps plain fits.
uint64_t EstimateSpeechFrames(uint64_t textBytes, int wordsPerMinute, int sampleRate);

// Plain unless the estimated frames could pass what a plain file holds.
constexpr WavLayout ChooseWavLayout(uint64_t estimatedFrames)
{
    return PlainWavHolds(estimatedFrames) ? WavLayout::Plain : WavLayout::Rf64;
}

} // namespace engine
