// The player's audio output; see SoundOutput.h.
#include "SoundOutput.h"

#include "AudioDevice.h"

namespace {
constexpr const char *kStreamDescription = "Narrel media player";
} // namespace

std::unique_ptr<CDeviceSoundOutput> CDeviceSoundOutput::Open(int sampleRate)
{
    auto device = platform::CAudioDevice::Open(sampleRate, kStreamDescription);
    if (!device)
        return nullptr;
    return std::unique_ptr<CDeviceSoundOutput>(new CDeviceSoundOutput(std::move(device)));
}

CDeviceSoundOutput::CDeviceSoundOutput(std::unique_ptr<platform::CAudioDevice> device)
    : m_device(std::move(device))
{ }

CDeviceSoundOutput::~CDeviceSoundOutput() = default;

bool CDeviceSoundOutput::Write(const int16_t *samples, size_t count)
{
    return m_device->Write(samples, count);
}

void CDeviceSoundOutput::Flush()
{
    m_device->Flush();
}

void CDeviceSoundOutput::Drain()
{
    m_device->Drain();
}
