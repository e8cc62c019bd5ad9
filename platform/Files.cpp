// File operations on device paths, on top of HostPath's case-insensitive
// resolution. Whole-file writes and copies go through a temporary file in the
// same folder that is renamed into place, so readers see the old or the new
// file, never half of one. Temporary names start with TempPrefix and are not
// listed by FindFiles.
#include "Files.h"

#include "Device.h"
#include "Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Each operation first turns its device path into a host path through Existing or ForCreate and
// then makes POSIX calls on the result. WriteWholeFile and CopyFile share WriteReplacing, while
// MoveFile and ReplaceFile share MoveTo and differ only in whether a target may be overwritten.
// CDeviceFile owns a single descriptor for reading and writing in pieces, in place and without a
// temporary file; ReadWholeFile is built on it. Failures come back as false or -1, and many are
// also logged.
constexpr std::string_view TempPrefix = ".~narrel-";

std::optional<fs::path> Existing(WStringView path)
{
    auto host = HostPath(path, Resolve::Existing);
    if (!host)
        qCDebug(lcPlatform) << "no such device path:" << QString::fromStdU16String(WString(path));
    return host;
}

std::optional<fs::path> ForCreate(WStringView path)
{
    auto host = HostPath(path, Resolve::ForCreate);
    if (!host)
        qCDebug(lcPlatform) << "cannot resolve device path:" << QString::fromStdU16String(WString(path));
    return host;
}

void LogErrno(const char *what, const fs::path &path)
{
    qCDebug(lcPlatform) << what << path.c_str() << std::strerror(errno);
}

// One write may take only part of the data. If 4096 of 65536 bytes are accepted, the pointer moves
// on by 4096 and the loop continues with the remaining 61440.
bool WriteAll(int fd, const char *data, size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a temporary file beside target with the given mode (the umask applies).
int CreateTemp(const fs::path &target, fs::path &temp, mode_t mode)
{
    thread_local std::mt19937_64 random { std::random_device {}() };
    // O_EXCL makes creating the file the test for a free name, so two writers cannot share one.
    // Only a name collision is tried again; another error ends the loop at once with -1.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        // The parent folder of the target is used because rename cannot cross file systems.
        temp = target.parent_path() / (std::string(TempPrefix) + suffix);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes bytes (or the content of fdIn) to a temporary file and renames it over target.
bool WriteReplacing(const fs::path &target, std::string_view bytes, int fdIn, mode_t mode)
{
    fs::path temp;
    int fd = CreateTemp(target, temp, 0666);
    if (fd < 0) {
        LogErrno("cannot create a temporary file for", target);
        return false;
    }
    bool ok = true;
    // A valid fdIn takes precedence and bytes is then ignored; -1 selects bytes.
    if (fdIn >= 0) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fdIn, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (!WriteAll(fd, buffer, static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
    } else {
        ok = WriteAll(fd, bytes.data(), bytes.size());
    }
    // The mode given to open is reduced by the umask, so exact permissions need fchmod. Mode 0
    // means no wish, and the file keeps 0666 less the umask.
    if (ok && mode != 0)
        ok = fchmod(fd, mode) == 0;
    // Some file systems report a failed write only at close, so its result counts before the
    // rename. Until the rename succeeds the old target is untouched.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        LogErrno("cannot write", target);
        ::unlink(temp.c_str());
    }
    return ok;
}

// True when the host name matches a pattern with '*' and '?', without regard to case.
bool MatchFolded(WStringView name, WStringView pattern)
{
    // Only the latest star is remembered; on a mismatch it swallows one more character and
    // matching resumes behind it. With pattern a*c and name abcc, the star first takes b, the c
    // matches at index 2 but one character is left over, so the star takes bc and the last c
    // matches.
    size_t n = 0, p = 0, starP = WStringView::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != WStringView::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so ab* accepts ab.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool SameFile(const fs::path &a, const fs::path &b)
{
    struct stat sa, sb;
    // Compares device and inode, so different spellings, links and hard links of one file count as
    // the same. A missing file gives false, the usual case for a new target.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

// The last component of a device path as given (for a rename that only changes case).
std::string LastComponent(WStringView path)
{
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/'))
        --end;
    size_t start = path.find_last_of(u"\\/", end == 0 ? 0 : end - 1);
    start = start == WStringView::npos ? 0 : start + 1;
    return ToUtf8(path.substr(start, end - start));
}

bool Rename(const fs::path &from, const fs::path &to, bool replace)
{
    // With RENAME_NOREPLACE the kernel itself refuses an existing target, which covers one that
    // appears after the check in MoveTo.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
        LogErrno("cannot rename to", to);
        return false;
    }
    return true;
}

bool MoveTo(WStringView from, WStringView to, bool replace)
{
    auto source = Existing(from);
    auto target = ForCreate(to);
    if (!source || !target)
        return false;
    // ForCreate returns an existing name in its own spelling: moving \note.txt to \NOTE.TXT gives
    // note.txt for both paths. The wanted spelling therefore has to be taken from the argument
    // again.
    if (SameFile(*source, *target)) {
        // Only the letter case changes (or nothing at all): rename to the name as given.
        fs::path renamed = target->parent_path() / LastComponent(to);
        if (renamed == *source)
            return true;
        return ::rename(source->c_str(), renamed.c_str()) == 0;
    }
    struct stat st;
    if (!replace && ::lstat(target->c_str(), &st) == 0) {
        qCDebug(lcPlatform) << "rename target exists:" << target->c_str();
        return false;
    }
    return Rename(*source, *target, replace);
}

} // namespace

bool FileExists(WStringView path)
{
    // Calls HostPath directly, so that asking for a missing file does not log an error as Existing
    // would.
    return HostPath(path, Resolve::Existing).has_value();
}

bool DirectoryExists(WStringView path)
{
    auto host = HostPath(path, Resolve::Existing);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(WStringView path, std::string &bytes)
{
    bytes.clear();
    CDeviceFile file;
    if (!file.Open(path, CDeviceFile::Mode::Read))
        return false;
    char buffer[65536];
    for (;;) {
        int64_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) {
            // A read error leaves no partial content behind; an empty file, in contrast, returns
            // true with empty bytes.
            bytes.clear();
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteWholeFile(WStringView path, std::string_view bytes)
{
    auto target = ForCreate(path);
    if (!target)
        return false;
    struct stat st;
    mode_t mode = 0;
    if (::stat(target->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return false;
        // The rename installs a new file, so the old permissions must be carried over: a regular
        // file with mode 0100640 yields 0640.
        mode = st.st_mode & 07777;
    }
    return WriteReplacing(*target, bytes, -1, mode);
}

bool CopyFile(WStringView from, WStringView to, bool failIfExists)
{
    auto source = Existing(from);
    auto target = ForCreate(to);
    if (!source || !target)
        return false;
    struct stat st;
    if (::lstat(target->c_str(), &st) == 0) {
        // A folder or the source itself is refused even when overwriting is allowed.
        if (failIfExists || SameFile(*source, *target) || S_ISDIR(st.st_mode)) {
            qCDebug(lcPlatform) << "copy target exists or is the source:" << target->c_str();
            return false;
        }
    }
    int fd = ::open(source->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogErrno("cannot open", *source);
        return false;
    }
    // Type and permissions are read from the opened descriptor, so they belong to the very file
    // being copied. This reuses st, which held the target's data until here.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteReplacing(*target, {}, fd, st.st_mode & 07777);
    ::close(fd);
    return ok;
}

bool MoveFile(WStringView from, WStringView to)
{
    return MoveTo(from, to, false);
}

bool ReplaceFile(WStringView from, WStringView to)
{
    return MoveTo(from, to, true);
}

bool DeleteFile(WStringView path)
{
    auto host = Existing(path);
    if (!host)
        return false;
    if (::unlink(host->c_str()) != 0) {
        LogErrno("cannot delete", *host);
        return false;
    }
    return true;
}

bool CreateDirectory(WStringView path)
{
    auto host = ForCreate(path);
    if (!host)
        return false;
    // ForCreate also accepts a name that exists, perhaps in other letter case, and mkdir then
    // fails. Missing parent folders are not created.
    if (::mkdir(host->c_str(), 0777) != 0) {
        LogErrno("cannot create folder", *host);
        return false;
    }
    return true;
}

bool RemoveDirectory(WStringView path)
{
    auto host = Existing(path);
    if (!host)
        return false;
    // Succeeds only for an empty folder.
    if (::rmdir(host->c_str()) != 0) {
        LogErrno("cannot remove folder", *host);
        return false;
    }
    return true;
}

bool FindFiles(WStringView pattern, std::vector<FindEntry> &entries)
{
    entries.clear();
    // \Docs\*.txt is cut at index 5 into folder \Docs and mask *.txt. Without a separator the
    // folder is empty, which resolves to the device root.
    size_t cut = pattern.find_last_of(u"\\/");
    WStringView folder = cut == WStringView::npos ? WStringView() : pattern.substr(0, cut);
    WString mask(cut == WStringView::npos ? pattern : pattern.substr(cut + 1));
    // As on Windows, *.* means every name; MatchFolded alone would demand a dot.
    if (mask.empty() || mask == u"*.*")
        mask = u"*";
    auto dir = Existing(folder);
    if (!dir)
        return false;
    DIR *d = ::opendir(dir->c_str());
    if (!d) {
        LogErrno("cannot list", *dir);
        return false;
    }
    while (dirent *e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || name.starts_with(TempPrefix))
            continue;
        if (!IsValidUtf8(name)) {
            qCDebug(lcPlatform) << "skipping a host name that is not UTF-8 in" << dir->c_str();
            continue;
        }
        WString wide = FromUtf8(name);
        if (!MatchFolded(wide, mask))
            continue;
        struct stat st;
        // Follows symbolic links, so type and size are those of the link's target. An entry that
        // vanished meanwhile or a dangling link is left out.
        if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0)
            continue;
        FindEntry entry;
        entry.name = std::move(wide);
        entry.directory = S_ISDIR(st.st_mode);
        entry.size = entry.directory ? 0 : static_cast<uint64_t>(st.st_size);
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    // True with an empty list when nothing matches; false means the folder could not be listed.
    // Entries come in the order of readdir, unsorted.
    return true;
}

CDeviceFile::~CDeviceFile()
{
    Close();
}

bool CDeviceFile::Open(WStringView path, Mode mode)
{
    // A file opened earlier is closed even if the new open then fails.
    Close();
    std::optional<fs::path> host;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        host = Existing(path);
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        host = ForCreate(path);
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    // Unlike Write, this keeps the content of an existing file.
    case Mode::ReadWrite:
        host = ForCreate(path);
        flags |= O_RDWR | O_CREAT;
        break;
    }
    if (!host)
        return false;
    m_fd = ::open(host->c_str(), flags, 0666);
    if (m_fd < 0) {
        LogErrno("cannot open", *host);
        return false;
    }
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so folders are turned away here.
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

void CDeviceFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    m_fd = -1;
}

int64_t CDeviceFile::Read(void *buffer, size_t count)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        // May be fewer bytes than asked for; 0 means end of file and -1 an error, so callers loop
        // as ReadWholeFile does.
        return n;
    }
}

bool CDeviceFile::Write(const void *data, size_t count)
{
    return m_fd >= 0 && WriteAll(m_fd, static_cast<const char *>(data), count);
}

int64_t CDeviceFile::Length() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool CDeviceFile::Seek(int64_t position)
{
    // A position beyond the end is accepted and does not lengthen the file; a later write there
    // leaves a gap that reads as zeros.
    return m_fd >= 0 && position >= 0 && ::lseek(m_fd, position, SEEK_SET) == position;
}

} // namespace platform
