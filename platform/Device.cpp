// Device root and the case-insensitive, case-preserving mapping of device
// paths to host paths.
#include "Device.h"

#include "Log.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Splits a device path into its components; '\' and '/' both separate, empty
// and "." components are dropped. False for "..", a NUL, or a component that
// cannot be a host name.
bool SplitComponents(WStringView devicePath, std::vector<std::string> &components)
{
    size_t start = 0;
    while (start <= devicePath.size()) {
        size_t end = start;
        while (end < devicePath.size() && devicePath[end] != u'\\' && devicePath[end] != u'/')
            ++end;
        WStringView part = devicePath.substr(start, end - start);
        if (!part.empty() && part != u".") {
            if (part == u"..") {
                qCDebug(lcPlatform) << "device path with '..' refused";
                return false;
            }
            if (part.find(u'\0') != WStringView::npos)
                return false;
            components.push_back(ToUtf8(part));
        }
        start = end + 1;
    }
    return true;
}

// The entry of folder dir named like wanted: the exact name when it exists,
// else the one name that folds alike. Returns 0 found, 1 missing, 2 ambiguous.
int FindComponent(const fs::path &dir, const std::string &wanted, std::string &found)
{
    struct stat st;
    if (lstat((dir / wanted).c_str(), &st) == 0) {
        found = wanted;
        return 0;
    }
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 1;
    const WString folded = FoldCase(FromUtf8(wanted));
    int matches = 0;
    while (dirent *e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || !IsValidUtf8(name))
            continue;
        if (FoldCase(FromUtf8(name)) != folded)
            continue;
        if (++matches == 1)
            found = std::string(name);
    }
    closedir(d);
    if (matches > 1) {
        qCDebug(lcPlatform) << "ambiguous name" << QString::fromStdString(wanted) << "in" << dir.c_str();
        return 2;
    }
    return matches == 1 ? 0 : 1;
}

bool IsUnder(const fs::path &path, const fs::path &root)
{
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

} // namespace

fs::path DeviceRoot()
{
    if (const char *root = std::getenv("NARREL_DEVICE_ROOT"); root && *root)
        return fs::path(root);
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "narrel" / "device";
    const char *home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "narrel" / "device";
}

std::optional<fs::path> HostPath(WStringView devicePath, Resolve mode)
{
    std::vector<std::string> components;
    if (!SplitComponents(devicePath, components))
        return std::nullopt;
    const fs::path root = DeviceRoot();
    fs::path path = root;
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        qCDebug(lcPlatform) << "device root missing:" << root.c_str();
        return std::nullopt;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        std::string found;
        int r = FindComponent(path, components[i], found);
        if (r == 2)
            return std::nullopt;
        if (r == 1) {
            if (mode == Resolve::ForCreate && i + 1 == components.size()) {
                path /= components[i];
                break;
            }
            return std::nullopt;
        }
        path /= found;
    }
    // Symbolic links inside the device could point anywhere; whatever exists
    // of the path must still lie under the device root.
    std::error_code ec;
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec)
        return std::nullopt;
    // A name to be created that is a link is replaced by the writer, never
    // followed: only its folder has to lie inside the device.
    fs::path checked = path;
    if (mode == Resolve::ForCreate && !components.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        checked = path.parent_path();
    const fs::path real = fs::weakly_canonical(checked, ec);
    if (ec || !IsUnder(real, realRoot)) {
        qCDebug(lcPlatform) << "path leaves the device root:" << path.c_str();
        return std::nullopt;
    }
    return path;
}

std::optional<WString> DevicePathOf(const fs::path &hostPath)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(DeviceRoot(), ec);
    if (ec)
        return std::nullopt;
    const fs::path path = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
    if (ec || !IsUnder(path, root))
        return std::nullopt;
    WString device;
    const fs::path rel = path.lexically_relative(root);
    for (const fs::path &part : rel) {
        if (part.empty() || part == ".")
            continue;
        device += u'\\';
        device += FromUtf8(part.string());
    }
    if (device.empty())
        device.assign(1, u'\\'); // not = u"\\": GCC 12 warns falsely of overlapping copies (-Wrestrict)
    return device;
}

} // namespace platform
