// The service's broadcasts (see ServiceBroadcasts.h).
#include "ServiceBroadcasts.h"

#include "AskDialog.h"

std::optional<int64_t> DispatchBroadcast(const platform::BroadcastMessage &message, CServiceState &state,
    const std::function<bool()> &stop, CKeyActivity *keys)
{
    switch (message.message) {
    case platform::BroadcastSettingChange:
        if (message.wParam == 0) {
            state.settingsChanged.Set();
            state.clipboardChanged.Set();
        }
        break;
    case platform::DocumentHandedOverMessage:
        state.settingsChanged.Set();
        break;
    case platform::BroadcastClipboardUpdate:
        state.clipboardChanged.Set();
        break;
    case platform::KeysPressedMessage:
        if (keys)
            keys->KeysPressed();
        break;
    case platform::StopReadingMessage:
        return stop && stop() ? 1 : 0;
    default:
        break;
    }
    return std::nullopt;
}
