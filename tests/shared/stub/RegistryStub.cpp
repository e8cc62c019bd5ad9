// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "Registry.h"

#include <cstring>
#include <map>
#include <mutex>

namespace platform {

// Keeps registry keys in process memory, as a map from upper-cased key path to that key's values.
// A handle holds a path and a write flag rather than a pointer into the map, so value calls look
// the key up again under the shared lock. Opening needs an existing key and gives a read-only
// handle; creating gives a writable one. Closing frees the handle.
struct RegKey {
    WString path;
    bool writable;
};


namespace {
std::mutex g_lock;
std::map<WString, std::map<WString, RegValueDump>> g_keys;

WString Fold(WStringView s)
{
    WString out(s);
    // Folds a to z only, so "Abc" and "ABC" meet in one entry while "ä" and "Ä" stay distinct.
    for (auto &c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

} // namespace

long RegOpenKeyEx(WStringView subKey, HKEY *key)
{
    std::lock_guard lock(g_lock);
    if (!g_keys.count(Fold(subKey)))
        return ERROR_FILE_NOT_FOUND;
    *key = new RegKey { Fold(subKey), false };
    return ERROR_SUCCESS;
}

long RegCreateKeyEx(WStringView subKey, HKEY *key)
{
    std::lock_guard lock(g_lock);
    // Indexing adds an empty key if absent and leaves existing values alone.
    g_keys[Fold(subKey)];
    *key = new RegKey { Fold(subKey), true };
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key)
{
    delete key;
    return ERROR_SUCCESS;
}

long RegQueryValueEx(HKEY key, WStringView name, uint32_t *type, uint8_t *data, uint32_t *size)
{
    std::lock_guard lock(g_lock);
    auto k = g_keys.find(key->path);
    if (k == g_keys.end())
        return ERROR_FILE_NOT_FOUND;
    auto v = k->second.find(Fold(name));
    if (v == k->second.end())
        return ERROR_FILE_NOT_FOUND;
    const auto &value = v->second;
    if (type)
        *type = value.type;
    // With 4 stored bytes and room for 2, sets the size to 4 and copies nothing; null data just
    // asks for the size.
    if (data && *size < value.data.size()) {
        *size = static_cast<uint32_t>(value.data.size());
        return ERROR_MORE_DATA;
    }
    if (data && !value.data.empty())
        std::memcpy(data, value.data.data(), value.data.size());
    *size = static_cast<uint32_t>(value.data.size());
    return ERROR_SUCCESS;
}

long RegSetValueEx(HKEY key, WStringView name, uint32_t type, const uint8_t *data, uint32_t size)
{
    std::lock_guard lock(g_lock);
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    RegValueDump value { key->path, WString(name), type, std::vector<uint8_t>(data, data + size) };
    // Replaces an earlier value; the dump keeps the caller's spelling of the name.
    g_keys[key->path][Fold(name)] = value;
    return ERROR_SUCCESS;
}

long RegDeleteValue(HKEY key, WStringView name)
{
    std::lock_guard lock(g_lock);
    return g_keys[key->path].erase(Fold(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

long RegDeleteKey(WStringView subKey)
{
    std::lock_guard lock(g_lock);
    // Drops the key with its values; deeper paths are separate entries and stay.
    return g_keys.erase(Fold(subKey)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}


} // namespace platform
