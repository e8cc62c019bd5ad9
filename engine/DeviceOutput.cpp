// The device's audio as a channel's output; see DeviceOutput.h.
#include "DeviceOutput.h"

#include "AudioDevice.h"

namespace engine {
namespace {
constexpr const char *kStreamDescription = "Narrel speech";
} // namespace

std::unique_ptr<CDeviceOutput> CDeviceOutput::Open(int sampleRate)
{
    auto device = platform::CAudioDevice::Open(sampleRate, kStreamDescription);
    if (!device)
        return nullptr;
    return std::unique_ptr<CDeviceOutput>(new CDeviceOutput(std::move(device)));
}

CDeviceOutput::CDeviceOutput(std::unique_ptr<platform::CAudioDevice> device)
    : m_device(std::move(device))
{ }

CDeviceOutput::~CDeviceOutput() = default;

bool CDeviceOutput::Write(const int16_t *samples, size_t count)
{
    return m_device->Write(samples, count);
}

void CDeviceOutput::Flush()
{
    m_device->Flush();
}

void CDeviceOutput::Drain()
{
    m_device->Drain();
}

} // namespace engine
