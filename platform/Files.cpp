// File operations on device paths, on top of HostPath's case-insensitive
// resolution. Every write goes through a temporary file in the same folder
// that is created exclusively (never through a link) and renamed into place,
// so readers see the old or the new file, never half of one, and a link
// planted under any name the suite writes is replaced, never followed.
// Temporary names are not listed by FindFiles.
#include "Files.h"

#include "Device.h"
#include "FdIo.h"
#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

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

constexpr size_t RandomDigits = 16;
constexpr size_t HostNameMax = 255;
constexpr std::string_view TempPrefixUtf8 = "$~$";

std::string RandomSuffix()
{
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != sizeof value) {
        thread_local std::mt19937_64 fallback { std::random_device {}() };
        value = fallback();
    }
    char digits[RandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// "$~$<name>.<random>", the name shortened (at a character boundary) where the
// whole would not fit a host name.
std::string TemporaryName(std::string_view finalName)
{
    const size_t room = HostNameMax - TempPrefixUtf8.size() - 1 - RandomDigits;
    size_t keep = std::min(finalName.size(), room);
    while (keep > 0 && keep < finalName.size() && (static_cast<unsigned char>(finalName[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(TempPrefixUtf8) + std::string(finalName.substr(0, keep)) + "." + RandomSuffix();
}

bool IsHexDigits(std::u16string_view text)
{
    return text.size() == RandomDigits && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The canonical root, for checking where an opened descriptor really lies.
std::optional<fs::path> RealRoot()
{
    std::error_code ec;
    fs::path root = fs::canonical(DeviceRoot(), ec);
    if (ec)
        return std::nullopt;
    return root;
}

bool DescriptorUnderRoot(int fd)
{
    const auto root = RealRoot();
    if (!root)
        return false;
    std::error_code ec;
    const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec)
        return true; // no /proc: the path check before the open stands alone
    auto [r, p] = std::mismatch(root->begin(), root->end(), real.begin(), real.end());
    return r == root->end();
}

// Writes bytes (or the content of fdIn) to a temporary file and renames it over target.
bool WriteReplacing(
    const fs::path &target, std::string_view bytes, int fdIn, mode_t mode, Durability durability = Durability::Plain)
{
    CReplacingFile file;
    if (!file.CreateHost(target, mode == 0 ? 0666 : mode, mode == 0)) {
        LogErrno("cannot create a temporary file for", target);
        return false;
    }
    bool ok = true;
    if (fdIn >= 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ReadSome(fdIn, buffer, sizeof buffer);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (!file.Write(buffer, static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
    } else {
        ok = file.Write(bytes.data(), bytes.size());
    }
    if (!ok) {
        LogErrno("cannot write", target);
        file.Abandon();
        return false;
    }
    return file.Commit(durability);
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
    if (!source) {
        // A link whose target lies outside the device (or nowhere) is moved as
        // the link it is: the rename never follows it.
        struct stat st;
        auto entry = HostPath(from, Resolve::ForCreate);
        if (entry && ::lstat(entry->c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            source = entry;
    }
    auto target = ForCreate(to);
    if (!source || !target)
        return false;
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

bool IsTemporaryName(WStringView name)
{
    const WStringView prefix(TemporaryPrefix);
    if (name.size() < prefix.size() + 2 + RandomDigits || name.substr(0, prefix.size()) != prefix)
        return false;
    return name[name.size() - RandomDigits - 1] == u'.' && IsHexDigits(name.substr(name.size() - RandomDigits));
}

WString TemporaryFinalName(WStringView name)
{
    WString inner(name);
    const size_t prefix = WStringView(TemporaryPrefix).size();
    while (IsTemporaryName(inner))
        inner = inner.substr(prefix, inner.size() - prefix - RandomDigits - 1);
    return inner;
}

bool IsTemporaryNameOf(WStringView name, WStringView finalName)
{
    if (!IsTemporaryName(name))
        return false;
    const WString inner = TemporaryFinalName(name);
    if (EqualsFolded(inner, finalName))
        return true;
    // A long final name is shortened in its temporary name.
    return ToUtf8(name).size() + 4 > HostNameMax && inner.size() < finalName.size()
        && EqualsFolded(inner, finalName.substr(0, inner.size()));
}

int RemoveTemporaries(WStringView folder, WStringView finalName)
{
    auto dir = Existing(folder);
    if (!dir)
        return 0;
    DIR *d = ::opendir(dir->c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (dirent *e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (!IsValidUtf8(name))
            continue;
        const WString wide = FromUtf8(name);
        if (finalName.empty() ? !IsTemporaryName(wide) : !IsTemporaryNameOf(wide, finalName))
            continue;
        struct stat st;
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (::unlinkat(dirfd(d), e->d_name, 0) == 0) {
            ++removed;
            qCInfo(lcPlatform) << "removed an unfinished file:" << (*dir / e->d_name).c_str();
        }
    }
    ::closedir(d);
    return removed;
}

WString TemporaryPathFor(WStringView finalPath)
{
    const size_t cut = finalPath.find_last_of(u"\\/");
    const size_t start = cut == WStringView::npos ? 0 : cut + 1;
    WString path(finalPath.substr(0, start));
    path += FromUtf8(TemporaryName(ToUtf8(finalPath.substr(start))));
    return path;
}

int OpenRegularHostFile(const fs::path &hostPath)
{
    // The links inside the device are resolved first; the file itself is then
    // opened without following a link and without waiting for a writer (a FIFO)
    // or a device, and read only when it is a regular file under the device root.
    std::error_code ec;
    const fs::path real = fs::canonical(hostPath, ec);
    if (ec) {
        qCDebug(lcPlatform) << "cannot resolve" << hostPath.c_str() << ec.message().c_str();
        return -1;
    }
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        LogErrno("cannot open", real);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !DescriptorUnderRoot(fd)) {
        qCDebug(lcPlatform) << "not a regular file of the device, not read:" << hostPath.c_str();
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OpenRegularFile(WStringView path)
{
    auto host = Existing(path);
    return host ? OpenRegularHostFile(*host) : -1;
}

CReplacingFile::~CReplacingFile()
{
    Abandon();
}

bool CReplacingFile::Create(WStringView path, unsigned mode, bool keepMode)
{
    auto target = ForCreate(path);
    return target && CreateHost(*target, mode, keepMode);
}

bool CReplacingFile::CreateHost(const fs::path &target, unsigned mode, bool keepMode)
{
    Abandon();
    m_failed = false;
    m_finalName = target.filename().string();
    if (m_finalName.empty() || m_finalName == "." || m_finalName == "..")
        return false;
    const fs::path folder = target.parent_path();
    m_dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        LogErrno("cannot open the folder of", target);
        return false;
    }
    struct stat st;
    if (::fstatat(m_dirFd, m_finalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            qCDebug(lcPlatform) << "a folder holds the name, not replaced:" << target.c_str();
            Abandon();
            return false;
        }
        if (keepMode && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
    }
    if (keepMode && mode == 0666) {
        // A new file gets what the umask leaves of 0666, as a plain create would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    m_mode = mode;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempName = TemporaryName(m_finalName);
        // O_EXCL: a name that exists, a link among them, is never opened.
        m_fd = ::openat(m_dirFd, m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        LogErrno("cannot create a temporary file for", target);
        m_tempName.clear();
        Abandon();
        return false;
    }
    m_temp = folder / m_tempName;
    return true;
}

bool CReplacingFile::Write(const void *data, size_t count)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (!WriteFull(m_fd, data, count))
        m_failed = true;
    return !m_failed;
}

namespace {

// True when a folder holds a name that differs from `name` only in case.
bool FoldedNameTaken(int dirFd, const std::string &name)
{
    const int fd = ::dup(dirFd);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const WString wanted = FromUtf8(name);
    bool taken = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (name != entry->d_name && IsValidUtf8(entry->d_name) && EqualsFolded(FromUtf8(entry->d_name), wanted)) {
            taken = true;
            break;
        }
    }
    ::closedir(dir);
    return taken;
}

} // namespace

// Closes the temporary file (synced first when durable) and gives it its mode.
bool CReplacingFile::CloseForCommit(Durability durability)
{
    bool ok = !m_failed;
    if (m_fd >= 0) {
        if (::fchmod(m_fd, m_mode) != 0)
            ok = false;
        if (ok && durability == Durability::Synced && ::fsync(m_fd) != 0) {
            LogErrno("cannot sync", m_temp);
            ok = false;
        }
        if (::close(m_fd) != 0)
            ok = false;
        m_fd = -1;
    } else {
        if (::fchmodat(m_dirFd, m_tempName.c_str(), m_mode, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOTSUP)
            ::fchmodat(m_dirFd, m_tempName.c_str(), m_mode, 0);
        if (ok && durability == Durability::Synced) {
            // Released to a library that closed it: synced through a new descriptor.
            const int fd = ::openat(m_dirFd, m_tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            ok = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
        }
    }
    return ok;
}

bool CReplacingFile::Commit(Durability durability)
{
    if (m_dirFd < 0 || m_tempName.empty())
        return false;
    bool ok = CloseForCommit(durability);
    // rename replaces whatever the final name is, a link included, and never follows it.
    if (ok && ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_finalName.c_str()) != 0) {
        LogErrno("cannot rename into place", m_temp);
        ok = false;
    }
    if (ok) {
        m_tempName.clear();
        if (durability == Durability::Synced && ::fsync(m_dirFd) != 0)
            ok = false;
    }
    Abandon();
    return ok;
}

bool CReplacingFile::CommitNew(Durability durability)
{
    if (m_dirFd < 0 || m_tempName.empty())
        return false;
    if (!m_closed) {
        if (!CloseForCommit(durability)) {
            Abandon();
            return false;
        }
        m_closed = true;
    }
    if (FoldedNameTaken(m_dirFd, m_finalName)) {
        errno = EEXIST;
        return false;
    }
    if (::renameat2(m_dirFd, m_tempName.c_str(), m_dirFd, m_finalName.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EEXIST) {
            LogErrno("cannot rename into place", m_temp);
            Abandon();
        }
        errno = error;
        return false;
    }
    m_tempName.clear();
    const bool ok = durability != Durability::Synced || ::fsync(m_dirFd) == 0;
    Abandon();
    return ok;
}

bool CReplacingFile::SetFinalName(WStringView name)
{
    const std::string utf8 = ToUtf8(name);
    if (m_dirFd < 0 || utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos
        || name.find(u'\\') != WStringView::npos)
        return false;
    m_finalName = utf8;
    return true;
}

void CReplacingFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_dirFd >= 0) {
        if (!m_tempName.empty())
            ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
        ::close(m_dirFd);
    }
    m_dirFd = -1;
    m_tempName.clear();
    m_closed = false;
}

bool CopyHostFileInto(const fs::path &from, WStringView to, unsigned mode)
{
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        LogErrno("cannot open", from);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        auto target = ForCreate(to);
        ok = target && WriteReplacing(*target, {}, fd, mode);
    }
    ::close(fd);
    return ok;
}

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

HostFileRead ReadHostFile(const fs::path &path, std::string &bytes, uint64_t maxBytes)
{
    bytes.clear();
    // O_NONBLOCK: a FIFO under the name must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        LogErrno("cannot open", path);
        return error == ENOENT || error == ENOTDIR ? HostFileRead::Missing : HostFileRead::Failed;
    }
    struct stat st;
    HostFileRead outcome = HostFileRead::Read;
    if (::fstat(fd, &st) != 0)
        outcome = HostFileRead::Failed;
    else if (!S_ISREG(st.st_mode))
        outcome = HostFileRead::NotRegular;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        outcome = HostFileRead::TooLarge;
    if (outcome == HostFileRead::Read) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
            if (n < 0) {
                LogErrno("cannot read", path);
                outcome = HostFileRead::Failed;
                break;
            }
            if (n == 0)
                break;
            if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
                outcome = HostFileRead::TooLarge;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (outcome != HostFileRead::Read)
        std::string().swap(bytes);
    return outcome;
}

bool WriteWholeFile(WStringView path, std::string_view bytes, Durability durability)
{
    auto target = ForCreate(path);
    return target && WriteReplacing(*target, bytes, -1, 0, durability);
}

bool CopyFile(WStringView from, WStringView to, bool failIfExists)
{
    auto source = Existing(from);
    auto target = ForCreate(to);
    if (!source || !target)
        return false;
    struct stat st;
    if (::lstat(target->c_str(), &st) == 0) {
        if (failIfExists || SameFile(*source, *target) || S_ISDIR(st.st_mode)) {
            qCDebug(lcPlatform) << "copy target exists or is the source:" << target->c_str();
            return false;
        }
    }
    const int fd = OpenRegularHostFile(*source);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && WriteReplacing(*target, {}, fd, st.st_mode & 07777);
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

std::optional<uint64_t> FreeBytes(WStringView path)
{
    auto host = Existing(path);
    struct statvfs vfs;
    if (!host || ::statvfs(host->c_str(), &vfs) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool SyncDirectory(WStringView path)
{
    auto host = Existing(path);
    if (!host)
        return false;
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

bool FindFiles(WStringView pattern, std::vector<FindEntry> &entries, std::vector<std::string> *unnamed)
{
    entries.clear();
    if (unnamed)
        unnamed->clear();
    size_t cut = pattern.find_last_of(u"\\/");
    WStringView folder = cut == WStringView::npos ? WStringView() : pattern.substr(0, cut);
    WString mask(cut == WStringView::npos ? pattern : pattern.substr(cut + 1));
    if (mask.empty() || mask == u"*.*")
        mask.assign(1, u'*'); // not = u"*": GCC 12 warns falsely of overlapping copies (-Wrestrict)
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
        if (name == "." || name == "..")
            continue;
        if (!IsValidUtf8(name)) {
            qCDebug(lcPlatform) << "skipping a host name that is not UTF-8 in" << dir->c_str();
            if (unnamed) {
                WString bytewise;
                for (char c : name)
                    bytewise += static_cast<char16_t>(static_cast<unsigned char>(c));
                if (!IsTemporaryName(bytewise) && MatchFolded(bytewise, mask))
                    unnamed->emplace_back(name);
            }
            continue;
        }
        WString wide = FromUtf8(name);
        if (IsTemporaryName(wide))
            continue;
        if (!MatchFolded(wide, mask))
            continue;
        struct stat st;
        if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0)
            continue;
        FindEntry entry;
        entry.name = std::move(wide);
        entry.directory = S_ISDIR(st.st_mode);
        // A link is never taken for a regular file here: what a folder scan takes
        // up must be a file of its own in that folder.
        struct stat own;
        entry.regular = ::fstatat(dirfd(d), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(own.st_mode);
        entry.size = entry.directory ? 0 : static_cast<uint64_t>(st.st_size);
        entry.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return true;
}

CDeviceFile::~CDeviceFile()
{
    Close();
}

bool CDeviceFile::Open(WStringView path, Mode mode)
{
    Close();
    switch (mode) {
    case Mode::Read:
        m_fd = OpenRegularFile(path);
        return m_fd >= 0;
    case Mode::Write:
        m_replacing = std::make_unique<CReplacingFile>();
        if (!m_replacing->Create(path)) {
            m_replacing.reset();
            return false;
        }
        m_fd = m_replacing->Descriptor();
        return true;
    case Mode::ReadWrite:
        break;
    }
    auto host = ForCreate(path);
    if (!host)
        return false;
    m_fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        LogErrno("cannot open", *host);
        return false;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || !DescriptorUnderRoot(m_fd)) {
        qCDebug(lcPlatform) << "not a regular file of the device:" << host->c_str();
        Close();
        return false;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool CDeviceFile::Close()
{
    m_ahead.clear();
    m_aheadPos = 0;
    if (m_replacing) {
        m_fd = -1;
        const bool ok = m_replacing->Commit();
        m_replacing.reset();
        return ok;
    }
    bool ok = true;
    if (m_fd >= 0)
        ok = ::close(m_fd) == 0;
    m_fd = -1;
    return ok;
}

void CDeviceFile::Abandon()
{
    if (m_replacing) {
        m_fd = -1;
        m_replacing->Abandon();
        m_replacing.reset();
    }
    Close();
}

int64_t CDeviceFile::Read(void *buffer, size_t count)
{
    if (m_fd < 0)
        return -1;
    if (m_aheadPos < m_ahead.size()) {
        const size_t n = std::min(count, m_ahead.size() - m_aheadPos);
        std::memcpy(buffer, m_ahead.data() + m_aheadPos, n);
        m_aheadPos += n;
        return static_cast<int64_t>(n);
    }
    return ReadSome(m_fd, buffer, count);
}

int CDeviceFile::ReadByte(char &c)
{
    if (m_aheadPos >= m_ahead.size()) {
        m_ahead.resize(65536);
        m_aheadPos = 0;
        const ssize_t n = m_fd < 0 ? -1 : ReadSome(m_fd, m_ahead.data(), m_ahead.size());
        m_ahead.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n <= 0)
            return n < 0 ? -1 : 0;
    }
    c = m_ahead[m_aheadPos++];
    return 1;
}

bool CDeviceFile::Write(const void *data, size_t count)
{
    if (m_replacing)
        return m_replacing->Write(data, count);
    return m_fd >= 0 && WriteFull(m_fd, data, count);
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
    m_ahead.clear();
    m_aheadPos = 0;
    return m_fd >= 0 && position >= 0 && ::lseek(m_fd, position, SEEK_SET) == position;
}

} // namespace platform
