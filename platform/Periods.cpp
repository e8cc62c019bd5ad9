// Period scaling and the real sleep and clock.
#include "Periods.h"

#include "Log.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace platform {

double PeriodScale()
{
    const char *value = std::getenv("NARREL_PERIOD_SCALE");
    if (!value || !*value)
        return 1.0;
    char *end = nullptr;
    double scale = std::strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(scale) || scale <= 0.0 || scale > 1000.0) {
        qCDebug(lcPlatform) << "ignoring invalid NARREL_PERIOD_SCALE" << value;
        return 1.0;
    }
    return scale;
}

std::chrono::milliseconds Scaled(int milliseconds)
{
    if (milliseconds <= 0)
        return std::chrono::milliseconds(0);
    double scaled = std::round(milliseconds * PeriodScale());
    // A positive period never shrinks to nothing, so a scaled loop still yields.
    if (scaled < 1.0)
        scaled = 1.0;
    return std::chrono::milliseconds(static_cast<int64_t>(scaled));
}

void SleepScaled(int milliseconds)
{
    std::this_thread::sleep_for(Scaled(milliseconds));
}

uint32_t CurrentSeconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

} // namespace platform
