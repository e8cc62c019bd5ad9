// The reading position record (see ReadingPosition.h).
#include "ReadingPosition.h"

#include "Device.h"
#include "Files.h"

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcPosition, "narrel.service.position")

namespace {

const platform::WString RecordPath = u"\\Korvex-GMBH\\Quillon\\NarrelPosition.dat";
constexpr std::string_view HeaderV1 = "NarrelPosition 1";
constexpr std::string_view HeaderV2 = "NarrelPosition 2";
constexpr std::string_view Header = "NarrelPosition 3";
constexpr std::string_view CountKey = "entries=";
// Far beyond twenty entries of the longest paths: anything larger is not ours.
constexpr size_t MaxRecordBytes = 256 * 1024;

// One lock for every read-modify-write of the file within the service (one
// service per device, so no other process writes it).
std::mutex g_fileMutex;

template <class T> bool ParseNumber(std::string_view text, T &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The lines of a text that ends with a line end; nothing when it is cut off.
std::optional<std::vector<std::string_view>> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

constexpr std::string_view EntryKeys[] = { "path=", "size=", "modified=", "offset=", "language=", "paused=" };
constexpr size_t EntryLines = std::size(EntryKeys);
constexpr size_t EntryLinesV2 = EntryLines - 1; // without paused=

void AppendEntry(std::string &text, const ReadingPosition &p)
{
    text += "path=" + platform::ToUtf8(p.document.path);
    text += "\nsize=" + std::to_string(p.document.size);
    text += "\nmodified=" + std::to_string(p.document.modified);
    text += "\noffset=" + std::to_string(p.offset);
    text += "\nlanguage=" + std::to_string(p.language);
    text += p.paused ? "\npaused=1" : "\npaused=0";
    text += "\n";
}

// The lines of one entry: six, or five in the formats before the pause was kept.
std::optional<ReadingPosition> ParseEntry(const std::string_view *lines, size_t count = EntryLines)
{
    std::string_view values[EntryLines];
    for (size_t i = 0; i < count; ++i) {
        if (!lines[i].starts_with(EntryKeys[i]))
            return std::nullopt;
        values[i] = lines[i].substr(EntryKeys[i].size());
    }
    ReadingPosition p;
    if (values[0].empty() || !platform::IsValidUtf8(values[0]) || values[0].find('\0') != std::string_view::npos)
        return std::nullopt;
    p.document.path = platform::FromUtf8(values[0]);
    if (!ParseNumber(values[1], p.document.size) || !ParseNumber(values[2], p.document.modified)
        || !ParseNumber(values[3], p.offset) || !ParseNumber(values[4], p.language))
        return std::nullopt;
    if (count == EntryLines) {
        if (values[5] != "0" && values[5] != "1")
            return std::nullopt;
        p.paused = values[5] == "1";
    }
    return p;
}

bool SamePath(platform::WStringView a, platform::WStringView b)
{
    return platform::EqualsFolded(a, b);
}

// The record as it is on the disk; empty when there is none or it is not
// valid. Only a plain file is read: a link, a FIFO or a device under the name
// is passed over without opening it, and the platform's reading opens nothing
// else and never waits.
std::vector<ReadingPosition> ReadRecord()
{
    const auto host = platform::HostPath(RecordPath);
    struct stat st;
    if (!host || ::lstat(host->c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > MaxRecordBytes) {
        qCDebug(lcPosition) << "position record is not a plain file of ours; ignored";
        return {};
    }
    std::string text;
    if (!platform::ReadWholeFile(RecordPath, text))
        return {};
    auto positions = ParsePositions(text);
    if (!positions) {
        qCDebug(lcPosition) << "position record is not valid; ignored";
        return {};
    }
    return std::move(*positions);
}

// Replaces the record by these entries, durably; an empty list removes it.
bool WriteRecord(const std::vector<ReadingPosition> &positions)
{
    if (positions.empty()) {
        if (platform::FileExists(RecordPath) && !platform::DeleteFile(RecordPath))
            return false;
        return true;
    }
    const std::string text = FormatPositions(positions);
    platform::CReplacingFile file;
    // Readable by the device's user only: it names the documents being read.
    if (!file.Create(RecordPath, 0600, false) || !file.Write(text.data(), text.size())
        || !file.Commit(platform::Durability::Synced)) {
        qCDebug(lcPosition) << "position record not written";
        return false;
    }
    return true;
}

} // namespace

std::optional<DocumentIdentity> IdentifyDocument(platform::WStringView path)
{
    const auto host = platform::HostPath(path);
    struct stat st;
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    DocumentIdentity identity;
    identity.path = platform::WString(path);
    identity.size = static_cast<uint64_t>(st.st_size);
    identity.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return identity;
}

std::string FormatPositions(const std::vector<ReadingPosition> &positions)
{
    std::string text(Header);
    text += "\n";
    text += CountKey;
    text += std::to_string(positions.size()) + "\n";
    for (const ReadingPosition &p : positions)
        AppendEntry(text, p);
    return text;
}

std::optional<std::vector<ReadingPosition>> ParsePositions(std::string_view text)
{
    const auto lines = Lines(text);
    if (!lines || lines->empty())
        return std::nullopt;
    std::vector<ReadingPosition> positions;
    if ((*lines)[0] == HeaderV1) {
        if (lines->size() != 1 + EntryLinesV2)
            return std::nullopt;
        auto entry = ParseEntry(lines->data() + 1, EntryLinesV2);
        if (!entry)
            return std::nullopt;
        positions.push_back(std::move(*entry));
        return positions;
    }
    size_t count = 0;
    const size_t entryLines = (*lines)[0] == HeaderV2 ? EntryLinesV2 : EntryLines;
    if (((*lines)[0] != Header && (*lines)[0] != HeaderV2) || lines->size() < 2 || !(*lines)[1].starts_with(CountKey)
        || !ParseNumber((*lines)[1].substr(CountKey.size()), count) || count > MaxPositions
        || lines->size() != 2 + count * entryLines)
        return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        auto entry = ParseEntry(lines->data() + 2 + i * entryLines, entryLines);
        if (!entry)
            return std::nullopt;
        positions.push_back(std::move(*entry));
    }
    return positions;
}

bool SavePosition(const ReadingPosition &position)
{
    std::lock_guard lock(g_fileMutex);
    std::vector<ReadingPosition> positions = ReadRecord();
    std::erase_if(
        positions, [&](const ReadingPosition &p) { return SamePath(p.document.path, position.document.path); });
    positions.insert(positions.begin(), position);
    if (positions.size() > MaxPositions)
        positions.resize(MaxPositions);
    return WriteRecord(positions);
}

std::optional<ReadingPosition> LoadPosition(platform::WStringView path)
{
    std::lock_guard lock(g_fileMutex);
    for (ReadingPosition &p : ReadRecord())
        if (SamePath(p.document.path, path))
            return std::move(p);
    return std::nullopt;
}

std::optional<ReadingPosition> LoadPosition()
{
    std::lock_guard lock(g_fileMutex);
    std::vector<ReadingPosition> positions = ReadRecord();
    if (positions.empty())
        return std::nullopt;
    return std::move(positions.front());
}

std::vector<ReadingPosition> LoadPositions()
{
    std::lock_guard lock(g_fileMutex);
    return ReadRecord();
}

void DropPosition(platform::WStringView path)
{
    std::lock_guard lock(g_fileMutex);
    std::vector<ReadingPosition> positions = ReadRecord();
    if (std::erase_if(positions, [&](const ReadingPosition &p) { return SamePath(p.document.path, path); }) > 0)
        WriteRecord(positions);
}

void DropPositionsOfMissingDocuments()
{
    std::lock_guard lock(g_fileMutex);
    std::vector<ReadingPosition> positions = ReadRecord();
    if (std::erase_if(positions, [](const ReadingPosition &p) { return !IdentifyDocument(p.document.path); }) > 0)
        WriteRecord(positions);
}

CPositionKeeper::CPositionKeeper(std::chrono::milliseconds interval, Store store, Drop drop, Clock clock)
    : m_interval(interval)
    , m_store(std::move(store))
    , m_drop(std::move(drop))
    , m_clock(std::move(clock))
    , m_writer([this] { WriterLoop(); })
{ }

CPositionKeeper::~CPositionKeeper()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_writer.join();
}

void CPositionKeeper::Begin(const DocumentIdentity &document, uint32_t language, uint32_t offset, bool paused)
{
    {
        std::lock_guard lock(m_mutex);
        m_latest = ReadingPosition { document, offset, language, paused };
        m_reading = true;
        m_pending = true;
        m_written = false;
    }
    m_changed.notify_all();
}

void CPositionKeeper::Sentence(uint32_t offset, bool now)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_reading || offset == m_latest.offset)
            return;
        m_latest.offset = offset;
        m_pending = true;
        m_now = m_now || now;
    }
    m_changed.notify_all();
}

void CPositionKeeper::Paused(bool paused)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_reading || paused == m_latest.paused)
            return;
        m_latest.paused = paused;
        m_pending = true;
        m_now = true;
    }
    m_changed.notify_all();
}

void CPositionKeeper::End(bool keep)
{
    ReadingPosition latest;
    {
        std::unique_lock lock(m_mutex);
        if (!m_reading)
            return;
        m_reading = false;
        m_pending = false;
        // A write under way finishes first, so it cannot bring back a dropped entry.
        m_changed.wait(lock, [&] { return !m_writing; });
        latest = m_latest;
    }
    if (keep)
        m_store(latest);
    else
        m_drop(latest.document.path);
}

void CPositionKeeper::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        // The first position of a reading at once; later ones once the interval
        // has passed. A new sentence or the end wakes the wait early, and the
        // clock is asked again.
        const auto now = m_clock();
        if (m_written && !m_now && now < m_lastWrite + m_interval) {
            const auto left = std::min<std::chrono::steady_clock::duration>(m_lastWrite + m_interval - now, m_interval);
            m_changed.wait_for(lock, left);
            continue;
        }
        const ReadingPosition position = m_latest;
        m_pending = false;
        m_now = false;
        m_writing = true;
        lock.unlock();
        m_store(position);
        lock.lock();
        m_lastWrite = m_clock();
        m_written = true;
        m_writing = false;
        m_changed.notify_all();
    }
}
