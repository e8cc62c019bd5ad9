// Where a channel's samples go: an audio sink. The device's audio
// (DeviceOutput.h), a WAV or RF64 file and a genfile (WavWriter.h) implement
// it; so does any further file format. Samples are 16-bit mono at the
// engine's rate. An output is used by one thread at a time: the one that
// synthesises on its channel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class CAudioOutput
{
public:
    virtual ~CAudioOutput() = default;
    virtual bool Write(const int16_t *samples, size_t count) = 0;
    // Drops what has been written but not played yet (after an abort).
    virtual void Flush() { }
    // Waits until what has been written has been played.
    virtual void Drain() { }
    virtual bool IsDevice() const { return false; }
};

} // namespace engine
