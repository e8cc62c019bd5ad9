// The player's audio output; see SoundOutput.h.
#include "SoundOutput.h"

#include <pcaudiolib/audio.h>

#include <QLoggingCategory>

#include <cstdlib>
#include <string_view>

// pcaudiolib exports its back ends, but its public header names only the
// automatic choice.
extern "C" {
audio_object *create_pulseaudio_object(const char *device, const char *applicationName, const char *description);
audio_object *create_alsa_object(const char *device, const char *applicationName, const char *description);
}

namespace {
Q_LOGGING_CATEGORY(lcSound, "narrel.player.sound", QtWarningMsg)
constexpr const char *kApplicationName = "Narrel";
constexpr const char *kStreamDescription = "Narrel media player";
} // namespace

std::unique_ptr<CDeviceSoundOutput> CDeviceSoundOutput::Open(int sampleRate)
{
    const char *choice = std::getenv("NARREL_AUDIO");
    const std::string_view mode = choice && *choice ? choice : "auto";
    audio_object *object = nullptr;
    if (mode == "pulseaudio")
        object = create_pulseaudio_object(nullptr, kApplicationName, kStreamDescription);
    else if (mode == "alsa")
        object = create_alsa_object(nullptr, kApplicationName, kStreamDescription);
    else
        object = create_audio_device_object(nullptr, kApplicationName, kStreamDescription);
    if (!object) {
        qCDebug(lcSound) << "no audio output for" << mode.data();
        return nullptr;
    }
    if (int error = audio_object_open(object, AUDIO_OBJECT_FORMAT_S16LE, static_cast<uint32_t>(sampleRate), 1)) {
        qCDebug(lcSound) << "audio output cannot be opened:" << audio_object_strerror(object, error);
        audio_object_destroy(object);
        return nullptr;
    }
    return std::unique_ptr<CDeviceSoundOutput>(new CDeviceSoundOutput(object));
}

CDeviceSoundOutput::~CDeviceSoundOutput()
{
    audio_object_close(m_object);
    audio_object_destroy(m_object);
}

bool CDeviceSoundOutput::Write(const int16_t *samples, size_t count)
{
    if (count == 0)
        return true;
    if (int error = audio_object_write(m_object, samples, count * sizeof(int16_t))) {
        qCDebug(lcSound) << "audio write failed:" << audio_object_strerror(m_object, error);
        return false;
    }
    return true;
}

void CDeviceSoundOutput::Flush()
{
    audio_object_flush(m_object);
}

void CDeviceSoundOutput::Drain()
{
    audio_object_drain(m_object);
}
