// The reading position record (see ReadingPosition.h).
#include "ReadingPosition.h"

#include "Device.h"

#include <QLoggingCategory>

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcPosition, "narrel.service.position")

namespace {

namespace fs = std::filesystem;

const platform::WString RecordPath = u"\\Korvex-GMBH\\Quillon\\NarrelPosition.dat";
constexpr std::string_view Header = "NarrelPosition 1";

bool WriteAllTo(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

template <class T> bool ParseNumber(std::string_view text, T &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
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

std::string FormatPosition(const ReadingPosition &p)
{
    std::string text(Header);
    text += "\npath=" + platform::ToUtf8(p.document.path);
    text += "\nsize=" + std::to_string(p.document.size);
    text += "\nmodified=" + std::to_string(p.document.modified);
    text += "\noffset=" + std::to_string(p.offset);
    text += "\nlanguage=" + std::to_string(p.language);
    text += "\n";
    return text;
}

std::optional<ReadingPosition> ParsePosition(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut off
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    static constexpr std::string_view keys[] = { "path=", "size=", "modified=", "offset=", "language=" };
    if (lines.size() != 1 + std::size(keys) || lines[0] != Header)
        return std::nullopt;
    std::string_view values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!lines[i + 1].starts_with(keys[i]))
            return std::nullopt;
        values[i] = lines[i + 1].substr(keys[i].size());
    }
    ReadingPosition p;
    if (values[0].empty() || !platform::IsValidUtf8(values[0]))
        return std::nullopt;
    p.document.path = platform::FromUtf8(values[0]);
    if (!ParseNumber(values[1], p.document.size) || !ParseNumber(values[2], p.document.modified)
        || !ParseNumber(values[3], p.offset) || !ParseNumber(values[4], p.language))
        return std::nullopt;
    return p;
}

bool SavePosition(const ReadingPosition &position)
{
    const auto target = platform::HostPath(RecordPath, platform::Resolve::ForCreate);
    if (!target)
        return false;
    fs::path temp = *target;
    temp += ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        qCDebug(lcPosition) << "position record cannot be written:" << temp.c_str();
        return false;
    }
    // Synced before the rename and the folder after it: after a power loss
    // either the old record or the new one is there, whole.
    bool ok = WriteAllTo(fd, FormatPosition(position)) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok)
        fs::rename(temp, *target, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        qCDebug(lcPosition) << "position record not written:" << target->c_str();
        return false;
    }
    const int folder = ::open(target->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::optional<ReadingPosition> LoadPosition()
{
    const auto host = platform::HostPath(RecordPath);
    if (!host)
        return std::nullopt;
    std::string text;
    const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > 65536)
            break; // not a record of ours
    }
    ::close(fd);
    auto position = ParsePosition(text);
    if (!position)
        qCDebug(lcPosition) << "position record is not valid; ignored";
    return position;
}

void DropPosition()
{
    if (const auto host = platform::HostPath(RecordPath)) {
        std::error_code ec;
        fs::remove(*host, ec);
    }
}

CPositionKeeper::CPositionKeeper(std::chrono::milliseconds interval, Store store, Drop drop)
    : m_interval(interval)
    , m_store(std::move(store))
    , m_drop(std::move(drop))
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

void CPositionKeeper::Begin(const DocumentIdentity &document, uint32_t language, uint32_t offset)
{
    {
        std::lock_guard lock(m_mutex);
        m_latest = ReadingPosition { document, offset, language };
        m_reading = true;
        m_pending = true;
        m_lastWrite = {};
    }
    m_changed.notify_all();
}

void CPositionKeeper::Sentence(uint32_t offset)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_reading || offset == m_latest.offset)
            return;
        m_latest.offset = offset;
        m_pending = true;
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
        // A write under way finishes first, so it cannot bring back a dropped record.
        m_changed.wait(lock, [&] { return !m_writing; });
        latest = m_latest;
    }
    if (keep)
        m_store(latest);
    else
        m_drop();
}

void CPositionKeeper::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        const auto due = m_lastWrite + m_interval;
        if (std::chrono::steady_clock::now() < due) {
            m_changed.wait_until(lock, due, [&] { return m_stopping || !m_pending; });
            continue;
        }
        const ReadingPosition position = m_latest;
        m_pending = false;
        m_writing = true;
        lock.unlock();
        m_store(position);
        lock.lock();
        m_lastWrite = std::chrono::steady_clock::now();
        m_writing = false;
        m_changed.notify_all();
    }
}
