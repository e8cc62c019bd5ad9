// Bounded reading of zip archives through libzip.
#include "ZipArchive.h"

#include <zip.h>

#include <algorithm>

namespace {

constexpr size_t ReadChunk = 64 * 1024;
constexpr uint64_t KB = 1024;
constexpr uint64_t MB = KB * KB;
// Memory set aside for a part before it has shown how much it holds.
constexpr uint64_t ReserveAtMost = 4 * MB;

// An amount as a reader says it, rounded up: "300 MB", "2 KB", "17 bytes".
std::string Amount(uint64_t bytes)
{
    if (bytes >= MB)
        return std::to_string((bytes + MB - 1) / MB) + " MB";
    if (bytes >= KB)
        return std::to_string((bytes + KB - 1) / KB) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace

CZipArchive::CZipArchive(const ExtractLimits &limits, std::string whole)
    : m_limits(limits)
    , m_whole(std::move(whole))
{ }

CZipArchive::~CZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

bool CZipArchive::Fail(ExtractError error, std::string detail)
{
    m_error = error;
    m_detail = std::move(detail);
    return false;
}

bool CZipArchive::TooLarge(const std::string &amount, size_t limit, bool onePart)
{
    return Fail(ExtractError::TooLarge,
        "the " + m_whole + " is too large to read: " + (onePart ? "one part holds " : "") + amount + " of text ("
            + Amount(limit) + (onePart ? " at most for one part)" : " at most)"));
}

bool CZipArchive::Open(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return Fail(ExtractError::Damaged, "the archive cannot be read");
    }
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive) {
        zip_source_free(source);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Fail(ExtractError::Damaged, "the archive is damaged (" + why + ")");
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(m_archive, 0);
    if (entries < 0 || static_cast<size_t>(entries) > m_limits.maxParts)
        return Fail(ExtractError::TooLarge, "the archive holds too many parts");
    return true;
}

bool CZipArchive::Has(const std::string &name) const
{
    return m_archive && zip_name_locate(m_archive, name.c_str(), 0) >= 0;
}

std::optional<uint64_t> CZipArchive::StatedSize(const std::string &name) const
{
    if (!m_archive)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(m_archive, name.c_str(), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(m_archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return stat.size;
}

bool CZipArchive::Admit(const std::vector<std::string> &names)
{
    uint64_t total = m_totalRead;
    for (const std::string &name : names) {
        const uint64_t size = StatedSize(name).value_or(0);
        if (size > m_limits.maxPartBytes)
            return TooLarge(Amount(size), m_limits.maxPartBytes, true);
        total += size; // at most maxParts parts of at most maxPartBytes each: no overflow
    }
    if (total > m_limits.maxTotalBytes)
        return TooLarge(Amount(total), m_limits.maxTotalBytes, false);
    return true;
}

// The part's index when it exists, is not encrypted and its stated size is
// within the limits; its stated size, when the archive states one.
std::optional<int64_t> CZipArchive::LocateReadable(const std::string &name, std::optional<uint64_t> &statedSize)
{
    if (!m_archive) {
        Fail(ExtractError::Damaged, "the archive is not open");
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_archive, name.c_str(), 0);
    if (index < 0) {
        Fail(ExtractError::Damaged, "the archive has no part " + name);
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD)
        && stat.encryption_method != ZIP_EM_NONE) {
        Fail(ExtractError::Encrypted, "the part " + name + " is encrypted");
        return std::nullopt;
    }
    if (!Admit({ name }))
        return std::nullopt;
    statedSize = (stat.valid & ZIP_STAT_SIZE) ? std::optional<uint64_t>(stat.size) : std::nullopt;
    return index;
}

// The part's bytes, read from the open part and checked against its stated
// size and the limits; the part is closed in any case.
std::optional<std::string> CZipArchive::Unpack(
    zip_file *file, const std::string &name, std::optional<uint64_t> statedSize)
{
    // The stated size is what the memory is admitted for; a part that unpacks
    // into more, or less, is damaged, whatever libzip makes of it. Without a
    // stated size only the limits hold it.
    const size_t left = m_limits.maxTotalBytes - std::min(m_limits.maxTotalBytes, m_totalRead);
    const size_t allowed = std::min(m_limits.maxPartBytes, left);
    std::string bytes;
    if (statedSize)
        bytes.reserve(std::min<uint64_t>(*statedSize, ReserveAtMost)); // what it says, not yet what it holds
    char chunk[ReadChunk];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            zip_fclose(file);
            Fail(ExtractError::Damaged, "the part " + name + " is damaged");
            return std::nullopt;
        }
        if (n == 0)
            break;
        const size_t size = bytes.size() + static_cast<size_t>(n);
        if (statedSize && size > *statedSize) {
            zip_fclose(file);
            Fail(ExtractError::Damaged, "the archive is damaged (the part " + name + " is larger than it says)");
            return std::nullopt;
        }
        if (size > allowed) {
            zip_fclose(file);
            if (allowed == m_limits.maxPartBytes)
                TooLarge("more than " + Amount(allowed), m_limits.maxPartBytes, true);
            else
                TooLarge("more than " + Amount(m_limits.maxTotalBytes), m_limits.maxTotalBytes, false);
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    if (statedSize && bytes.size() != *statedSize) {
        zip_fclose(file);
        Fail(ExtractError::Damaged, "the archive is damaged (the part " + name + " is smaller than it says)");
        return std::nullopt;
    }
    if (zip_fclose(file) != 0) {
        Fail(ExtractError::Damaged, "the part " + name + " is damaged");
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> CZipArchive::Read(const std::string &name)
{
    std::optional<uint64_t> statedSize;
    const std::optional<int64_t> index = LocateReadable(name, statedSize);
    if (!index)
        return std::nullopt;
    zip_file_t *file = zip_fopen_index(m_archive, *index, 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_archive));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            Fail(ExtractError::Encrypted, "the part " + name + " is encrypted");
        else
            Fail(ExtractError::Damaged, "the part " + name + " cannot be unpacked");
        return std::nullopt;
    }
    std::optional<std::string> bytes = Unpack(file, name, statedSize);
    if (bytes)
        m_totalRead += bytes->size();
    return bytes;
}
