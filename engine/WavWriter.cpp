// WAV and RF64 files as a channel's output; see WavWriter.h.
#include "WavWriter.h"

#include "EngineLog.h"
#include "Files.h"

#include <sndfile.h>

#include <unistd.h>

namespace engine {
namespace {
constexpr size_t kWavBlockSamples = 32768;
} // namespace

std::unique_ptr<CWavWriter> CWavWriter::Create(const std::filesystem::path &path, int sampleRate, WavLayout layout)
{
    auto target = std::make_unique<platform::CReplacingFile>();
    if (!target->CreateHost(path)) {
        qCDebug(lcEngine) << "WAV file cannot be created:" << path.c_str();
        return nullptr;
    }
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 1;
    // libsndfile's RF64 that downgrades itself below 4 GB closes as the
    // extensible WAV variant, which simple readers refuse; so the layout is
    // chosen before the first sample.
    info.format = (layout == WavLayout::Rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open_fd(target->Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        qCDebug(lcEngine) << "WAV file cannot be created:" << path.c_str() << sf_strerror(nullptr);
        return nullptr;
    }
    auto writer = std::unique_ptr<CWavWriter>(new CWavWriter(file, layout, std::move(target)));
    writer->m_pending.reserve(kWavBlockSamples + 4096);
    return writer;
}

CWavWriter::CWavWriter(SNDFILE *file, WavLayout layout, std::unique_ptr<platform::CReplacingFile> target)
    : m_file(file)
    , m_layout(layout)
    , m_target(std::move(target))
{ }

CWavWriter::~CWavWriter()
{
    Discard();
}

bool CWavWriter::Write(const int16_t *samples, size_t count)
{
    if (!m_file || m_failed)
        return false;
    if (m_layout == WavLayout::Plain && !PlainWavHolds(m_frames + count)) {
        qCWarning(lcEngine) << "the audio does not fit into a plain WAV file of 4 GB; the file ends here";
        m_failed = true;
        return false;
    }
    m_frames += count;
    m_pending.insert(m_pending.end(), samples, samples + count);
    return m_pending.size() < kWavBlockSamples || FlushPending();
}

bool CWavWriter::FlushPending()
{
    const auto count = static_cast<sf_count_t>(m_pending.size());
    if (count > 0 && sf_write_short(m_file, m_pending.data(), count) != count) {
        qCDebug(lcEngine) << "WAV write failed:" << sf_strerror(m_file);
        m_failed = true;
    }
    m_pending.clear();
    return !m_failed;
}

bool CWavWriter::Close()
{
    if (!m_file)
        return !m_failed;
    if (!m_failed)
        FlushPending();
    const int result = sf_close(m_file);
    m_file = nullptr;
    // A file that libsndfile closed is valid up to its last sample and takes its
    // name, also after a failed write; one it could not close is dropped.
    if (result != 0) {
        m_failed = true;
        m_target->Abandon();
    } else if (!m_target->Commit()) {
        m_failed = true;
    }
    return !m_failed;
}

void CWavWriter::Discard()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_target->Abandon();
}

// A regular file of the device only, opened without blocking.
SNDFILE *OpenForReading(const std::filesystem::path &path, SF_INFO &info)
{
    const int fd = platform::OpenRegularHostFile(path);
    if (fd < 0)
        return nullptr;
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file)
        ::close(fd);
    return file;
}

int64_t WavFrames(const std::filesystem::path &path)
{
    SF_INFO info {};
    SNDFILE *file = OpenForReading(path, info);
    if (!file)
        return 0;
    sf_close(file);
    return info.frames;
}

bool CopyWavInto(const std::filesystem::path &source, CWavWriter &writer)
{
    SF_INFO info {};
    SNDFILE *file = OpenForReading(source, info);
    if (!file)
        return false;
    std::vector<int16_t> buffer(8192 * static_cast<size_t>(info.channels > 0 ? info.channels : 1));
    bool ok = true;
    sf_count_t got;
    while (ok && (got = sf_readf_short(file, buffer.data(), 8192)) > 0) {
        if (info.channels != 1) {
            for (sf_count_t f = 0; f < got; ++f)
                buffer[f] = buffer[f * info.channels];
        }
        ok = writer.Write(buffer.data(), static_cast<size_t>(got));
    }
    sf_close(file);
    return ok;
}

} // namespace engine
