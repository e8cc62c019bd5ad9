// Bounded reading of zip archives through libzip.
#include "ZipArchive.h"

#include <zip.h>

namespace {

constexpr size_t ReadChunk = 64 * 1024;

} // namespace

CZipArchive::CZipArchive(const ExtractLimits &limits)
    : m_limits(limits)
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

std::optional<std::string> CZipArchive::Read(const std::string &name)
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
    zip_file_t *file = zip_fopen_index(m_archive, index, 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_archive));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            Fail(ExtractError::Encrypted, "the part " + name + " is encrypted");
        else
            Fail(ExtractError::Damaged, "the part " + name + " cannot be unpacked");
        return std::nullopt;
    }
    // The sizes in the archive's directory are claims; what counts is what unpacks.
    const size_t allowed
        = std::min(m_limits.maxPartBytes, m_limits.maxTotalBytes - std::min(m_limits.maxTotalBytes, m_totalRead));
    std::string bytes;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size <= allowed)
        bytes.reserve(stat.size);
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
        if (bytes.size() + static_cast<size_t>(n) > allowed) {
            zip_fclose(file);
            Fail(ExtractError::TooLarge,
                "the part " + name + " unpacks into more than " + std::to_string(allowed >> 20) + " MB");
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    if (zip_fclose(file) != 0) {
        Fail(ExtractError::Damaged, "the part " + name + " is damaged");
        return std::nullopt;
    }
    m_totalRead += bytes.size();
    return bytes;
}
