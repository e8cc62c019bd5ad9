// The device's audio output; see AudioDevice.h.
#include "AudioDevice.h"

#include "Log.h"

#include <pcaudiolib/audio.h>

#include <cstdlib>
#include <string_view>

// pcaudiolib exports its back ends, but its public header names only the
// automatic choice.
extern "C" {
audio_object *create_pulseaudio_object(const char *device, const char *applicationName, const char *description);
audio_object *create_alsa_object(const char *device, const char *applicationName, const char *description);
}

namespace platform {
namespace {
constexpr const char *kApplicationName = "Narrel";
} // namespace

std::unique_ptr<CAudioDevice> CAudioDevice::Open(int sampleRate, const char *description)
{
    const char *choice = std::getenv("NARREL_AUDIO");
    const std::string_view mode = choice && *choice ? choice : "auto";
    audio_object *object = nullptr;
    if (mode == "pulseaudio")
        object = create_pulseaudio_object(nullptr, kApplicationName, description);
    else if (mode == "alsa")
        object = create_alsa_object(nullptr, kApplicationName, description);
    else
        object = create_audio_device_object(nullptr, kApplicationName, description);
    if (!object) {
        qCDebug(lcPlatform) << "no audio output for" << mode.data();
        return nullptr;
    }
    if (int error = audio_object_open(object, AUDIO_OBJECT_FORMAT_S16LE, static_cast<uint32_t>(sampleRate), 1)) {
        qCDebug(lcPlatform) << "audio output cannot be opened:" << audio_object_strerror(object, error);
        audio_object_destroy(object);
        return nullptr;
    }
    return std::unique_ptr<CAudioDevice>(new CAudioDevice(object));
}

CAudioDevice::~CAudioDevice()
{
    audio_object_close(m_object);
    audio_object_destroy(m_object);
}

bool CAudioDevice::Write(const int16_t *samples, size_t count)
{
    if (count == 0)
        return true;
    if (int error = audio_object_write(m_object, samples, count * sizeof(int16_t))) {
        qCDebug(lcPlatform) << "audio write failed:" << audio_object_strerror(m_object, error);
        return false;
    }
    return true;
}

void CAudioDevice::Flush()
{
    audio_object_flush(m_object);
}

void CAudioDevice::Drain()
{
    audio_object_drain(m_object);
}

} // namespace platform
