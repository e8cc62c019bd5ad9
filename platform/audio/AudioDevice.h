// The device's audio output: 16-bit mono samples through pcaudiolib, on the
// back end that $NARREL_AUDIO names (auto, pulseaudio or alsa; auto when unset).
// One thread uses an output at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct audio_object;

namespace platform {

// Where 16-bit mono samples go: the device's audio, or what a test puts in
// its place. One thread uses a sink at a time.
class CSampleSink
{
public:
    virtual ~CSampleSink() = default;
    // False when the samples cannot be taken.
    virtual bool Write(const int16_t *samples, size_t count) = 0;
    // Drops what has been written but not played yet (after an abort or a stop).
    virtual void Flush() { }
    // Waits until what has been written has been played.
    virtual void Drain() { }
};

class CAudioDevice final : public CSampleSink
{
public:
    // Opens the output for `sampleRate` samples a second; `description` names
    // the stream in the sound server. Nothing when no output can be opened.
    static std::unique_ptr<CAudioDevice> Open(int sampleRate, const char *description);
    ~CAudioDevice() override;
    CAudioDevice(const CAudioDevice &) = delete;
    CAudioDevice &operator=(const CAudioDevice &) = delete;

    // Blocks while the output's buffer is full; false when the output failed.
    bool Write(const int16_t *samples, size_t count) override;
    void Flush() override;
    void Drain() override;

private:
    explicit CAudioDevice(audio_object *object)
        : m_object(object)
    { }
    audio_object *m_object;
};

} // namespace platform
