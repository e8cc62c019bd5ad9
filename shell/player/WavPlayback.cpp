// Reading and playing a WAV file; see WavPlayback.h.
#include "WavPlayback.h"

#include "Device.h"
#include "Files.h"
#include "MediaDecoder.h"

#include <QLoggingCategory>

#include <sndfile.h>

#include <unistd.h>
#include <vector>

namespace {

// Opens a sound file through libsndfile and feeds it to an audio output in small blocks of 16-bit
// mono samples. A successful open stores the handle and format that Play then relies on. Play
// checks the stop flag before each block and advances the position after it; both are atomic, so
// another thread can stop the playback or follow its progress.
Q_LOGGING_CATEGORY(lcPlayer, "narrel.player")

// Frames per write: about 46 ms at 22.05 kHz, so Stop takes effect at once.
constexpr sf_count_t kChunkFrames = 1024;

} // namespace

struct CWavPlayback::File
{
    SNDFILE *handle = nullptr;
    std::unique_ptr<CMediaDecoder> decoder; // instead of the handle: a file libsndfile cannot read
    ~File()
    {
        if (handle)
            sf_close(handle);
    }
};

CWavPlayback::CWavPlayback() = default;
CWavPlayback::~CWavPlayback() = default;

CWavPlayback::OpenResult CWavPlayback::Open(platform::WStringView devicePath)
{
    const auto host = platform::HostPath(devicePath);
    if (!host) {
        qCDebug(lcPlayer) << "no such file:" << platform::ToUtf8(devicePath).c_str();
        return OpenResult::Missing;
    }
    return OpenHost(*host);
}

CWavPlayback::OpenResult CWavPlayback::OpenHost(const std::filesystem::path &hostPath)
{
    // Without blocking and only a regular file of the device: a FIFO, a device
    // or a link out of the device under the name is no file to play.
    const int fd = platform::OpenRegularHostFile(hostPath);
    if (fd < 0)
        return OpenResult::Missing;
    SF_INFO info {};
    SNDFILE *handle = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!handle) {
        ::close(fd);
        // An M4B audiobook (AAC in MP4) and anything else libsndfile does not read.
        return OpenDecoded(hostPath);
    }
    auto file = std::make_unique<File>();
    file->handle = handle;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        qCDebug(lcPlayer) << "sound file without channels or rate:" << hostPath.c_str();
        return OpenResult::Unreadable;
    }
    m_file = std::move(file);
    m_rate = info.samplerate;
    m_channels = info.channels;
    m_frames = info.frames;
    m_position.store(0);
    return OpenResult::Ok;
}

CWavPlayback::OpenResult CWavPlayback::OpenDecoded(const std::filesystem::path &hostPath)
{
    const int fd = platform::OpenRegularHostFile(hostPath);
    if (fd < 0)
        return OpenResult::Missing;
    auto decoder = CMediaDecoder::Open(fd);
    if (!decoder) {
        qCDebug(lcPlayer) << "not a readable sound file:" << hostPath.c_str();
        return OpenResult::Unreadable;
    }
    auto file = std::make_unique<File>();
    m_rate = decoder->SampleRate();
    m_channels = 1; // the decoder mixes down
    m_frames = decoder->Frames();
    file->decoder = std::move(decoder);
    m_file = std::move(file);
    m_position.store(0);
    return OpenResult::Ok;
}

bool CWavPlayback::Play(platform::CSampleSink &output)
{
    if (!m_file)
        return false;
    std::vector<int16_t> frames(static_cast<size_t>(kChunkFrames * m_channels));
    std::vector<int16_t> mono(static_cast<size_t>(kChunkFrames));
    bool ok = true;
    while (!m_stop.load()) {
        const sf_count_t got = m_file->decoder
            ? static_cast<sf_count_t>(m_file->decoder->Read(frames.data(), static_cast<size_t>(kChunkFrames)))
            : sf_readf_short(m_file->handle, frames.data(), kChunkFrames);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            int sum = 0;
            for (int c = 0; c < m_channels; ++c)
                sum += frames[static_cast<size_t>(f * m_channels + c)];
            mono[static_cast<size_t>(f)] = static_cast<int16_t>(sum / m_channels);
        }
        if (!output.Write(mono.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
        m_position.fetch_add(got);
    }
    if (m_stop.load() || !ok)
        output.Flush();
    else
        output.Drain();
    return ok;
}

platform::WString PlayerPathOfArgument(platform::WStringView argument)
{
    // The length test keeps a single quote character from counting as both ends of a pair; two
    // quotes alone give an empty path.
    if (argument.size() >= 2 && argument.front() == u'"' && argument.back() == u'"')
        argument = argument.substr(1, argument.size() - 2);
    return platform::WString(argument);
}
