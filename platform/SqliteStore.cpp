// The shared SQLite discipline of the registry and the clipboard channel.
#include "SqliteStore.h"

#include "Device.h"
#include "Log.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr char SqliteHeader[16] = { 'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0' };

// True when the database file of the connection starts with the SQLite
// header. Read through SQLite's own file handle: opening and closing a file
// descriptor of our own would drop every POSIX lock that this process's other
// connections hold on the same file.
bool HasSqliteHeader(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    char header[sizeof SqliteHeader] = {};
    return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK
        && std::memcmp(header, SqliteHeader, sizeof header) == 0;
}

bool Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        qCDebug(lcPlatform) << "SQLite:" << sql << (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool IsBusy(int rc)
{
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

} // namespace

CSqliteStore::CSqliteStore(std::string_view fileName, std::string_view schema)
    : m_file(DeviceRoot() / fileName)
    , m_schema(schema)
{ }

CSqliteStore::~CSqliteStore()
{
    for (auto &entry : m_prepared)
        sqlite3_finalize(entry.second);
    if (m_db)
        sqlite3_close_v2(m_db);
}

sqlite3_stmt *CSqliteStore::Prepared(const char *sql)
{
    if (!m_db)
        return nullptr;
    auto found = m_prepared.find(sql);
    if (found != m_prepared.end())
        return found->second;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        qCDebug(lcPlatform) << "SQLite prepare failed:" << sql << sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_prepared.emplace(sql, stmt);
    return stmt;
}

// One statement without rows (BEGIN, COMMIT, ROLLBACK) through the kept statements.
int CSqliteStore::Run(const char *sql)
{
    sqlite3_stmt *stmt = Prepared(sql);
    if (!stmt)
        return sqlite3_extended_errcode(m_db);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Links the new database into place. A journal left beside a removed database
// (a connection that was open when the file went) belongs to that database,
// and SQLite would read it into the new one: it is removed first. Creators
// hold a lock on the folder meanwhile, so that only a journal without its
// database is ever removed, never the live one of a store another process has
// just linked into place. False on failure; when another process created the
// store at the same moment, theirs is used.
bool CSqliteStore::LinkIntoPlace(const fs::path &temp)
{
    const int folder = ::open(m_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    ::flock(folder, LOCK_EX);
    struct stat st;
    bool ok = true;
    if (::lstat(m_file.c_str(), &st) != 0 && errno == ENOENT) {
        for (const char *suffix : { "-wal", "-shm" })
            ::unlink((m_file.string() + suffix).c_str());
        ok = ::link(temp.c_str(), m_file.c_str()) == 0 || errno == EEXIST;
    }
    const int saved = errno;
    ::flock(folder, LOCK_UN);
    ::close(folder);
    errno = saved;
    return ok;
}

bool CSqliteStore::Create()
{
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    std::mt19937_64 random { std::random_device {}() };
    const fs::path temp = m_file.parent_path() / (m_file.filename().string() + ".~new-" + std::to_string(random()));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCDebug(lcPlatform) << "cannot create" << temp.c_str() << std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && Exec(db, "PRAGMA journal_mode=WAL") && Exec(db, m_schema.c_str());
    // Closing the only connection checkpoints the journal and removes it.
    sqlite3_close_v2(db);
    if (ok && !LinkIntoPlace(temp)) {
        qCDebug(lcPlatform) << "cannot install" << m_file.c_str() << std::strerror(errno);
        ok = false;
    }
    ::unlink(temp.c_str());
    for (const char *suffix : { "-wal", "-shm", "-journal" })
        ::unlink((temp.string() + suffix).c_str());
    return ok;
}

CSqliteStore::Status CSqliteStore::Open(bool create)
{
    if (m_db)
        return Status::Ok;
    struct stat st;
    if (::lstat(m_file.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Status::Failed;
        if (!create)
            return Status::Missing;
        if (!Create() || ::lstat(m_file.c_str(), &st) != 0)
            return Status::Failed;
    }
    // A FIFO, a device or a link under the database's name or its companions'
    // would block or redirect every program of the suite: only plain files are opened.
    if (!S_ISREG(st.st_mode)) {
        qCDebug(lcPlatform) << "not a plain file, not opened:" << m_file.c_str();
        return Status::Failed;
    }
    for (const char *suffix : { "-wal", "-shm", "-journal" }) {
        struct stat companion;
        if (::lstat((m_file.string() + suffix).c_str(), &companion) == 0 && !S_ISREG(companion.st_mode)) {
            qCDebug(lcPlatform) << "not a plain file, not opened:" << (m_file.string() + suffix).c_str();
            return Status::Failed;
        }
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    // Opening reads and writes nothing yet. Only a file that already is an SQLite
    // database is used: SQLite would otherwise take an empty or foreign file as
    // a new database and write it.
    int rc = sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        qCDebug(lcPlatform) << "cannot open" << m_file.c_str() << sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return Status::Failed;
    }
    if (!HasSqliteHeader(m_db)) {
        qCDebug(lcPlatform) << m_file.c_str() << "is not a database; left untouched";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return Status::NotDatabase;
    }
    sqlite3_busy_timeout(m_db, StoreBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    // A committed write is on the disk before the commit returns: in WAL mode
    // the journal is synced at every commit (with NORMAL a power loss could
    // take the last settings, heartbeat or hand-over back). The cost is one
    // sync of the journal per write transaction.
    if (!Exec(m_db, "PRAGMA synchronous=FULL")) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return Status::Failed;
    }
    return Status::Ok;
}

bool CSqliteStore::Transaction(bool write, const std::function<bool(sqlite3 *)> &body)
{
    if (!m_db)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StoreBusyTimeoutMs);
    for (int attempt = 0;; ++attempt) {
        int rc = Run(write ? "BEGIN IMMEDIATE" : "BEGIN");
        if (rc == SQLITE_OK) {
            bool ok = body(m_db);
            if (ok) {
                rc = Run("COMMIT");
                if (rc == SQLITE_OK)
                    return true;
            }
            rc = rc == SQLITE_OK ? sqlite3_extended_errcode(m_db) : rc;
            Run("ROLLBACK");
        }
        // The busy handler has already waited where SQLite lets it; a busy result
        // it does not cover (a snapshot changed under a reader, recovery in
        // progress) is retried here, briefly, until the same deadline.
        if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) {
            qCDebug(lcPlatform) << "SQLite transaction failed on" << m_file.c_str() << rc << sqlite3_errstr(rc)
                                << sqlite3_errmsg(m_db);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt % 10));
    }
}

CStatement::CStatement(sqlite3 *db, const char *sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        qCDebug(lcPlatform) << "SQLite prepare failed:" << sql << sqlite3_errmsg(db);
        m_stmt = nullptr;
    }
}

CStatement::CStatement(CSqliteStore &store, const char *sql)
    : m_stmt(store.Prepared(sql))
    , m_kept(true)
{ }

CStatement::~CStatement()
{
    if (!m_kept) {
        sqlite3_finalize(m_stmt);
    } else if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

CStatement &CStatement::Bind(int index, std::string_view text)
{
    if (m_stmt
        && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

CStatement &CStatement::BindBlob(int index, const void *data, size_t size)
{
    // A zero-length blob is still a blob, not NULL.
    static const char empty = 0;
    if (m_stmt && sqlite3_bind_blob64(m_stmt, index, size ? data : &empty, size, SQLITE_TRANSIENT) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

CStatement &CStatement::Bind(int index, int64_t value)
{
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

int CStatement::Step()
{
    if (!m_stmt || m_bindFailed)
        return SQLITE_ERROR;
    return sqlite3_step(m_stmt);
}

} // namespace platform
