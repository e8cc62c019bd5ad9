// The programs running from the current device root (NARREL_DEVICE_ROOT), as
// the platform's process snapshot sees them, for tests that start the suite's
// programs and must find or end them.
#pragma once

#include <vector>

namespace e2e {

// Process ids of the living programs of this device with that executable name
// ("Narrel_Service.exe"; with or without ".exe").
std::vector<int> RunningOnDevice(const char16_t *exeName);

// Ends every program of this device, again while programs that start others
// (the monitor, the Today screen) bring new ones, until none is left alive or
// ten rounds have passed. For a fixture's end, before the device root goes.
void EndDeviceProcesses();

} // namespace e2e
