// Entries of watched folders that are passed over, and faults told once per run.
#include "SkippedNames.h"

#include "Log.h"

namespace {

// The folder without regard to case, the name as the folder stores it: two
// names that differ only in case are two entries. The folder's length keeps a
// backslash inside a name apart from a separator.
platform::WString EntryPath(platform::WStringView folder, platform::WStringView name)
{
    return platform::FromUtf8(std::to_string(folder.size())) + u':' + platform::FoldCase(folder)
        + platform::WString(name);
}

std::string PathKey(platform::WStringView folder, platform::WStringView name)
{
    return "entry:" + platform::ToUtf8(EntryPath(folder, name)) + ":";
}

} // namespace

bool CSkippedNames::Contains(platform::WStringView folder, platform::WStringView name, int64_t changed) const
{
    const auto it = m_paths.find(EntryPath(folder, name));
    return it != m_paths.end() && it->second == changed;
}

bool CSkippedNames::Skip(
    platform::WStringView folder, platform::WStringView name, std::string_view reason, int64_t changed)
{
    m_paths[EntryPath(folder, name)] = changed;
    return Tell(PathKey(folder, name) + std::string(reason), LogPath(folder, name) + ": " + std::string(reason));
}

void CSkippedNames::Forget(platform::WStringView folder, platform::WStringView name)
{
    m_paths.erase(EntryPath(folder, name));
    const std::string prefix = PathKey(folder, name);
    for (auto it = m_told.lower_bound(prefix); it != m_told.end() && it->compare(0, prefix.size(), prefix) == 0;)
        it = m_told.erase(it);
}

bool CSkippedNames::Tell(std::string_view key, std::string_view what)
{
    if (!m_told.emplace(key).second)
        return false;
    platform::LogEvent(what);
    return true;
}

void CSkippedNames::Untell(std::string_view key)
{
    m_told.erase(std::string(key));
}

bool IsDeviceName(platform::WStringView name)
{
    for (char16_t c : name) {
        if (c == u'\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return !name.empty();
}

std::string LogPath(platform::WStringView devicePath)
{
    platform::WString shown(devicePath);
    for (char16_t &c : shown) {
        if (c == u'\\')
            c = u'/';
    }
    return platform::ToUtf8(shown);
}

std::string LogPath(platform::WStringView folder, platform::WStringView name)
{
    return LogPath(folder) + platform::ToUtf8(name);
}
