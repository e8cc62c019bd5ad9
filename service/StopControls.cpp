// The desktop-wide stop key (see StopControls.h).
#include "StopControls.h"

#include "SettingsStore.h"

#include "GlobalKey.h"
#include "Periods.h"
#include "Registry.h"
#include "WideText.h"

#include <cstdlib>

std::string StopKeySetting()
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyEx(settings::ProductKey, &key) == 0) {
        char16_t text[128] = {};
        uint32_t type = 0, size = sizeof text - sizeof(char16_t);
        const long rc = RegQueryValueEx(key, StopKeyName, &type, reinterpret_cast<uint8_t *>(text), &size);
        RegCloseKey(key);
        if (rc == 0 && type == REG_SZ)
            return ToUtf8(WStringView(text));
    }
    if (const char *fallback = std::getenv("NARREL_STOP_KEY"))
        return fallback;
    return DefaultStopKey;
}

CStopControls::CStopControls(std::function<void()> stop)
    : m_key(
        std::make_unique<platform::ui::CGlobalKey>(std::move(stop), StopKeySetting, platform::Scaled(StopKeyRecheck)))
{ }

CStopControls::~CStopControls() = default;
