// The fixed periods of the suite are named constants in milliseconds; every
// wait goes through Scaled(), which multiplies by $NARREL_PERIOD_SCALE
// (default 1), so end-to-end tests can run the suite faster.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

double PeriodScale();
std::chrono::milliseconds Scaled(int milliseconds);

// Sleeping and the clock, passed into loops so tests can replace them.
using SleepFunction = std::function<void(int milliseconds)>;
using ClockFunction = std::function<uint32_t()>; // seconds, as the heartbeat writes them
// Sleeps for Scaled(milliseconds).
void SleepScaled(int milliseconds);
// Seconds since the epoch.
uint32_t CurrentSeconds();

} // namespace platform
