// Where a channel's samples go: an audio sink. The device's audio
// (DeviceOutput.h), a WAV or RF64 file and a genfile (WavWriter.h) implement
// it; so does any further file format. Samples are 16-bit mono at the
// engine's rate. An output is used by one thread at a time: the one that
// synthesises on its channel.
#pragma once

#include "AudioDevice.h"

namespace engine {

// Write, Flush and Drain as every sample sink has them (AudioDevice.h).
class CAudioOutput : public platform::CSampleSink
{
public:
    virtual bool IsDevice() const { return false; }
};

} // namespace engine
