// The layout of the WAV files the engine writes, and the estimate that picks
// it. A plain WAV file (format tag 1) is what every simple reader opens, but
// its 32-bit sizes hold at most 4 GB; RF64 holds more and fewer readers take
// it. libsndfile cannot turn a plain file into RF64 while writing, so the
// layout is chosen from an estimate before the first sample. The same
// estimate tells the service whether a conversion fits the free space.
#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

enum class WavLayout { Plain, Rf64 };

// Room for the audio of a plain file: the RIFF size counts every chunk after
// the first eight bytes; the rest of the header stays well inside the margin.
constexpr uint64_t kPlainWavMaxDataBytes = 0xFFFFFFFFull - 4096;

// The synthesiser's sample rate (16-bit mono).
constexpr int kSpeechSampleRate = 22050;

// Whether a plain 16-bit mono file holds this many frames.
constexpr bool PlainWavHolds(uint64_t frames)
{
    return frames <= kPlainWavMaxDataBytes / 2;
}

// Bytes of text for one spoken word in the estimate. Real texts have about
// 6.25 (the GPL: 35149 bytes, 5623 words at 175 a minute in 1928 s); 5 keeps
// the estimate a quarter above them. An estimate twice the real length (3
// bytes) wrote a 2.1 GB conversion as RF64, which few readers open.
constexpr uint64_t kEstimateBytesPerWord = 5;

// An estimate of the frames a text of this many bytes takes when spoken at
// wordsPerMinute, somewhat above what real texts take.
constexpr uint64_t EstimateSpeechFrames(uint64_t textBytes, int wordsPerMinute, int sampleRate)
{
    const uint64_t words = textBytes / kEstimateBytesPerWord + 1;
    const uint64_t rate = static_cast<uint64_t>(std::max(wordsPerMinute, 1));
    return words * 60 * static_cast<uint64_t>(std::max(sampleRate, 0)) / rate;
}

// The size of a 16-bit mono WAV file of that many frames, header included.
constexpr uint64_t WavFileBytes(uint64_t frames)
{
    return frames * 2 + (PlainWavHolds(frames) ? 44 : 80);
}

// Plain unless the estimated frames could pass what a plain file holds.
constexpr WavLayout ChooseWavLayout(uint64_t estimatedFrames)
{
    return PlainWavHolds(estimatedFrames) ? WavLayout::Plain : WavLayout::Rf64;
}

} // namespace engine
