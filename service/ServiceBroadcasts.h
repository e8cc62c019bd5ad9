// What the service does with the broadcasts of the suite's programs, all heard
// by its one listener: saved settings wake the pickup loop and the clipboard
// reader; a text handed over on the clipboard channel wakes the clipboard
// reader; a document handed over to be taken up at once (the selection read
// aloud, a scan's first page) wakes the pickup loop; the stop command stops
// the reading as the Cancel button does; the control command steers it
// (answered 1 when a reading took it, else 0). Other
// messages, and a settings broadcast with a wParam of its own (the setup
// hooks' Today reload), are not for the service. Key presses in another
// program of the suite are recorded in keys, where given.
#pragma once

#include "ServiceState.h"

class CKeyActivity;

#include "Broadcast.h"

#include <cstdint>
#include <functional>
#include <optional>

// On the listener's thread; stop must be callable from any thread and tells
// whether it stopped a reading. The answer to the stop command is 1 when a
// reading was stopped and 0 when nothing was read; other messages get none.
std::optional<int64_t> DispatchBroadcast(const platform::BroadcastMessage &message, CServiceState &state,
    const std::function<bool()> &stop, CKeyActivity *keys = nullptr);
