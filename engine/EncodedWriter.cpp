// Compressed files of a WAV channel, encoded section by section on several
// threads; see EncodedWriter.h.
#include "EncodedWriter.h"

#include "EngineLog.h"
#include "FdIo.h"
#include "Files.h"

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr off_t kReleaseBytes = 4 << 20;

size_t AlignDown(size_t n)
{
    return n / kSectionAlign * kSectionAlign;
}

size_t AlignUp(size_t n)
{
    return (n + kSectionAlign - 1) / kSectionAlign * kSectionAlign;
}

} // namespace

std::unique_ptr<CEncodedWriter> CEncodedWriter::Create(const std::filesystem::path &path, FileFormat format,
    int sampleRate, size_t threads, std::optional<SectionLimits> limits)
{
    if (format == FileFormat::Wav)
        return nullptr;
    auto target = std::make_unique<platform::CReplacingFile>();
    auto spool = std::make_unique<platform::CReplacingFile>();
    if (!target->CreateHost(path) || !spool->CreateHost(path)) {
        qCDebug(lcEngine) << "audio file cannot be created:" << path.c_str();
        return nullptr;
    }
    const size_t rate = static_cast<size_t>(std::max(sampleRate, 1));
    SectionLimits chosen = limits.value_or(SectionLimits { rate * kMinSectionSeconds, rate * kMaxSectionSeconds });
    chosen.minSamples = std::max(AlignUp(chosen.minSamples), kSectionAlign);
    chosen.maxSamples = std::max(AlignDown(chosen.maxSamples), chosen.minSamples);
    return std::unique_ptr<CEncodedWriter>(new CEncodedWriter(
        format, sampleRate, std::max<size_t>(threads, 1), chosen, std::move(target), std::move(spool)));
}

CEncodedWriter::CEncodedWriter(FileFormat format, int sampleRate, size_t threads, SectionLimits limits,
    std::unique_ptr<platform::CReplacingFile> target, std::unique_ptr<platform::CReplacingFile> spool)
    : m_format(format)
    , m_sampleRate(sampleRate)
    , m_limits(limits)
    , m_quietSamples(static_cast<size_t>(sampleRate) * kQuietMs / 1000)
    , m_target(std::move(target))
    , m_spool(std::move(spool))
    , m_joiner(CStreamJoiner::Create(format, sampleRate,
          [file = m_spool.get()](const char *data, size_t size) { return file->Write(data, size); }))
    , m_candidate(limits.minSamples)
    , m_maxWaiting(2 * threads)
{
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { RunEncoder(); });
}

CEncodedWriter::~CEncodedWriter()
{
    Discard();
}

void CEncodedWriter::RunEncoder()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        EncodedSection section = EncodeSection(m_format, job.samples.data(), job.samples.size(), m_sampleRate);
        std::vector<int16_t>().swap(job.samples);
        lock.lock();
        if (!section.ok)
            m_encodeFailed = true;
        m_encoded.emplace(job.index, std::move(section));
        SpoolReadySections(lock);
        m_changed.notify_all();
    }
}

// Joins on, in order, every encoded section whose predecessors are joined;
// one thread at a time does it, the others go on encoding.
void CEncodedWriter::SpoolReadySections(std::unique_lock<std::mutex> &lock)
{
    if (m_spooling)
        return;
    m_spooling = true;
    for (auto next = m_encoded.find(m_joined); next != m_encoded.end() && !m_encodeFailed;
         next = m_encoded.find(m_joined)) {
        EncodedSection section = std::move(next->second);
        m_encoded.erase(next);
        lock.unlock();
        const bool joined = m_joiner->Add(std::move(section));
        lock.lock();
        if (!joined) {
            qCWarning(lcEngine) << FileFormatName(m_format) << "file cannot be written (disk full?)";
            m_encodeFailed = true;
        }
        ++m_joined;
        m_changed.notify_all();
    }
    m_spooling = false;
}

void CEncodedWriter::StopEncoders()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
}

bool CEncodedWriter::Submit(std::vector<int16_t> samples)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_sectionCount - m_joined < m_maxWaiting || m_encodeFailed; });
    if (m_encodeFailed)
        return false;
    m_jobs.push_back({ m_sectionCount++, std::move(samples) });
    m_changed.notify_all();
    return true;
}

// Hands every complete section to the encoders; at the end, also the rest.
void CEncodedWriter::CutSections(bool end)
{
    while (!m_failed) {
        size_t cut = 0;
        while (m_candidate + m_quietSamples <= m_pending.size()) {
            if (m_candidate > m_limits.maxSamples) {
                cut = m_limits.maxSamples;
                break;
            }
            const auto from = m_pending.begin() + static_cast<std::ptrdiff_t>(m_candidate - m_quietSamples);
            const auto to = m_pending.begin() + static_cast<std::ptrdiff_t>(m_candidate + m_quietSamples);
            if (std::all_of(from, to, [](int16_t s) { return s >= -kQuietLevel && s <= kQuietLevel; })) {
                cut = m_candidate;
                break;
            }
            m_candidate += kSectionAlign;
        }
        if (cut == 0) {
            if (end && !m_pending.empty()) {
                std::vector<int16_t> rest;
                rest.swap(m_pending);
                m_failed = !Submit(std::move(rest));
            }
            return;
        }
        std::vector<int16_t> section(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(cut));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(cut));
        m_candidate = m_limits.minSamples;
        m_failed = !Submit(std::move(section));
    }
}

bool CEncodedWriter::Write(const int16_t *samples, size_t count)
{
    if (!m_open || m_failed)
        return false;
    m_frames += count;
    m_pending.insert(m_pending.end(), samples, samples + count);
    CutSections(false);
    return !m_failed;
}

// MP3 carries its tags in an ID3v2 tag in front of the frames, chapters as
// CHAP frames under one CTOC frame.
std::string CEncodedWriter::Id3Tag() const
{
    TagLib::ID3v2::Tag tag;
    tag.setTitle(TagLib::String(m_tags.title, TagLib::String::UTF8));
    tag.setArtist(TagLib::String(m_tags.artist, TagLib::String::UTF8));
    const uint64_t totalMs = m_frames * 1000 / static_cast<uint64_t>(std::max(m_sampleRate, 1));
    TagLib::ByteVectorList ids;
    for (size_t i = 0; i < m_tags.chapters.size(); ++i) {
        const Chapter &c = m_tags.chapters[i];
        const uint64_t end = i + 1 < m_tags.chapters.size() ? m_tags.chapters[i + 1].startMs : totalMs;
        const TagLib::ByteVector id(("chp" + std::to_string(i)).c_str());
        auto *title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(TagLib::String(c.title, TagLib::String::UTF8));
        TagLib::ID3v2::FrameList embedded;
        embedded.append(title);
        tag.addFrame(new TagLib::ID3v2::ChapterFrame(id, static_cast<unsigned>(c.startMs),
            static_cast<unsigned>(std::max(end, c.startMs)), 0xffffffff, 0xffffffff, embedded));
        ids.append(id);
    }
    if (!ids.isEmpty()) {
        auto *toc = new TagLib::ID3v2::TableOfContentsFrame("toc", ids);
        toc->setIsTopLevel(true);
        toc->setIsOrdered(true);
        tag.addFrame(toc);
    }
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
    return std::string(bytes.data(), bytes.size());
}

// The headers, then the spool read back behind them, into the target.
bool CEncodedWriter::WriteStream()
{
    platform::CReplacingFile &target = *m_target;
    uint64_t start = 0; // where the stream starts in the file: the muxer's offsets count from there
    if (m_format == FileFormat::Mp3) {
        const std::string id3 = Id3Tag();
        if (!target.Write(id3.data(), id3.size()))
            return false;
        start = id3.size();
    }
    const int spooled = platform::OpenRegularHostFile(m_spool->TemporaryHostPath());
    if (spooled < 0)
        return false;
    // What has been read leaves the disk as the copy goes on (where the file
    // system punches holes), so the audio is never there twice whole.
    const int spool = m_spool->Descriptor();
    off_t read = 0, released = 0;
    const ByteSource source = [spooled, spool, &read, &released](char *buffer, size_t size) -> std::optional<size_t> {
        const ssize_t got = platform::ReadSome(spooled, buffer, size);
        if (got < 0)
            return std::nullopt;
        read += got;
        if (read - released >= kReleaseBytes || (got == 0 && read > released)) {
            ::fallocate(spool, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, read);
            released = read;
        }
        return static_cast<size_t>(got);
    };
    const int fd = target.Descriptor();
    const ByteOverwrite overwrite = [fd, start](uint64_t offset, const char *data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(start + offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return true;
    };
    const bool written = m_joiner->Finish(
        m_tags, source, [&target](const char *data, size_t size) { return target.Write(data, size); }, overwrite);
    ::close(spooled);
    return written;
}

bool CEncodedWriter::Close()
{
    if (!m_open)
        return !m_failed;
    CutSections(true);
    StopEncoders();
    m_open = false;
    if (m_encodeFailed || m_joined != m_sectionCount)
        m_failed = true;
    if (!m_failed && !WriteStream()) {
        qCWarning(lcEngine) << FileFormatName(m_format) << "file cannot be written (disk full?)";
        m_failed = true;
    }
    m_spool->Abandon();
    if (m_failed)
        m_target->Abandon();
    else if (!m_target->Commit())
        m_failed = true;
    return !m_failed;
}

void CEncodedWriter::Discard()
{
    if (!m_open)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }
    StopEncoders();
    m_open = false;
    m_spool->Abandon();
    m_target->Abandon();
}

} // namespace engine
