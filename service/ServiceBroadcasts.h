// What the service does with the broadcasts of the suite's programs, all heard
// by its one listener: saved settings wake the pickup loop and the clipboard
// reader; a text handed over on the clipboard channel wakes the clipboard
// reader; the stop command stops the reading as the Cancel button does. Other
// messages, and a settings broadcast with a wParam of its own (the setup
// hooks' Today reload), are not for the service.
#pragma once

#include "ServiceState.h"

#include "Broadcast.h"

#include <functional>

// On the listener's thread; stop must be callable from any thread.
void DispatchBroadcast(
    const platform::BroadcastMessage &message, CServiceState &state, const std::function<void()> &stop);
