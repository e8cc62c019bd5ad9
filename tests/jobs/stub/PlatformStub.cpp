// Stand-in for the parts of the device layer that the job queue uses, for as
// long as the platform library has no implementation of its own: device paths
// under NARREL_DEVICE_ROOT, resolved one component at a time without regard to
// case (ASCII and Latin-1 folding), and the file operations on them.
#include "Device.h"
#include "Files.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Converts between UTF-16 and UTF-8, folds case, maps device paths to host paths and runs file
// operations on the result. The file operations take their paths through HostPath first, and a
// path that does not resolve makes them return false. HostPath compares names with EqualsFolded,
// so host names have to be UTF-8. Nothing is cached: the root is read from the environment at
// every resolution.
Q_LOGGING_CATEGORY(lcPlatform, "narrel.platform")

namespace fs = std::filesystem;

namespace platform {

// A surrogate pair becomes one code point and four bytes: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, written as F0 9F 98 80.
std::string ToUtf8(WStringView text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD, so the
            // conversion is not reversible for such text.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

WString FromUtf8(std::string_view text)
{
    WString out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = text[i];
        uint32_t c = 0xFFFD;
        // Stepping one byte by default keeps the loop moving past a stray or cut-off sequence,
        // which yields U+FFFD.
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = (b & 0x1F) << 6 | (text[i + 1] & 0x3F);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            c = (b & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
            n = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
            c = (b & 0x07) << 18 | (text[i + 1] & 0x3F) << 12 | (text[i + 2] & 0x3F) << 6 | (text[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    // Decoding does not check continuation bytes, so the round trip does: C3 41 decodes to U+00C1,
    // which encodes as C3 81 and differs from the input. Overlong forms such as C0 80 fail the
    // same way.
    return ToUtf8(FromUtf8(bytes)) == bytes;
}

size_t WideLength(const char16_t *text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

char16_t FoldChar(char16_t c)
{
    // 0xF7 is the division sign and has no capital 0x20 below it. 0xFF stays too, since its
    // capital lies outside Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    return c;
}

WString FoldCase(WStringView text)
{
    WString out(text);
    for (char16_t &c : out)
        c = FoldChar(c);
    return out;
}

bool EqualsFolded(WStringView a, WStringView b)
{
    return FoldCase(a) == FoldCase(b);
}

fs::path DeviceRoot()
{
    const char *root = std::getenv("NARREL_DEVICE_ROOT");
    return root ? fs::path(root) : fs::path("/nonexistent-device");
}

// Both separators split and empty parts are dropped, so a path without parts resolves to the root
// itself. ForCreate lets only the last part be missing; a missing folder gives nullopt in either
// mode.
std::optional<fs::path> HostPath(WStringView devicePath, Resolve mode)
{
    std::vector<WString> parts;
    WString part;
    for (char16_t c : devicePath) {
        if (c == u'\\' || c == u'/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    fs::path host = DeviceRoot();
    for (size_t i = 0; i < parts.size(); ++i) {
        // A ".." could climb out of the device root, and a NUL would cut the name short in the
        // host's C calls.
        if (parts[i] == u"." || parts[i] == u".." || parts[i].find(u'\0') != WString::npos)
            return std::nullopt;
        const bool last = i + 1 == parts.size();
        const std::string exact = ToUtf8(parts[i]);
        std::error_code ec;
        if (fs::exists(host / exact, ec)) {
            host /= exact;
            continue;
        }
        std::optional<fs::path> found;
        int count = 0;
        for (const auto &entry : fs::directory_iterator(host, ec)) {
            if (EqualsFolded(FromUtf8(entry.path().filename().string()), parts[i])) {
                found = entry.path();
                ++count;
            }
        }
        // Two entries that fold to the same name leave no single answer, so creation is refused as
        // well.
        if (count > 1)
            return std::nullopt;
        if (found) {
            host = *found;
        } else if (last && mode == Resolve::ForCreate) {
            host /= exact;
        } else {
            return std::nullopt;
        }
    }
    return host;
}

bool FileExists(WStringView path)
{
    return HostPath(path).has_value();
}

bool DirectoryExists(WStringView path)
{
    auto host = HostPath(path);
    std::error_code ec;
    return host && fs::is_directory(*host, ec);
}

bool ReadWholeFile(WStringView path, std::string &bytes)
{
    auto host = HostPath(path);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec))
        return false;
    std::ifstream in(*host, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // An empty file sets failbit on s here, which is not checked, so it still gives empty bytes
    // and true.
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

bool CopyFile(WStringView from, WStringView to, bool failIfExists)
{
    auto source = HostPath(from);
    auto target = HostPath(to, Resolve::ForCreate);
    std::error_code ec;
    if (!source || !target || !fs::is_regular_file(*source, ec))
        return false;
    // Two spellings of one file resolve to the same host file; this refuses them whatever
    // failIfExists says.
    if (fs::equivalent(*source, *target, ec))
        return false;
    if (failIfExists && fs::exists(*target, ec))
        return false;
    return fs::copy_file(*source, *target, fs::copy_options::overwrite_existing, ec);
}

bool MoveFile(WStringView from, WStringView to)
{
    auto source = HostPath(from);
    auto target = HostPath(to, Resolve::ForCreate);
    std::error_code ec;
    if (!source || !target || fs::exists(*target, ec))
        return false;
    fs::rename(*source, *target, ec);
    return !ec;
}

bool DeleteFile(WStringView path)
{
    auto host = HostPath(path);
    std::error_code ec;
    if (!host || fs::is_directory(*host, ec))
        return false;
    return ::unlink(host->c_str()) == 0;
}

// '*' and '?' wildcards over folded texts.
static bool Matches(WStringView mask, WStringView name)
{
    if (mask.empty())
        return name.empty();
    // The star either matches nothing or takes one character and stays: *.TXT against A.TXT drops
    // the A, then matches .TXT literally.
    if (mask[0] == u'*')
        return Matches(mask.substr(1), name) || (!name.empty() && Matches(mask, name.substr(1)));
    return !name.empty() && (mask[0] == u'?' || mask[0] == name[0]) && Matches(mask.substr(1), name.substr(1));
}

bool FindFiles(WStringView pattern, std::vector<FindEntry> &entries)
{
    entries.clear();
    // \Docs\*.txt splits into folder \Docs and mask *.TXT; without a separator the folder is empty
    // and means the root. Wildcards work only in the last part.
    const size_t cut = pattern.find_last_of(u"\\/");
    const WString folder(pattern.substr(0, cut == WStringView::npos ? 0 : cut));
    const WString mask = FoldCase(pattern.substr(cut == WStringView::npos ? 0 : cut + 1));
    auto host = HostPath(folder);
    std::error_code ec;
    if (!host || !fs::is_directory(*host, ec))
        return false;
    // As on Windows, *.* also takes names without a dot.
    const bool all = mask == u"*.*";
    for (const auto &entry : fs::directory_iterator(*host, ec)) {
        const WString name = FromUtf8(entry.path().filename().string());
        const WString folded = FoldCase(name);
        if (!all && !Matches(mask, folded))
            continue;
        FindEntry found;
        found.name = name;
        found.directory = entry.is_directory(ec);
        entries.push_back(found);
    }
    return true;
}

CDeviceFile::~CDeviceFile()
{
    Close();
}

bool CDeviceFile::Open(WStringView path, Mode mode)
{
    Close();
    auto host = HostPath(path, mode == Mode::Read ? Resolve::Existing : Resolve::ForCreate);
    if (!host)
        return false;
    // Write empties an existing file, the remaining mode keeps its content, and both create a
    // missing one.
    const int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::Write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_CREAT;
    m_fd = ::open(host->c_str(), flags | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

void CDeviceFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor lets Close run again, from Open or the destructor, without closing
    // a number the system has since reused.
    m_fd = -1;
}

int64_t CDeviceFile::Read(void *buffer, size_t count)
{
    // Gives 0 at the end of the file and may deliver fewer bytes than asked for; -1 covers a
    // closed file and a read error.
    return m_fd < 0 ? -1 : ::read(m_fd, buffer, count);
}

} // namespace platform
