// The service's broadcasts (see ServiceBroadcasts.h).
#include "ServiceBroadcasts.h"

void DispatchBroadcast(
    const platform::BroadcastMessage &message, CServiceState &state, const std::function<void()> &stop)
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
        if (stop)
            stop();
        break;
    default:
        break;
    }
}
