// The device's audio output: 16-bit mono samples through pcaudiolib, on the
// back end that $NARREL_AUDIO names (auto, pulseaudio or alsa; auto when unset).
// One thread uses an output at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct audio_object;

namespace platform {

class CAudioDevice
{
public:
    // Opens the output for `sampleRate` samples a second; `description` names
    // the stream in the sound server. Nothing when no output can be opened.
    static std::unique_ptr<CAudioDevice> Open(int sampleRate, const char *description);
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice &) = delete;
    CAudioDevice &operator=(const CAudioDevice &) = delete;

    // Blocks while the output's buffer is full; false when the output failed.
    bool Write(const int16_t *samples, size_t count);
    // Drops what has been written but not played yet.
    void Flush();
    // Waits until what has been written has been played.
    void Drain();

private:
    explicit CAudioDevice(audio_object *object)
        : m_object(object)
    { }
    audio_object *m_object;
};

} // namespace platform
