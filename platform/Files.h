// File operations on device paths (Device.h resolves every component without
// regard to case). All return false on failure and log the reason at debug level.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <vector>

namespace platform {

bool FileExists(WStringView path); // a file or a folder
bool DirectoryExists(WStringView path); // a folder

// Reads the whole file as bytes.
bool ReadWholeFile(WStringView path, std::string &bytes);
// Writes the whole file: a temporary file beside it, then renamed over the old one,
// so a reader never sees half a file. A name matching an existing one in other case replaces it.
bool WriteWholeFile(WStringView path, std::string_view bytes);

// Copies a file. failIfExists: fail when the target exists (in any case).
// Copying a file onto itself fails. The copy is written under a temporary name and renamed.
bool CopyFile(WStringView from, WStringView to, bool failIfExists);
// Renames a file or folder; fails when the target exists (another file in any case).
bool MoveFile(WStringView from, WStringView to);
// Renames, replacing an existing target.
bool ReplaceFile(WStringView from, WStringView to);
bool DeleteFile(WStringView path);
bool CreateDirectory(WStringView path); // false when it exists already or its parent is missing
bool RemoveDirectory(WStringView path); // an empty folder

struct FindEntry
{
    WString name; // as stored, case preserved
    bool directory = false;
    uint64_t size = 0;
};
// Lists the entries of a folder matching a pattern: "\folder\*.txt", "\folder\*.*".
// '*' and '?' wildcards, matched without regard to case; "*.*" matches every name
// (also names without a dot). Host names that are not valid UTF-8 are skipped.
// Temporary files of writes and copies still in progress (names starting with
// ".~narrel-") are not listed.
// Returns false when the folder does not exist; an empty list when nothing matches.
// Entries come in host order (callers sort where they need an order).
bool FindFiles(WStringView pattern, std::vector<FindEntry> &entries);

// A file opened by device path (the framework's file class).
class CDeviceFile
{
public:
    enum class Mode { Read, Write /* create or truncate */, ReadWrite };
    CDeviceFile() = default;
    ~CDeviceFile();
    CDeviceFile(const CDeviceFile &) = delete;
    CDeviceFile &operator=(const CDeviceFile &) = delete;

    bool Open(WStringView path, Mode mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Bytes read, 0 at the end, -1 on error.
    int64_t Read(void *buffer, size_t count);
    bool Write(const void *data, size_t count);
    int64_t Length() const;
    bool Seek(int64_t position);

private:
    int m_fd = -1;
};

} // namespace platform
