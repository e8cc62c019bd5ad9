// The service's broadcasts (see ServiceBroadcasts.h).
#include "ServiceBroadcasts.h"

#include "AskDialog.h"
#include "ReadingControls.h"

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
        state.HandOver();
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
    case platform::ControlReadingMessage:
        if (const auto command = ReadingCommandFromNumber(message.wParam))
            return state.controls && state.controls->Command(*command) ? 1 : 0;
        return 0;
    default:
        break;
    }
    return std::nullopt;
}
