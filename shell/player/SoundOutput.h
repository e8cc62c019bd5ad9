// Where the player's samples go: an interface, so the tests record what the
// player hands on, and the device's audio (see AudioDevice.h). Samples are
// 16-bit mono at the rate the output was opened with; one thread uses an output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {
class CAudioDevice;
}

class CSoundOutput
{
public:
    virtual ~CSoundOutput() = default;
    virtual bool Write(const int16_t *samples, size_t count) = 0;
    // Drops what has been written but not played yet (after a stop).
    virtual void Flush() { }
    // Waits until what has been written has been played.
    virtual void Drain() { }
};

class CDeviceSoundOutput final : public CSoundOutput
{
public:
    // Opens the device's audio, as the speech engine does; nothing when no
    // output can be opened.
    static std::unique_ptr<CDeviceSoundOutput> Open(int sampleRate);
    ~CDeviceSoundOutput() override;
    CDeviceSoundOutput(const CDeviceSoundOutput &) = delete;
    CDeviceSoundOutput &operator=(const CDeviceSoundOutput &) = delete;
    bool Write(const int16_t *samples, size_t count) override;
    void Flush() override;
    void Drain() override;

private:
    explicit CDeviceSoundOutput(std::unique_ptr<platform::CAudioDevice> device);
    std::unique_ptr<platform::CAudioDevice> m_device;
};
