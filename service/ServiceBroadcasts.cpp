// The service's broadcasts (see ServiceBroadcasts.h).
#include "ServiceBroadcasts.h"

std::optional<int64_t> DispatchBroadcast(
    const platform::BroadcastMessage &message, CServiceState &state, const std::function<bool()> &stop)
{
    switch (message.message) {
    case platform::BroadcastSettingChange:
        if (message.wParam == 0) {
            state.settingsChanged.Set();
            state.clipboardChanged.Set();
        }
        break;
    case platform::BroadcastClipboardUpdate:
        state.clipboardChanged.Set();
        break;
    case platform::StopReadingMessage:
        return stop && stop() ? 1 : 0;
    default:
        break;
    }
    return std::nullopt;
}
