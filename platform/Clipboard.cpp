// The device's text channel in "clipboard.db" (see Clipboard.h and SqliteStore.h).
#include "Clipboard.h"

#include "Broadcast.h"
#include "Log.h"
#include "SqliteStore.h"

#include <sqlite3.h>

namespace platform {

namespace {

constexpr const char *ClipboardFile = "clipboard.db";
constexpr const char *ClipboardSchema = "CREATE TABLE block(id INTEGER PRIMARY KEY CHECK(id = 1), data BLOB NOT NULL);";

// Reads the pending block; false on an SQLite error.
bool ReadBlock(sqlite3 *db, std::optional<std::string> &block)
{
    block.reset();
    CStatement s(db, "SELECT data FROM block WHERE id = 1");
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(s.Get(), 0));
        block.emplace(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(s.Get(), 0)));
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool WriteBlock(sqlite3 *db, std::string_view block)
{
    CStatement s(db, "INSERT OR REPLACE INTO block(id, data) VALUES(1, ?1)");
    return s.BindBlob(1, block.data(), block.size()).Step() == SQLITE_DONE;
}

// The text of a block: its bytes up to the first zero byte.
std::string_view TextOf(std::string_view block)
{
    return block.substr(0, block.find('\0'));
}

// A reader waiting between its looks hears of a handed-over text at once.
bool Announce(bool written, std::string_view text)
{
    if (written && !text.empty())
        Broadcast(BroadcastMessage { BroadcastClipboardUpdate, 0, 0 });
    return written;
}

// Opens the channel. A missing channel counts as "nothing pending" for readers.
enum class Opened { Ok, Missing, Failed };
Opened OpenChannel(CSqliteStore &store, bool create)
{
    switch (store.Open(create)) {
    case CSqliteStore::Status::Ok:
        return Opened::Ok;
    case CSqliteStore::Status::Missing:
        return Opened::Missing;
    default:
        return Opened::Failed;
    }
}

} // namespace

bool ClipboardPut(std::string_view block)
{
    CSqliteStore store(ClipboardFile, ClipboardSchema);
    if (OpenChannel(store, true) != Opened::Ok)
        return false;
    return Announce(store.Transaction(true, [&](sqlite3 *db) { return WriteBlock(db, block); }), TextOf(block));
}

// Runs body on a channel that a reader opens: one that was never written holds
// nothing (true, block empty) and is not created.
static bool WithExistingChannel(
    std::optional<std::string> &block, bool write, const std::function<bool(sqlite3 *)> &body)
{
    block.reset();
    CSqliteStore store(ClipboardFile, ClipboardSchema);
    switch (OpenChannel(store, false)) {
    case Opened::Missing:
        return true;
    case Opened::Failed:
        return false;
    case Opened::Ok:
        break;
    }
    return store.Transaction(write, body);
}

bool ClipboardLook(std::optional<std::string> &block)
{
    return WithExistingChannel(block, false, [&](sqlite3 *db) { return ReadBlock(db, block); });
}

bool ClipboardTake(std::optional<std::string> &block)
{
    return WithExistingChannel(block, true, [&](sqlite3 *db) {
        if (!ReadBlock(db, block))
            return false;
        return !block || WriteBlock(db, std::string_view("\0", 1));
    });
}

bool ClipboardPutJoined(std::string_view text, std::string_view separator, std::string *result)
{
    CSqliteStore store(ClipboardFile, ClipboardSchema);
    if (OpenChannel(store, true) != Opened::Ok)
        return false;
    const std::string_view added = TextOf(text);
    const bool written = store.Transaction(true, [&](sqlite3 *db) {
        std::optional<std::string> pending;
        if (!ReadBlock(db, pending))
            return false;
        std::string joined;
        if (pending && !TextOf(*pending).empty()) {
            joined = TextOf(*pending);
            joined += separator;
        }
        joined += added;
        if (result)
            *result = joined;
        joined += '\0';
        return WriteBlock(db, joined);
    });
    return Announce(written, added);
}

} // namespace platform
