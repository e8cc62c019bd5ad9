// Slows synthesised speech down in time with its pitch kept (libsonic), for
// rates below the synthesiser's floor. Used by the thread that synthesises on
// a channel, for both its outputs: the device's audio and WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct sonicStreamStruct;

namespace engine {

class CTimeStretch
{
public:
    // Receives stretched samples; false stops the synthesis.
    using Sink = std::function<bool(const int16_t *samples, size_t count)>;

    explicit CTimeStretch(int sampleRate);
    ~CTimeStretch();
    CTimeStretch(const CTimeStretch &) = delete;
    CTimeStretch &operator=(const CTimeStretch &) = delete;

    // Speed factor: 0.5 makes speech take twice as long. Valid between pieces.
    void SetSpeed(double speed);
    // Stretches samples and hands on what is ready; false when the sink refused.
    bool Put(const int16_t *samples, size_t count, const Sink &sink);
    // Hands on the rest at the end of a piece.
    bool Flush(const Sink &sink);

private:
    bool Drain(const Sink &sink);
    sonicStreamStruct *m_stream;
    std::vector<int16_t> m_buffer;
};

} // namespace engine
