// CZipArchive: a zip archive in memory, read through libzip with bounded
// sizes. Every part is read whole, but never more than the limits allow: the
// sizes the archive's directory states are checked before anything is
// unpacked (one part, and the sum of the parts a reader is about to read), so
// an archive that states too much is refused before its memory is spent; and
// what unpacks must match the stated size and stay in the limits, so an
// archive whose directory lies cannot fill the memory either. One thread.
#pragma once

#include "Extraction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;
struct zip_file;

class CZipArchive
{
public:
    // `whole` is what the archive is to its reader ("book", "document"), for
    // the message that it is too large.
    explicit CZipArchive(const ExtractLimits &limits, std::string whole = "archive");
    ~CZipArchive();
    CZipArchive(const CZipArchive &) = delete;
    CZipArchive &operator=(const CZipArchive &) = delete;

    // Opens the archive in `bytes`, which must outlive the object. False, with
    // the error set, when it is no readable zip archive or has too many parts.
    bool Open(std::string_view bytes);
    bool Has(const std::string &name) const;
    // The uncompressed size the archive's directory states for a part; none
    // when there is no such part or it states none.
    std::optional<uint64_t> StatedSize(const std::string &name) const;
    // Before any of them is unpacked: false, with the error TooLarge, when the
    // stated size of one part passes maxPartBytes, or those of all of them
    // (each as often as it is named) with what was read so far pass
    // maxTotalBytes. Names of missing parts count nothing.
    bool Admit(const std::vector<std::string> &names);
    // The part's uncompressed bytes; none, with the error set, when it is
    // missing, damaged (also when it unpacks into more or less than its stated size),
    // encrypted or beyond the limits (checked by Admit first).
    std::optional<std::string> Read(const std::string &name);

    ExtractError Error() const { return m_error; }
    const std::string &Detail() const { return m_detail; }

private:
    std::optional<int64_t> LocateReadable(const std::string &name, std::optional<uint64_t> &statedSize);
    std::optional<std::string> Unpack(zip_file *file, const std::string &name, std::optional<uint64_t> statedSize);
    bool Fail(ExtractError error, std::string detail);
    bool TooLarge(const std::string &amount, size_t limit, bool onePart);

    ExtractLimits m_limits;
    std::string m_whole;
    zip *m_archive = nullptr;
    size_t m_totalRead = 0;
    ExtractError m_error = ExtractError::None;
    std::string m_detail;
};
