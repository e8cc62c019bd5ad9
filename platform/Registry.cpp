// The device registry on SQLite (see Registry.h and SqliteStore.h).
//
// Table keys holds every key by its folded path (lookup) with the path as it
// was first created (export). Table vals holds the values by key and folded
// name, with the name as first written, the type and the exact bytes.
//
// Each thread keeps one connection open, with its statements prepared once:
// an idle program that reads a few values every second then touches no file
// but the shared memory of the journal. Before every call the database file is
// looked up again; when it is gone, or another file (device and inode) has
// taken its place, or its shared memory file is gone, or the device root
// changed, the kept connection is closed and the call behaves as on a first use.
#include "Registry.h"

#include "Device.h"
#include "Log.h"
#include "SqliteStore.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>

namespace platform {

// The object behind an HKEY. It holds names and a flag but no database connection, so each call
// opens the store again, and the key's rows may have been deleted while the handle is still open.
struct RegKey
{
    std::string folded; // folded key path, UTF-8, components joined by '\'
    WString path; // as given, without empty components
    bool writable = false;
};

namespace {

constexpr const char *RegistryFile = "registry.db";
// Uniqueness rests on the folded columns, so names differing only in case share one row. Nothing
// in the schema ties vals.key to keys, so code that deletes a key must clear both tables itself.
constexpr const char *RegistrySchema = R"(
CREATE TABLE keys(folded TEXT PRIMARY KEY, path TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE vals(key TEXT NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
                  type INTEGER NOT NULL, data BLOB NOT NULL,
                  PRIMARY KEY(key, folded)) WITHOUT ROWID;
)";

// Key path without empty components: "\SOFTWARE\\Korvex-GMBH\" -> "SOFTWARE\Korvex-GMBH".
WString NormalKey(WStringView subKey)
{
    WString out;
    size_t start = 0;
    // The last component has no separator after it: end becomes size(), and start = size() + 1
    // then ends the loop. An empty path, or one made only of separators, gives an empty result,
    // which stands for the root.
    while (start <= subKey.size()) {
        size_t end = subKey.find(u'\\', start);
        if (end == WStringView::npos)
            end = subKey.size();
        if (end > start) {
            if (!out.empty())
                out += u'\\';
            out += subKey.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
}

long StatusError(CSqliteStore::Status status)
{
    switch (status) {
    case CSqliteStore::Status::Ok:
        return ERROR_SUCCESS;
    case CSqliteStore::Status::Missing:
        return ERROR_FILE_NOT_FOUND;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

std::atomic<bool> g_keepConnections { true };

// This thread's connection to the registry of the current device root.
class CRegistryConnection
{
public:
    // The store to use for one call, or null with the error.
    CSqliteStore *Get(bool create, long &error)
    {
        const std::filesystem::path file = DeviceRoot() / RegistryFile;
        if (m_store && (!g_keepConnections.load(std::memory_order_relaxed) || !StillTheFile(file)))
            m_store.reset();
        if (!m_store) {
            auto store = std::make_unique<CSqliteStore>(RegistryFile, RegistrySchema);
            error = StatusError(store->Open(create));
            if (error != ERROR_SUCCESS)
                return nullptr;
            m_store = std::move(store);
        }
        error = ERROR_SUCCESS;
        return m_store.get();
    }

private:
    // The same file, and its shared memory still there: a connection that has
    // run a transaction keeps it, so a missing one means that someone removed
    // the journal files, as when the database was rewritten in place.
    bool StillTheFile(const std::filesystem::path &file) const
    {
        struct stat st;
        return m_store->File() == file && ::lstat(file.c_str(), &st) == 0 && m_store->IsFile(st.st_dev, st.st_ino)
            && ::lstat((file.string() + "-shm").c_str(), &st) == 0;
    }
    std::unique_ptr<CSqliteStore> m_store;
};

// Each thread's connection, closed when the thread ends. A thread-specific
// key rather than a thread_local object: that would keep a loaded library
// (the Today item) from ever being unloaded. When the library is unloaded or
// the process ends, the connection of the thread doing so is closed; other
// threads have ended by then.
class CConnections
{
public:
    CConnections() { m_ok = pthread_key_create(&m_key, &Close) == 0; }
    ~CConnections()
    {
        if (!m_ok)
            return;
        Close(pthread_getspecific(m_key));
        pthread_setspecific(m_key, nullptr);
        pthread_key_delete(m_key);
    }
    CRegistryConnection *Mine()
    {
        if (!m_ok)
            return nullptr;
        auto *connection = static_cast<CRegistryConnection *>(pthread_getspecific(m_key));
        if (!connection) {
            connection = new CRegistryConnection;
            if (pthread_setspecific(m_key, connection) != 0) {
                delete connection;
                return nullptr;
            }
        }
        return connection;
    }

private:
    static void Close(void *connection) { delete static_cast<CRegistryConnection *>(connection); }
    pthread_key_t m_key {};
    bool m_ok = false;
};

CSqliteStore *OpenRegistry(bool create, long &error)
{
    static CConnections connections;
    CRegistryConnection *connection = connections.Mine();
    if (!connection) {
        error = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    return connection->Get(create, error);
}

bool KeyExists(CSqliteStore &store, const std::string &folded, bool &exists)
{
    CStatement s(store, "SELECT 1 FROM keys WHERE folded = ?1");
    int rc = s.Bind(1, folded).Step();
    exists = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Inserts the key and every parent key that is missing.
bool EnsureKey(CSqliteStore &store, const WString &path)
{
    for (size_t cut = 0;; ++cut) {
        cut = path.find(u'\\', cut);
        const WString prefix = path.substr(0, cut);
        CStatement s(store, "INSERT OR IGNORE INTO keys(folded, path) VALUES(?1, ?2)");
        if (s.Bind(1, ToUtf8(FoldCase(prefix))).Bind(2, ToUtf8(prefix)).Step() != SQLITE_DONE)
            return false;
        if (cut == WString::npos)
            return true;
    }
}

long OpenKey(WStringView subKey, HKEY *key, bool create)
{
    if (!key)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    long error;
    auto store = OpenRegistry(create, error);
    if (!store)
        return error;
    const WString normal = NormalKey(subKey);
    auto handle = std::make_unique<RegKey>();
    handle->folded = ToUtf8(FoldCase(normal));
    handle->path = normal;
    handle->writable = create;
    bool exists = false;
    bool ok = store->Transaction(create, [&](sqlite3 *) {
        if (create)
            return EnsureKey(*store, handle->path);
        return KeyExists(*store, handle->folded, exists);
    });
    if (!ok)
        return ERROR_REGISTRY_IO_FAILED;
    if (!create && !exists)
        return ERROR_FILE_NOT_FOUND;
    *key = handle.release();
    return ERROR_SUCCESS;
}

} // namespace

long RegOpenKeyEx(WStringView subKey, HKEY *key)
{
    return OpenKey(subKey, key, false);
}

long RegCreateKeyEx(WStringView subKey, HKEY *key)
{
    return OpenKey(subKey, key, true);
}

// Frees the handle, so it must not be used or closed again afterwards.
long RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

long RegQueryValueEx(HKEY key, WStringView name, uint32_t *type, uint8_t *data, uint32_t *size)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    long error;
    auto store = OpenRegistry(false, error);
    if (!store)
        return error;
    const std::string folded = ToUtf8(FoldCase(name));
    long result = ERROR_SUCCESS;
    bool ok = store->Transaction(false, [&](sqlite3 *) {
        CStatement s(*store, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
        int rc = s.Bind(1, key->folded).Bind(2, folded).Step();
        if (rc == SQLITE_DONE) {
            result = ERROR_FILE_NOT_FOUND;
            return true;
        }
        if (rc != SQLITE_ROW)
            return false;
        const auto storedType = static_cast<uint32_t>(sqlite3_column_int64(s.Get(), 0));
        const void *bytes = sqlite3_column_blob(s.Get(), 1);
        const auto length = static_cast<uint32_t>(sqlite3_column_bytes(s.Get(), 1));
        if (type)
            *type = storedType;
        if (data && *size < length) {
            result = ERROR_MORE_DATA;
        } else {
            result = ERROR_SUCCESS;
            if (data && length)
                std::memcpy(data, bytes, length);
        }
        if (size)
            *size = length;
        return true;
    });
    return ok ? result : ERROR_REGISTRY_IO_FAILED;
}

long RegSetValueEx(HKEY key, WStringView name, uint32_t type, const uint8_t *data, uint32_t size)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    long error;
    // The key was created with the database; should the file have gone since,
    // writing makes it again rather than losing the value.
    auto store = OpenRegistry(true, error);
    if (!store)
        return error;
    const std::string folded = ToUtf8(FoldCase(name));
    const std::string original = ToUtf8(name);
    bool ok = store->Transaction(true, [&](sqlite3 *) {
        if (!EnsureKey(*store, key->path))
            return false;
        CStatement s(*store,
            "INSERT INTO vals(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        return s.Bind(1, key->folded)
                   .Bind(2, folded)
                   .Bind(3, original)
                   .Bind(4, int64_t(type))
                   .BindBlob(5, data, size)
                   .Step()
            == SQLITE_DONE;
    });
    return ok ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

bool RegQueryDword(WStringView subKey, WStringView name, uint32_t &value)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(subKey, &key) != ERROR_SUCCESS)
        return false;
    uint32_t read = 0, type = 0, size = sizeof read;
    const bool ok = RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t *>(&read), &size) == ERROR_SUCCESS
        && type == REG_DWORD && size == sizeof read;
    RegCloseKey(key);
    if (ok)
        value = read;
    return ok;
}

long RegDeleteValue(HKEY key, WStringView name)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    long error;
    auto store = OpenRegistry(false, error);
    if (!store)
        return error;
    const std::string folded = ToUtf8(FoldCase(name));
    bool found = false;
    bool ok = store->Transaction(true, [&](sqlite3 *db) {
        CStatement s(*store, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
        if (s.Bind(1, key->folded).Bind(2, folded).Step() != SQLITE_DONE)
            return false;
        found = sqlite3_changes(db) > 0;
        return true;
    });
    if (!ok)
        return ERROR_REGISTRY_IO_FAILED;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

long RegDeleteKey(WStringView subKey)
{
    const WString normal = NormalKey(subKey);
    if (normal.empty())
        return ERROR_INVALID_PARAMETER; // the root of the store is not deleted
    long error;
    auto store = OpenRegistry(false, error);
    if (!store)
        return error;
    const std::string folded = ToUtf8(FoldCase(normal));
    const std::string prefix = folded + "\\";
    bool found = false;
    bool ok = store->Transaction(true, [&](sqlite3 *db) {
        CStatement keys(*store, "DELETE FROM keys WHERE folded = ?1 OR substr(folded, 1, length(?2)) = ?2");
        if (keys.Bind(1, folded).Bind(2, prefix).Step() != SQLITE_DONE)
            return false;
        found = sqlite3_changes(db) > 0;
        CStatement vals(*store, "DELETE FROM vals WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2");
        return vals.Bind(1, folded).Bind(2, prefix).Step() == SQLITE_DONE;
    });
    if (!ok)
        return ERROR_REGISTRY_IO_FAILED;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

long RegExportAll(std::vector<RegValueDump> &values)
{
    values.clear();
    long error;
    auto store = OpenRegistry(false, error);
    if (!store)
        return error;
    bool ok = store->Transaction(false, [&](sqlite3 *) {
        values.clear();
        CStatement s(*store,
            "SELECT k.path, v.name, v.type, v.data FROM vals v JOIN keys k ON k.folded = v.key "
            "ORDER BY v.key, v.folded");
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            RegValueDump dump;
            auto text = [&](int column) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s.Get(), column));
                return FromUtf8(p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s.Get(), column)))
                                  : std::string_view());
            };
            dump.key = text(0);
            dump.name = text(1);
            dump.type = static_cast<uint32_t>(sqlite3_column_int64(s.Get(), 2));
            const auto *bytes = static_cast<const uint8_t *>(sqlite3_column_blob(s.Get(), 3));
            dump.data.assign(bytes, bytes + sqlite3_column_bytes(s.Get(), 3));
            values.push_back(std::move(dump));
        }
        return rc == SQLITE_DONE;
    });
    return ok ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// Opening with create set is the whole job; no key is added, and the store object is released on
// return.
long RegProvision()
{
    long error;
    auto store = OpenRegistry(true, error);
    return store ? ERROR_SUCCESS : error;
}

void RegKeepConnections(bool keep)
{
    g_keepConnections.store(keep);
}

} // namespace platform
