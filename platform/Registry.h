// The device registry: one SQLite database "registry.db" in the device root
// (WAL journal, busy timeout of at least 10 s, writes begin immediate), with the
// semantics of the device's registry calls. Every key lies under
// HKEY_LOCAL_MACHINE; key paths are given without it ("SOFTWARE\Korvex-GMBH\Narrel").
// Keys and value names are case-insensitive (FoldCase); values keep their type
// and exact byte length.
//
// Results are the device's error codes: ERROR_SUCCESS (0) or another value.
// A missing database behaves like a missing key (opening for reading fails; the
// first RegCreateKeyEx creates the database); a file that is not a database makes
// every call fail and is never touched. Each call is one short transaction, so
// any number of processes and threads may use the registry at once; each
// thread keeps its connection open between calls and opens it again when the
// database file has been removed or replaced.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <vector>

namespace platform {

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_REGISTRY_IO_FAILED = 1016;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

struct RegKey;
using HKEY = RegKey *;

// Opens an existing key for reading (KEY_QUERY_VALUE); never creates it.
long RegOpenKeyEx(WStringView subKey, HKEY *key);
// Opens a key for writing (KEY_WRITE), creating it (and the database) when missing.
long RegCreateKeyEx(WStringView subKey, HKEY *key);
long RegCloseKey(HKEY key);

// Queries a value. size: in, the buffer's size in bytes; out, the stored length.
// data may be null to learn the length. A buffer smaller than the stored data
// fails with ERROR_MORE_DATA (nothing copied). type may be null.
long RegQueryValueEx(HKEY key, WStringView name, uint32_t *type, uint8_t *data, uint32_t *size);
// Reads a REG_DWORD value of 4 bytes from a key, opened and closed for it;
// false (value unchanged) when the key or the value is missing or not such a number.
bool RegQueryDword(WStringView subKey, WStringView name, uint32_t &value);
// Writes a value with its type and exact length. Needs a key opened for writing.
long RegSetValueEx(HKEY key, WStringView name, uint32_t type, const uint8_t *data, uint32_t size);
// Needs a key opened for writing; ERROR_FILE_NOT_FOUND when there is no such value.
long RegDeleteValue(HKEY key, WStringView name);
// Deletes a key with its values and sub-keys (not the root, "": ERROR_INVALID_PARAMETER).
long RegDeleteKey(WStringView subKey);

// The whole store, for the registry tool and tests.
struct RegValueDump
{
    WString key;
    WString name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};
long RegExportAll(std::vector<RegValueDump> &values);

// Creates the database in WAL mode when it does not exist (device provisioning).
long RegProvision();

// false: every call opens and closes a connection of its own, as an occasional
// user of the registry would (benchmarks compare the two ways). Default true.
void RegKeepConnections(bool keep);

} // namespace platform
