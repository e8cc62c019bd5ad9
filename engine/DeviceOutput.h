// The device's audio (pcaudiolib through the platform layer) as a spoken
// channel's output.
#pragma once

#include "AudioOutput.h"

#include <memory>

namespace platform {
class CAudioDevice;
} // namespace platform

namespace engine {

class CDeviceOutput final : public CAudioOutput
{
public:
    // Opens the device's audio (see AudioDevice.h); nothing when no output
    // can be opened.
    static std::unique_ptr<CDeviceOutput> Open(int sampleRate);
    ~CDeviceOutput() override;
    bool Write(const int16_t *samples, size_t count) override;
    void Flush() override;
    void Drain() override;
    bool IsDevice() const override { return true; }

private:
    explicit CDeviceOutput(std::unique_ptr<platform::CAudioDevice> device);
    std::unique_ptr<platform::CAudioDevice> m_device;
};

} // namespace engine
