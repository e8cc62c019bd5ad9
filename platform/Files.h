// File operations on device paths (Device.h resolves every component without
// regard to case). All return false on failure and log the reason at debug level.
//
// Reading: a file is opened without blocking and read only when it is a regular
// file inside the device root; a FIFO, a device, a socket or a folder under the
// name is refused at once. Writing: every file is created exclusively, never
// through a symbolic link, under a temporary name in its target's folder,
// "$~$<final name>.<16 random hex digits>", and renamed into place; a final
// name that is a link (dangling or not) is replaced by the file, never followed.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

bool FileExists(WStringView path); // a file or a folder
bool DirectoryExists(WStringView path); // a folder

// The prefix of every temporary name the suite writes.
inline constexpr char16_t TemporaryPrefix[] = u"$~$";
// True for a temporary name of a write in progress ("$~$<final name>.<16 hex digits>").
bool IsTemporaryName(WStringView name);
// True for a temporary name of a write of `finalName` (without regard to case).
bool IsTemporaryNameOf(WStringView name, WStringView finalName);
// The final name a temporary name stands for ("$~$a.txt.<hex>" -> "a.txt"; also
// for a temporary name of a temporary name); other names as they are.
WString TemporaryFinalName(WStringView name);
// Removes the temporary files (not folders) in a device folder that a write cut
// short left: those of `finalName`, or every one when it is empty. The count removed.
int RemoveTemporaries(WStringView folder, WStringView finalName = {});
// A fresh temporary device path for a final one: same folder, unpredictable
// suffix. Nothing is created.
WString TemporaryPathFor(WStringView finalPath);

// Opens a regular file for reading, without blocking: -1 when the path cannot be
// resolved, leaves the device root, or is not a regular file. The caller closes
// the descriptor.
int OpenRegularFile(WStringView path);
// The same for a host path that the caller has already resolved inside the device root.
int OpenRegularHostFile(const std::filesystem::path &hostPath);

// How a replacing write ends. Synced: the file's data is on the disk before it
// takes its name, and the folder's entry after it, so after a power loss the name
// holds either the old file or the new one, whole (records that must survive:
// journals, positions, settings). Plain: a reader never sees half a file, but a
// power loss may leave the old or an empty one.
enum class Durability { Plain, Synced };

// A file being written under a temporary name beside its target, which Commit
// renames into place. Not committed, it is removed when the object goes away.
// One thread at a time.
class CReplacingFile
{
public:
    CReplacingFile() = default;
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile &) = delete;
    CReplacingFile &operator=(const CReplacingFile &) = delete;

    // Creates the temporary file for a device path (its folder must exist) or
    // for a host path already resolved inside the device root. `mode` is the
    // new file's permission bits; keepMode keeps those of a regular file that
    // the final name already holds.
    bool Create(WStringView path, unsigned mode = 0666, bool keepMode = true);
    bool CreateHost(const std::filesystem::path &target, unsigned mode = 0666, bool keepMode = true);
    // The descriptor open for writing, -1 when none.
    int Descriptor() const { return m_fd; }
    // The caller (a library that closes what it is given) closes the descriptor from now on.
    void ReleaseDescriptor() { m_fd = -1; }
    const std::filesystem::path &TemporaryHostPath() const { return m_temp; }
    bool Write(const void *data, size_t count);
    // Closes the file (unless released) and renames it over the final name. False,
    // with the temporary file removed, when a write, the close or the rename failed.
    bool Commit(Durability durability = Durability::Plain);
    // Renames the file into place only when its final name is free (also of a
    // name that differs only in case): a hand-over that must never replace what
    // another writer put there. False with errno EEXIST when the name is taken;
    // the temporary file then stays, so the caller may choose another name with
    // SetFinalName and try again. Any other failure removes it, as Commit does.
    bool CommitNew(Durability durability = Durability::Plain);
    // Another final name in the same folder (a file name, no folder part).
    bool SetFinalName(WStringView name);
    // Closes and removes the temporary file.
    void Abandon();

private:
    bool CloseForCommit(Durability durability);

    int m_fd = -1;
    int m_dirFd = -1;
    bool m_failed = false;
    bool m_closed = false; // CommitNew found the name taken: closed, waiting for another name
    unsigned m_mode = 0;
    std::filesystem::path m_temp;
    std::string m_tempName, m_finalName;
};

// Copies a host file (outside the device, e.g. from a package) into a device path
// through a temporary name; the copy gets `mode`.
bool CopyHostFileInto(const std::filesystem::path &from, WStringView to, unsigned mode);

// Reads the whole file as bytes.
bool ReadWholeFile(WStringView path, std::string &bytes);

// How reading a host file outside the device ended.
enum class HostFileRead { Read, Missing, NotRegular, TooLarge, Failed };
// Reads a host file that lies outside the device (one a user names on a command
// line), whole: opened without blocking, read only when it is a regular file (a
// link to one counts), and only up to `maxBytes` (TooLarge beyond, also when it
// grows while it is read). `bytes` is empty unless Read.
HostFileRead ReadHostFile(const std::filesystem::path &path, std::string &bytes, uint64_t maxBytes);
// Writes the whole file: a temporary file beside it, then renamed over the old one,
// so a reader never sees half a file. A name matching an existing one in other case replaces it.
bool WriteWholeFile(WStringView path, std::string_view bytes, Durability durability = Durability::Plain);

// Copies a file. failIfExists: fail when the target exists (in any case).
// Copying a file onto itself fails. The copy is written under a temporary name and renamed.
bool CopyFile(WStringView from, WStringView to, bool failIfExists);
// Renames a file or folder; fails when the target exists (another file in any case).
bool MoveFile(WStringView from, WStringView to);
// Renames, replacing an existing target.
bool ReplaceFile(WStringView from, WStringView to);
bool DeleteFile(WStringView path);
// Bytes free for the device's user in the file system of a device path (a file
// or folder that exists); nothing when it cannot be told.
std::optional<uint64_t> FreeBytes(WStringView path);
// Makes a folder's entries durable (after a rename or a delete that must survive a power loss).
bool SyncDirectory(WStringView path);
bool CreateDirectory(WStringView path); // false when it exists already or its parent is missing
bool RemoveDirectory(WStringView path); // an empty folder

struct FindEntry
{
    WString name; // as stored, case preserved
    bool directory = false;
    bool regular = false; // a regular file, not a link
    uint64_t size = 0;
    // The entry's status change time in nanoseconds: a write, a rename, a change of
    // its mode and, for a folder, an entry added or removed all move it.
    int64_t changed = 0;
};
// Lists the entries of a folder matching a pattern: "\folder\*.txt", "\folder\*.*".
// '*' and '?' wildcards, matched without regard to case; "*.*" matches every name
// (also names without a dot). Host names that are not valid UTF-8 are skipped:
// no device path can name them. With `unnamed`, those of them that match the
// pattern (each byte read as one character) are handed back there as the host's
// bytes, so a caller can say which files it cannot take.
// Temporary files of writes and copies still in progress (IsTemporaryName) are
// not listed.
// Returns false when the folder does not exist; an empty list when nothing matches.
// Entries come in host order (callers sort where they need an order).
bool FindFiles(WStringView pattern, std::vector<FindEntry> &entries, std::vector<std::string> *unnamed = nullptr);

// A file opened by device path (the framework's file class).
class CDeviceFile
{
public:
    // Read: a regular file only, opened without blocking. Write: a new file under a
    // temporary name, renamed over the path by Close. ReadWrite: an existing
    // regular file, or a new one, never through a link.
    enum class Mode { Read, Write, ReadWrite };
    CDeviceFile() = default;
    ~CDeviceFile();
    CDeviceFile(const CDeviceFile &) = delete;
    CDeviceFile &operator=(const CDeviceFile &) = delete;

    bool Open(WStringView path, Mode mode);
    // Closes the file; a file opened for Write gets its final name here (false when
    // anything written is lost).
    bool Close();
    // A file opened for Write is dropped instead of taking its final name.
    void Abandon();
    bool IsOpen() const { return m_fd >= 0; }
    // Bytes read, 0 at the end, -1 on error.
    int64_t Read(void *buffer, size_t count);
    // One byte through a read-ahead buffer (lines of a list file): 1, 0 at the end, -1 on error.
    int ReadByte(char &c);
    bool Write(const void *data, size_t count);
    int64_t Length() const;
    bool Seek(int64_t position);

private:
    int m_fd = -1;
    std::unique_ptr<CReplacingFile> m_replacing;
    std::vector<char> m_ahead;
    size_t m_aheadPos = 0;
};

} // namespace platform
