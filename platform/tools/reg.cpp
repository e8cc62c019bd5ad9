// narrel-reg: reads and writes the device registry.
//   narrel-reg query KEY NAME
//   narrel-reg set KEY NAME dword|sz|binary VALUE
//   narrel-reg delete KEY [NAME]
//   narrel-reg export
// Keys are given without HKEY_LOCAL_MACHINE ("SOFTWARE\Korvex-GMBH\Narrel").
// Texts on the command line and in the output are UTF-8.
#include "Broadcast.h"
#include "Device.h"
#include "Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>

using namespace platform;

namespace {

// Programs that wait on the settings (the service's loops) hear of a change at
// once, as they do of the configuration program's saves.
int Announced(int status)
{
    if (status == 0)
        Broadcast(BroadcastMessage { BroadcastSettingChange, 0, 0 });
    return status;
}

int Usage(FILE *out = stderr)
{
    std::fprintf(out,
        "usage: narrel-reg query KEY NAME\n"
        "       narrel-reg set KEY NAME dword|sz|binary VALUE\n"
        "       narrel-reg delete KEY [NAME]\n"
        "       narrel-reg export\n");
    return out == stdout ? 0 : 2;
}

// Why the registry could not be used, looked at directly: missing, locked by
// another program, or a file that is not a registry.
std::string Cause()
{
    const std::filesystem::path file = DeviceRoot() / "registry.db";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "the registry " + file.string() + " is missing (narrel-provision creates it)";
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 0);
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return "the registry " + file.string() + " is locked by another program";
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
        return file.string() + " is not a registry (damaged, or another file)";
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN || rc == SQLITE_PERM)
        return "the registry " + file.string() + " cannot be opened or written";
    return {};
}

int Fail(const char *what, long rc)
{
    std::string cause;
    if (rc == ERROR_REGISTRY_IO_FAILED) {
        cause = Cause();
    } else if (rc == ERROR_FILE_NOT_FOUND) {
        std::error_code ec;
        cause = std::filesystem::exists(DeviceRoot() / "registry.db", ec) ? "no such key or value" : Cause();
    }
    if (!cause.empty())
        std::fprintf(stderr, "narrel-reg: %s: %s\n", what, cause.c_str());
    else
        std::fprintf(stderr, "narrel-reg: %s (error %ld)\n", what, rc);
    return 1;
}

// The separator goes between bytes, not after the last: 0a ff with a comma gives "0a,ff".
std::string Hex(const std::vector<uint8_t> &data, const char *separator)
{
    std::string out;
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        if (i)
            out += separator;
        out += byte;
    }
    return out;
}

// The wide text of a REG_SZ value, up to its terminator.
std::string Text(const std::vector<uint8_t> &data)
{
    // Callers pass an even byte count. Data stored without a terminator still ends, because c_str
    // supplies one.
    WString text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    text.resize(WideLength(text.c_str()));
    return ToUtf8(text);
}

// Separators are dropped before the digits are paired, so "0a,ff", "0a:ff" and "0aff" give the
// same two bytes. An odd digit count or any other character returns false with data untouched; an
// empty text is valid and gives no bytes.
bool ParseHex(const char *text, std::vector<uint8_t> &data)
{
    std::string digits;
    for (const char *p = text; *p; ++p) {
        if (*p == ',' || *p == ' ' || *p == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
        digits += *p;
    }
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        data.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// A value shown as its stored type and bytes: binary data, an unknown type, or
// a DWORD or text whose length does not fit its type ("OwnVoice" is a DWORD of
// one byte, the character "1" or "0"). Bytes that are all printable are shown
// as text too.
std::string Irregular(uint32_t type, const std::vector<uint8_t> &data)
{
    std::string line = type == REG_DWORD ? "REG_DWORD"
        : type == REG_SZ                 ? "REG_SZ"
        : type == REG_BINARY             ? "REG_BINARY"
                                         : "type " + std::to_string(type);
    line += " of " + std::to_string(data.size()) + (data.size() == 1 ? " byte" : " bytes");
    if (type == REG_DWORD)
        line += " (a DWORD has 4)";
    else if (type == REG_SZ)
        line += " (not whole UTF-16 characters)";
    line += ":";
    if (!data.empty())
        line += " " + Hex(data, " ");
    const bool printable
        = !data.empty() && std::all_of(data.begin(), data.end(), [](uint8_t b) { return b >= 0x20 && b < 0x7F; });
    if (printable)
        line += " \"" + std::string(data.begin(), data.end()) + "\"";
    return line;
}

int Query(const char *keyName, const char *valueName)
{
    HKEY key = nullptr;
    long rc = RegOpenKeyEx(FromUtf8(keyName), &key);
    if (rc != ERROR_SUCCESS)
        return Fail("cannot open the key", rc);
    uint32_t type = 0, size = 0;
    const WString name = FromUtf8(valueName);
    rc = RegQueryValueEx(key, name, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueEx(key, name, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return Fail("cannot read the value", rc);
    data.resize(size);
    if (type == REG_DWORD && data.size() == 4) {
        uint32_t v;
        std::memcpy(&v, data.data(), 4);
        std::printf("REG_DWORD 0x%08x (%u)\n", v, v);
    } else if (type == REG_SZ && data.size() % 2 == 0) {
        std::printf("REG_SZ %s\n", Text(data).c_str());
    } else {
        std::printf("%s\n", Irregular(type, data).c_str());
    }
    return 0;
}

int Set(const char *keyName, const char *valueName, const std::string &type, const char *value)
{
    std::vector<uint8_t> data;
    uint32_t regType;
    if (type == "dword") {
        errno = 0;
        char *end = nullptr;
        unsigned long long v = std::strtoull(value, &end, 0);
        if (!*value || *end || errno || v > 0xFFFFFFFFull || value[0] == '-') {
            std::fprintf(stderr, "narrel-reg: not a 32-bit number: %s\n", value);
            return 2;
        }
        const auto v32 = static_cast<uint32_t>(v);
        data.resize(4);
        std::memcpy(data.data(), &v32, 4);
        regType = REG_DWORD;
    } else if (type == "sz") {
        const WString text = FromUtf8(value);
        data.resize((text.size() + 1) * 2);
        std::memcpy(data.data(), text.c_str(), data.size());
        regType = REG_SZ;
    } else if (type == "binary") {
        if (!ParseHex(value, data)) {
            std::fprintf(stderr, "narrel-reg: not hex bytes: %s\n", value);
            return 2;
        }
        regType = REG_BINARY;
    } else {
        return Usage();
    }
    HKEY key = nullptr;
    long rc = RegCreateKeyEx(FromUtf8(keyName), &key);
    if (rc != ERROR_SUCCESS)
        return Fail("cannot create the key", rc);
    rc = RegSetValueEx(key, FromUtf8(valueName), regType, data.data(), static_cast<uint32_t>(data.size()));
    RegCloseKey(key);
    return Announced(rc == ERROR_SUCCESS ? 0 : Fail("cannot write the value", rc));
}

int Delete(const char *keyName, const char *valueName)
{
    if (!valueName) {
        long rc = RegDeleteKey(FromUtf8(keyName));
        return Announced(rc == ERROR_SUCCESS ? 0 : Fail("cannot delete the key", rc));
    }
    // Only an existing key is opened for writing, so deleting never creates one.
    HKEY key = nullptr;
    long rc = RegOpenKeyEx(FromUtf8(keyName), &key);
    if (rc == ERROR_SUCCESS) {
        RegCloseKey(key);
        rc = RegCreateKeyEx(FromUtf8(keyName), &key);
    }
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValue(key, FromUtf8(valueName));
        RegCloseKey(key);
    }
    return Announced(rc == ERROR_SUCCESS ? 0 : Fail("cannot delete the value", rc));
}

// Backslashes and quotes get a backslash in front: C:\a becomes "C:\\a".
std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

int Export()
{
    std::vector<RegValueDump> values;
    long rc = RegExportAll(values);
    if (rc == ERROR_FILE_NOT_FOUND)
        return 0; // no registry yet: nothing to show
    if (rc != ERROR_SUCCESS)
        return Fail("cannot read the registry", rc);
    const WString *current = nullptr;
    for (const RegValueDump &v : values) {
        // A header is printed whenever the key differs from the previous entry's, so the values of
        // one key must be neighbours to share one. current points into values, which must not
        // change during the loop.
        if (!current || *current != v.key) {
            std::printf(
                "%s[HKEY_LOCAL_MACHINE%s%s]\n", current ? "\n" : "", v.key.empty() ? "" : "\\", ToUtf8(v.key).c_str());
            current = &v.key;
        }
        std::string line = Quoted(ToUtf8(v.name)) + "=";
        if (v.type == REG_DWORD && v.data.size() == 4) {
            uint32_t d;
            std::memcpy(&d, v.data.data(), 4);
            char number[16];
            std::snprintf(number, sizeof number, "%08x", d);
            line += std::string("dword:") + number;
        } else if (v.type == REG_SZ && v.data.size() % 2 == 0) {
            line += Quoted(Text(v.data));
        } else if (v.type == REG_BINARY) {
            line += "hex:" + Hex(v.data, ",");
        } else {
            // Other types, and texts or numbers of unexpected length, keep their type number, in
            // decimal, next to the raw bytes.
            line += "hex(" + std::to_string(v.type) + "):" + Hex(v.data, ",");
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
        return Usage(stdout);
    if (command == "query" && argc == 4)
        return Query(argv[2], argv[3]);
    if (command == "set" && argc == 6)
        return Set(argv[2], argv[3], argv[4], argv[5]);
    if (command == "delete" && (argc == 3 || argc == 4))
        return Delete(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "export" && argc == 2)
        return Export();
    return Usage();
}
