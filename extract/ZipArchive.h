// CZipArchive: a zip archive in memory, read through libzip with bounded
// sizes. Every part is read whole, but never more than the limits allow,
// whatever sizes the archive claims: a part that unpacks further is refused
// (TooLarge), so a small archive cannot fill the memory. One thread.
#pragma once

#include "Extraction.h"

#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

class CZipArchive
{
public:
    explicit CZipArchive(const ExtractLimits &limits);
    ~CZipArchive();
    CZipArchive(const CZipArchive &) = delete;
    CZipArchive &operator=(const CZipArchive &) = delete;

    // Opens the archive in `bytes`, which must outlive the object. False, with
    // the error set, when it is no readable zip archive or has too many parts.
    bool Open(std::string_view bytes);
    bool Has(const std::string &name) const;
    // The part's uncompressed bytes; none, with the error set, when it is
    // missing, damaged, encrypted or beyond the limits.
    std::optional<std::string> Read(const std::string &name);

    ExtractError Error() const { return m_error; }
    const std::string &Detail() const { return m_detail; }

private:
    bool Fail(ExtractError error, std::string detail);

    ExtractLimits m_limits;
    zip *m_archive = nullptr;
    size_t m_totalRead = 0;
    ExtractError m_error = ExtractError::None;
    std::string m_detail;
};
