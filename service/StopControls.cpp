// The desktop-wide stop key (see StopControls.h).
#include "StopControls.h"

#include "SettingsStore.h"

#include "GlobalKey.h"
#include "Periods.h"
#include "Registry.h"
#include "WideText.h"

#include <cstdlib>
#include <optional>

namespace {

// A REG_SZ value of the product key; nothing when missing or of another type.
std::optional<std::string> KeyValue(const char16_t *name)
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyEx(settings::ProductKey, &key) != 0)
        return std::nullopt;
    char16_t text[128] = {};
    uint32_t type = 0, size = sizeof text - sizeof(char16_t);
    const long rc = RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t *>(text), &size);
    RegCloseKey(key);
    if (rc == 0 && type == REG_SZ)
        return ToUtf8(WStringView(text));
    return std::nullopt;
}

} // namespace

std::string StopKeySetting()
{
    if (auto value = KeyValue(StopKeyName))
        return *value;
    if (const char *fallback = std::getenv("NARREL_STOP_KEY"))
        return fallback;
    return DefaultStopKey;
}

std::string ReadingKeySetting(const ReadingKey &key)
{
    if (auto value = KeyValue(key.name))
        return *value;
    if (const char *fallback = std::getenv("NARREL_READING_KEYS");
        fallback && platform::ui::KeyCombinationIsOff(fallback))
        return "off";
    return key.defaultKey;
}

CStopControls::CStopControls(std::function<void()> stop, std::function<void(ReadingCommand)> command)
    : m_key(
        std::make_unique<platform::ui::CGlobalKey>(std::move(stop), StopKeySetting, platform::Scaled(StopKeyRecheck)))
{
    if (!command)
        return;
    for (const ReadingKey &key : ReadingKeys)
        m_readingKeys.push_back(std::make_unique<platform::ui::CGlobalKey>([command, &key] { command(key.command); },
            [&key] { return ReadingKeySetting(key); }, platform::Scaled(StopKeyRecheck)));
}

CStopControls::~CStopControls() = default;
