// The settings store on the device registry (platform/Registry.h).
#include "SettingsStore.h"

#include "Broadcast.h"
#include "Registry.h"

#include <QLoggingCategory>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcShared)

using platform::HKEY;
using platform::WStringView;

namespace {

constexpr int Success = 0;
constexpr int Failure = 1;

// Closes the key when the operation leaves, on every path.
class CKeyGuard
{
public:
    CKeyGuard() = default;
    ~CKeyGuard()
    {
        if (m_key)
            platform::RegCloseKey(m_key);
    }
    CKeyGuard(const CKeyGuard &) = delete;
    CKeyGuard &operator=(const CKeyGuard &) = delete;
    HKEY *Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool OpenForReading(WStringView path, CKeyGuard &key)
{
    long error = platform::RegOpenKeyEx(path, key.Out());
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot open registry key for reading, error" << error;
        return false;
    }
    return true;
}

bool OpenForWriting(WStringView path, CKeyGuard &key)
{
    long error = platform::RegCreateKeyEx(path, key.Out());
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot open registry key for writing, error" << error;
        return false;
    }
    return true;
}

// Queries a value without a type check. size is the caller's byte count, left
// as the registry leaves it (the loads hand it on from one query to the next).
bool Query(HKEY key, WStringView name, void *data, uint32_t &size)
{
    long error = platform::RegQueryValueEx(key, name, nullptr, static_cast<uint8_t *>(data), &size);
    if (error != platform::ERROR_SUCCESS) {
        qCDebug(lcShared) << "cannot read registry value" << QString::fromStdU16String(std::u16string(name)) << "error"
                          << error;
        return false;
    }
    return true;
}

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

// One 4-byte value into destination; a failed load leaves it unchanged.
template <typename T> int LoadOne(WStringView keyPath, WStringView name, T &destination)
{
    static_assert(sizeof(T) == 4);
    CKeyGuard key;
    if (!OpenForReading(keyPath, key))
        return Failure;
    T value = 0;
    uint32_t size = sizeof value;
    if (!Query(key.Get(), name, &value, size))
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

// ValSpeak and ValUsedLang, the common start of LoadSettings and LoadSpeechWord.
// size is set to 4 once by the caller and handed on.
bool LoadSpeechValues(HKEY key, SettingsRecord &record, uint32_t &size)
{
    uint32_t value = 0;
    if (!Query(key, settings::ValSpeakName, &value, size))
        return false;
    record.ValSpeak = value;
    value = 0;
    if (!Query(key, settings::ValUsedLangName, &value, size))
        return false;
    record.ValUsedLang = value;
    return true;
}

} // namespace

int LoadSettings(SettingsRecord &record)
{
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key))
        return Failure;
    uint32_t size = 4;
    if (!LoadSpeechValues(key.Get(), record, size))
        return Failure;
    uint32_t value = 0;
    if (!Query(key.Get(), settings::ValWaitStartName, &value, size))
        return Failure;
    record.ValWaitStart = value;
    int32_t fontSize = 0;
    if (Query(key.Get(), settings::FontSizeName, &fontSize, size))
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
    uint32_t size = 4;
    return LoadSpeechValues(key.Get(), record, size) ? Success : Failure;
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

int LoadDataRoot(SettingsRecord &record)
{
    CKeyGuard key;
    if (!OpenForReading(settings::ProductKey, key))
        return Failure;
    // 512 bytes of room; cleared, so a value stored without its terminator is
    // still terminated when it is shorter than the buffer.
    char16_t path[settings::DataRootLength] = {};
    uint32_t size = sizeof path;
    if (!Query(key.Get(), settings::StrLangPathName, path, size))
        return Failure;
    size_t length = 0;
    while (length < settings::DataRootLength && path[length] != 0)
        ++length;
    if (length == settings::DataRootLength) {
        // 256 characters without a terminator: as long as a path that does not fit.
        qCDebug(lcShared) << "StrLangPath has no terminator within 256 characters";
        return Failure;
    }
    std::memcpy(record.StrLangPath, path, (length + 1) * sizeof(char16_t));
    return Success;
}

int SaveDataRoot(SettingsRecord record)
{
    size_t length = 0;
    while (length < settings::DataRootLength && record.StrLangPath[length] != 0)
        ++length;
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
    if (!Query(key.Get(), settings::OwnVoiceName, &byte, size))
        return Failure;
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
