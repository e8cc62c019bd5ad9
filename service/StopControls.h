// CStopControls: the desktop-wide stop key, one of the ways to stop a reading
// besides a tap on the Cancel button, for people who cannot tap or cannot see
// it. In an X11 session the service grabs the key itself. The other way, the
// stop command of the suite (narrel-stop), broadcasts a stop message that the
// service's one listener hears (ServiceBroadcasts.h). Both stop the reading
// exactly as the Cancel button does, and end a running conversion into a WAV
// file (ConversionSpace.h), which has no button; otherwise they do nothing.
//
// The key is the registry value StopKey (REG_SZ) of the product key, re-read
// every few seconds: a combination such as "Ctrl+Alt+Shift+S", or "off".
// Without the value, $NARREL_STOP_KEY is the default, and without that,
// DefaultStopKey.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class CGlobalKey;
}

inline constexpr char DefaultStopKey[] = "Ctrl+Alt+Shift+S";
inline constexpr char16_t StopKeyName[] = u"StopKey";
inline constexpr int StopKeyRecheck = 5000; // ms between reads of StopKey

// The stop key's setting as the service applies it.
std::string StopKeySetting();

class CStopControls
{
public:
    // stop runs on a thread of the controls; it must be callable from any thread.
    explicit CStopControls(std::function<void()> stop);
    ~CStopControls();
    CStopControls(const CStopControls &) = delete;
    CStopControls &operator=(const CStopControls &) = delete;

private:
    std::unique_ptr<platform::ui::CGlobalKey> m_key;
};
