// Keeping the device awake (the system's forced power-on request).
#pragma once

namespace platform {

// Resets the idle timers so the device stays on; does nothing where no
// mechanism is available.
void KeepDeviceAwake();

} // namespace platform
