// Time-stretching on libsonic; see TimeStretch.h.
#include "TimeStretch.h"

#include <sonic.h>

#include <algorithm>
#include <climits>

namespace engine {
namespace {
constexpr size_t kReadSamples = 4096;
} // namespace

CTimeStretch::CTimeStretch(int sampleRate)
    : m_stream(sonicCreateStream(sampleRate, 1))
    , m_buffer(kReadSamples)
{ }

CTimeStretch::~CTimeStretch()
{
    if (m_stream)
        sonicDestroyStream(m_stream);
}

void CTimeStretch::SetSpeed(double speed)
{
    if (m_stream)
        sonicSetSpeed(m_stream, static_cast<float>(speed));
}

bool CTimeStretch::Put(const int16_t *samples, size_t count, const Sink &sink)
{
    if (!m_stream)
        return sink(samples, count); // no memory for the stream: unstretched
    while (count > 0) {
        const int n = static_cast<int>(std::min<size_t>(count, INT_MAX / 2));
        if (!sonicWriteShortToStream(m_stream, const_cast<short *>(samples), n))
            return false;
        if (!Drain(sink))
            return false;
        samples += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool CTimeStretch::Flush(const Sink &sink)
{
    if (!m_stream)
        return true;
    sonicFlushStream(m_stream);
    return Drain(sink);
}

bool CTimeStretch::Drain(const Sink &sink)
{
    int got;
    while ((got = sonicReadShortFromStream(m_stream, m_buffer.data(), static_cast<int>(m_buffer.size()))) > 0)
        if (!sink(m_buffer.data(), static_cast<size_t>(got)))
            return false;
    return true;
}

} // namespace engine
