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

#include "ReadingCommand.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class CGlobalKey;
}

inline constexpr char DefaultStopKey[] = "Ctrl+Alt+Shift+S";
inline constexpr char16_t StopKeyName[] = u"StopKey";
inline constexpr int StopKeyRecheck = 5000; // ms between reads of StopKey

// The stop key's setting as the service applies it.
std::string StopKeySetting();

// The desktop-wide keys that steer a reading (ReadingControls.h), beside the
// stop key: registry values of the product key (REG_SZ, a combination or
// "off"), each re-read like StopKey. Without a value, $NARREL_READING_KEYS
// (a combination for all five is meaningless, so only "off" is taken from it)
// and then the default.
struct ReadingKey
{
    const char16_t *name;
    const char *defaultKey;
    ReadingCommand command;
};
inline constexpr ReadingKey ReadingKeys[] = {
    { u"PreviousKey", "Ctrl+Alt+Shift+Left", ReadingCommand::Previous },
    { u"NextKey", "Ctrl+Alt+Shift+Right", ReadingCommand::Next },
    { u"PauseKey", "Ctrl+Alt+Shift+P", ReadingCommand::Toggle },
    { u"FasterKey", "Ctrl+Alt+Shift+Up", ReadingCommand::Faster },
    { u"SlowerKey", "Ctrl+Alt+Shift+Down", ReadingCommand::Slower },
};
// The setting of one reading key as the service applies it.
std::string ReadingKeySetting(const ReadingKey &key);

class CStopControls
{
public:
    // stop and command run on threads of the controls; they must be callable
    // from any thread. Without command, only the stop key is grabbed.
    explicit CStopControls(std::function<void()> stop, std::function<void(ReadingCommand)> command = {});
    ~CStopControls();
    CStopControls(const CStopControls &) = delete;
    CStopControls &operator=(const CStopControls &) = delete;

private:
    std::unique_ptr<platform::ui::CGlobalKey> m_key;
    std::vector<std::unique_ptr<platform::ui::CGlobalKey>> m_readingKeys;
};
