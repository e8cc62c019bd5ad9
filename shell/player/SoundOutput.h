// Where the player's samples go: an interface, so the tests record what the
// player hands on, and the device's audio through pcaudiolib. Samples are
// 16-bit mono at the rate the output was opened with; one thread uses an output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct audio_object;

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
    // Opens the audio device chosen by $NARREL_AUDIO (auto, pulseaudio, alsa),
    // as the speech engine does; nothing when no output can be opened.
    static std::unique_ptr<CDeviceSoundOutput> Open(int sampleRate);
    ~CDeviceSoundOutput() override;
    CDeviceSoundOutput(const CDeviceSoundOutput &) = delete;
    CDeviceSoundOutput &operator=(const CDeviceSoundOutput &) = delete;
    bool Write(const int16_t *samples, size_t count) override;
    void Flush() override;
    void Drain() override;

private:
    explicit CDeviceSoundOutput(audio_object *object)
        : m_object(object)
    { }
    audio_object *m_object;
};
