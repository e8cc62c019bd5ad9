// Internal to the platform layer: the SQLite discipline that the registry and
// the clipboard channel share. A store is one database file in the device
// root, created once in WAL mode with mode 0600 (built under a temporary name
// and linked into place, so no half-made database is ever visible). Every
// operation runs one short transaction; writers begin immediate and wait on
// the busy timeout. Writes are durable: every connection runs with
// synchronous=FULL, so a committed transaction survives a power loss. A store object is one connection: the clipboard
// channel makes one per operation, the registry keeps one per thread (Registry.cpp) with its statements prepared once.
//
// A file that does not start with the SQLite header is never opened for
// writing, so a foreign file under the store's name is left byte for byte as
// it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class CSqliteStore
{
public:
    enum class Status { Ok, Missing, NotDatabase, Failed };

    // fileName lies in the device root; schema runs once when the file is created.
    CSqliteStore(std::string_view fileName, std::string_view schema);
    ~CSqliteStore();
    CSqliteStore(const CSqliteStore &) = delete;
    CSqliteStore &operator=(const CSqliteStore &) = delete;

    // Opens the database; create: make it (and the device root) when missing.
    Status Open(bool create);
    // Runs body inside one transaction (BEGIN IMMEDIATE for writes); body returns
    // false to roll back. Retries a transaction that SQLite refused as busy until
    // the busy deadline. False when the transaction failed or was rolled back.
    bool Transaction(bool write, const std::function<bool(sqlite3 *)> &body);

    const std::filesystem::path &File() const { return m_file; }
    // True while the open connection reads the file with this device and inode
    // (as the file was when the connection was opened).
    bool IsFile(dev_t device, ino_t inode) const { return m_db && device == m_device && inode == m_inode; }

    // A statement of this connection, prepared on first use and kept until the
    // store goes; null when it cannot be prepared. Use it through CStatement.
    sqlite3_stmt *Prepared(const char *sql);

private:
    bool Create();
    bool LinkIntoPlace(const std::filesystem::path &temp);
    int Run(const char *sql);
    std::filesystem::path m_file;
    std::string m_schema;
    sqlite3 *m_db = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::unordered_map<std::string, sqlite3_stmt *> m_prepared;
};

// A prepared statement that finalizes itself, or one of a store's kept
// statements, reset and unbound again when the object goes.
class CStatement
{
public:
    CStatement(sqlite3 *db, const char *sql);
    CStatement(CSqliteStore &store, const char *sql);
    ~CStatement();
    CStatement(const CStatement &) = delete;
    CStatement &operator=(const CStatement &) = delete;
    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *Get() const { return m_stmt; }
    CStatement &Bind(int index, std::string_view text);
    CStatement &BindBlob(int index, const void *data, size_t size);
    CStatement &Bind(int index, int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();

private:
    sqlite3_stmt *m_stmt = nullptr;
    bool m_kept = false;
    bool m_bindFailed = false;
};

// Busy timeout of every connection, in milliseconds.
constexpr int StoreBusyTimeoutMs = 15000;

} // namespace platform
