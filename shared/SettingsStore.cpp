// The settings store on the device registry (platform/Registry.h).
#include "SettingsStore.h"

#include "Broadcast.h"
#include "Log.h"
#include "Registry.h"

#include <QLoggingCategory>

#include <cstring>

// Moves values between the registry and a SettingsRecord or a plain variable. Each public function
// opens one key through a CKeyGuard, hands the handle to Query or Write and turns the outcome into
// 0 or 1, and the guard closes the key on return. Lone 32-bit values go through LoadOne and
// SaveOne, while LoadSettings and LoadSpeechWord share LoadSpeechValues. A failed registry call is
// logged to lcShared, the category defined in TextHelpers.cpp, and ends the operation, except that
// an unreadable font size is replaced by a default.
Q_DECLARE_LOGGING_CATEGORY(lcShared)

using platform::HKEY;
using platform::WStringView;

namespace {

// Zero means success, so a caller that tests the result as a boolean gets true on failure.
constexpr int Success = 0;
constexpr int Failure = 1;

// Closes the key when the operation leaves, on every path.
class CKeyGuard
{
public:
    CKeyGuard() = default;
    ~CKeyGuard()
    {
        // The handle stays null until an open call stores one, so a guard that was never used for
        // an open closes nothing.
        if (m_key)
            platform::RegCloseKey(m_key);
    }
    // Two guards holding the same handle would close it twice, hence no copying.
    CKeyGuard(const CKeyGuard &) = delete;
    CKeyGuard &operator=(const CKeyGuard &) = delete;
    // Gives the open call the place to store the handle. Use it for one open per guard, since a
    // second open would overwrite the first handle without closing it.
    HKEY *Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

using Kind = SettingsProblem::Kind;

std::string LogKey(const SettingsProblem &problem)
{
    return "settings:" + platform::ToUtf8(problem.name);
}

// A value that reads well again: a later fault of it is logged again.
void ReadWell(WStringView name)
{
    platform::ForgetLogEvent("settings:" + platform::ToUtf8(name));
}

// Hands the problem to the caller and logs it once. A missing key is a device
// not yet installed, not a fault of a value.
bool Failed(const SettingsProblem &found, SettingsProblem *problem, std::string_view consequence)
{
    if (problem)
        *problem = found;
    if (found.kind != Kind::KeyMissing && found.kind != Kind::None) {
        const std::string what = platform::ToUtf8(DescribeSettingsProblem(found));
        platform::LogEventOnce(LogKey(found), "settings: " + what + "; " + std::string(consequence));
    }
    return false;
}

constexpr std::string_view LastGood = "the last good settings are used";

bool OpenForReading(WStringView path, CKeyGuard &key, SettingsProblem *problem = nullptr)
{
    long error = platform::RegOpenKeyEx(path, key.Out());
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot open registry key for reading, error" << error;
        SettingsProblem found;
        found.kind = error == platform::ERROR_FILE_NOT_FOUND ? Kind::KeyMissing : Kind::Unreadable;
        return Failed(found, problem, LastGood);
    }
    return true;
}

bool OpenForWriting(WStringView path, CKeyGuard &key)
{
    // Opens the key when it exists and creates it otherwise, so a first save needs no earlier
    // setup.
    long error = platform::RegCreateKeyEx(path, key.Out());
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot open registry key for writing, error" << error;
        return false;
    }
    return true;
}

enum class Needed { Yes, No };

// Queries a value of exactly `expected` bytes (no type check). A value that
// is there with another length fails and is logged; a missing one fails and
// is logged only when it is needed.
bool QueryExact(HKEY key, WStringView name, void *data, uint32_t expected, Needed needed, SettingsProblem *problem,
    std::string_view consequence = LastGood)
{
    uint32_t size = expected;
    long error = platform::RegQueryValueEx(key, name, nullptr, static_cast<uint8_t *>(data), &size);
    if (error == platform::ERROR_SUCCESS && size == expected) {
        ReadWell(name);
        return true;
    }
    qCDebug(lcShared) << "cannot read registry value" << QString::fromStdU16String(std::u16string(name)) << "error"
                      << error << "bytes" << size;
    SettingsProblem found;
    found.name = std::u16string(name);
    if (error == platform::ERROR_FILE_NOT_FOUND) {
        found.kind = Kind::ValueMissing;
        if (needed == Needed::No) {
            if (problem)
                *problem = found;
            return false;
        }
    } else if (error == platform::ERROR_SUCCESS || error == platform::ERROR_MORE_DATA) {
        found.kind = Kind::WrongLength;
        found.bytes = size;
        found.expected = expected;
    } else {
        found.kind = Kind::Unreadable;
    }
    return Failed(found, problem, consequence);
}

// The size counts bytes, not characters, and for a string it includes the terminator.
bool Write(HKEY key, WStringView name, uint32_t type, const void *data, uint32_t size)
{
    long error = platform::RegSetValueEx(key, name, type, static_cast<const uint8_t *>(data), size);
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot write registry value" << QString::fromStdU16String(std::u16string(name)) << "error"
                          << error;
        return false;
    }
    return true;
}

bool WriteDword(HKEY key, WStringView name, uint32_t value)
{
    return Write(key, name, platform::REG_DWORD, &value, sizeof value);
}

// One 4-byte value into destination; a failed load leaves it unchanged. A
// missing value is no fault here: these values have no default.
template <typename T> int LoadOne(WStringView keyPath, WStringView name, T &destination)
{
    static_assert(sizeof(T) == 4);
    CKeyGuard key;
    if (!OpenForReading(keyPath, key))
        return Failure;
    T value = 0;
    if (!QueryExact(key.Get(), name, &value, sizeof value, Needed::No, nullptr, "its last good value is used"))
        return Failure;
    destination = value;
    return Success;
}

int SaveOne(WStringView keyPath, WStringView name, uint32_t value)
{
    CKeyGuard key;
    if (!OpenForWriting(keyPath, key))
        return Failure;
    return WriteDword(key.Get(), name, value) ? Success : Failure;
}

// One 4-byte field of the record, stored only when the value reads whole.
bool LoadField(HKEY key, WStringView name, uint32_t &field, SettingsProblem *problem)
{
    uint32_t value = 0;
    if (!QueryExact(key, name, &value, sizeof value, Needed::Yes, problem))
        return false;
    field = value;
    return true;
}

// ValSpeak and ValUsedLang, the common start of LoadSettings and LoadSpeechWord,
// in this order: the first value that cannot be read ends the load, and the
// fields read before it keep their new values. A value of another length is
// never stored (a half-read ValSpeak would switch reading off).
bool LoadSpeechValues(HKEY key, SettingsRecord &record, SettingsProblem *problem)
{
    return LoadField(key, settings::ValSpeakName, record.ValSpeak, problem)
        && LoadField(key, settings::ValUsedLangName, record.ValUsedLang, problem);
}

} // namespace

std::u16string DescribeSettingsProblem(const SettingsProblem &problem, bool english)
{
    const std::u16string bytes = platform::FromUtf8(std::to_string(problem.bytes));
    const std::u16string expected = platform::FromUtf8(std::to_string(problem.expected));
    switch (problem.kind) {
    case Kind::None:
        return {};
    case Kind::KeyMissing:
        return english ? u"the key " + std::u16string(settings::ProductKey) + u" is missing"
                       : u"der Schlüssel " + std::u16string(settings::ProductKey) + u" fehlt";
    case Kind::ValueMissing:
        return problem.name + (english ? u" is missing" : u" fehlt");
    case Kind::WrongLength:
        if (problem.bytes > problem.expected && problem.expected > 4)
            return english ? problem.name + u" has " + bytes + u" bytes, more than " + expected
                           : problem.name + u" hat " + bytes + u" Bytes, mehr als " + expected;
        return english ? problem.name + u" has " + bytes + u" bytes, not " + expected
                       : problem.name + u" hat " + bytes + u" Bytes statt " + expected;
    case Kind::NoTerminator:
        return english ? problem.name + u" has no end within " + expected + u" characters"
                       : problem.name + u" endet nicht innerhalb von " + expected + u" Zeichen";
    case Kind::Unreadable:
        if (problem.name.empty())
            return english ? u"the registry cannot be read" : u"die Registry kann nicht gelesen werden";
        return english ? problem.name + u" cannot be read" : problem.name + u" kann nicht gelesen werden";
    }
    return {};
}

int LoadSettings(SettingsRecord &record, SettingsProblem *problem)
{
    if (problem)
        *problem = SettingsProblem {};
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key, problem))
        return Failure;
    if (!LoadSpeechValues(key.Get(), record, problem)
        || !LoadField(key.Get(), settings::ValWaitStartName, record.ValWaitStart, problem))
        return Failure;
    // A missing FontSize is no failure; one that cannot be read is logged and
    // counts as missing.
    int32_t fontSize = 0;
    if (QueryExact(key.Get(), settings::FontSizeName, &fontSize, 4, Needed::No, nullptr, "8 points are used"))
        record.FontSize = fontSize;
    else
        record.FontSize = settings::MissingFontSize;
    return Success;
}

int LoadSpeechWord(SettingsRecord &record)
{
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key))
        return Failure;
    return LoadSpeechValues(key.Get(), record, nullptr) ? Success : Failure;
}

// Programs that wait on the settings (the service's pickup loop and clipboard
// reader) hear of a change at once instead of at their next look.
static void AnnounceSettingChange()
{
    platform::Broadcast(platform::BroadcastMessage { platform::BroadcastSettingChange, 0, 0 });
}

int SaveSettings(SettingsRecord record)
{
    CKeyGuard key;
    if (!OpenForWriting(settings::ProductKey, key))
        return Failure;
    if (!WriteDword(key.Get(), settings::ValSpeakName, record.ValSpeak)
        || !WriteDword(key.Get(), settings::ValUsedLangName, record.ValUsedLang)
        || !WriteDword(key.Get(), settings::ValWaitStartName, record.ValWaitStart))
        return Failure;
    if (!WriteDword(key.Get(), settings::FontSizeName, static_cast<uint32_t>(record.FontSize)))
        return Failure;
    AnnounceSettingChange();
    return Success;
}

int LoadAlive(SettingsRecord &record)
{
    return LoadOne(settings::ProductKey, settings::ValAliveName, record.ValAlive);
}

int SaveAlive(SettingsRecord record)
{
    return SaveOne(settings::ProductKey, settings::ValAliveName, record.ValAlive);
}

// SettingsRecord has no field for this value, so it goes to a variable of the caller.
int LoadGuiAlive(uint32_t &value)
{
    return LoadOne(settings::ProductKey, settings::GuiValAliveName, value);
}

int LoadReadState(SettingsRecord &record)
{
    return LoadOne(settings::ProductKey, settings::ValRdStateName, record.ValRdState);
}

int SaveReadState(SettingsRecord record)
{
    if (SaveOne(settings::ProductKey, settings::ValRdStateName, record.ValRdState) != Success)
        return Failure;
    AnnounceSettingChange();
    return Success;
}

int LoadBusyFlag(SettingsRecord &record)
{
    return LoadOne(settings::BusyKey, settings::ValDoSpeakName, record.ValDoSpeak);
}

int SaveBusyFlag(SettingsRecord record)
{
    return SaveOne(settings::BusyKey, settings::ValDoSpeakName, record.ValDoSpeak);
}

int LoadDataRoot(SettingsRecord &record, SettingsProblem *problem)
{
    if (problem)
        *problem = SettingsProblem {};
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key, problem))
        return Failure;
    // 512 bytes of room; cleared, so a value stored without its terminator is
    // still terminated when it is shorter than the buffer.
    char16_t path[settings::DataRootLength] = {};
    uint32_t size = sizeof path;
    const long error = platform::RegQueryValueEx(
        key.Get(), settings::StrLangPathName, nullptr, reinterpret_cast<uint8_t *>(path), &size);
    SettingsProblem found;
    found.name = settings::StrLangPathName;
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot read StrLangPath, error" << error;
        if (error == platform::ERROR_FILE_NOT_FOUND) {
            found.kind = Kind::ValueMissing;
        } else if (error == platform::ERROR_MORE_DATA) {
            found.kind = Kind::WrongLength;
            found.bytes = size;
            found.expected = sizeof path;
        } else {
            found.kind = Kind::Unreadable;
        }
        Failed(found, problem, "the last good data root is used");
        return Failure;
    }
    size_t length = 0;
    while (length < settings::DataRootLength && path[length] != 0)
        ++length;
    if (length == settings::DataRootLength) {
        // 256 characters without a terminator: as long as a path that does not fit.
        found.kind = Kind::NoTerminator;
        found.expected = settings::DataRootLength;
        Failed(found, problem, "the last good data root is used");
        return Failure;
    }
    ReadWell(settings::StrLangPathName);
    std::memcpy(record.StrLangPath, path, (length + 1) * sizeof(char16_t));
    return Success;
}

int SaveDataRoot(SettingsRecord record)
{
    size_t length = 0;
    while (length < settings::DataRootLength && record.StrLangPath[length] != 0)
        ++length;
    // Checked before the key is opened, so a bad record neither creates the key nor changes the
    // stored path.
    if (length == settings::DataRootLength) {
        qCDebug(lcShared) << "StrLangPath of the record has no terminator";
        return Failure;
    }
    CKeyGuard key;
    if (!OpenForWriting(settings::ProductKey, key))
        return Failure;
    auto bytes = static_cast<uint32_t>((length + 1) * sizeof(char16_t));
    return Write(key.Get(), settings::StrLangPathName, platform::REG_SZ, record.StrLangPath, bytes) ? Success : Failure;
}

int LoadOwnVoice(bool &flag)
{
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key))
        return Failure;
    char byte = 0;
    uint32_t size = 1;
    const long error = platform::RegQueryValueEx(
        key.Get(), settings::OwnVoiceName, nullptr, reinterpret_cast<uint8_t *>(&byte), &size);
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot read OwnVoice, error" << error;
        return Failure;
    }
    flag = byte == '1';
    return Success;
}

int SaveOwnVoice(bool flag)
{
    CKeyGuard key;
    if (!OpenForWriting(settings::ProductKey, key))
        return Failure;
    const char byte = flag ? '1' : '0';
    // Declared REG_DWORD, but one byte long: reader and writer agree on that.
    return Write(key.Get(), settings::OwnVoiceName, platform::REG_DWORD, &byte, 1) ? Success : Failure;
}
