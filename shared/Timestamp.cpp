// Time stamps for file names.
#include "Timestamp.h"

#include <cstdio>

platform::WString TimestampOf(const std::tm &time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
        time.tm_hour, time.tm_min, time.tm_sec);
    // Digits only, so the ANSI text widens character by character.
    platform::WString wide;
    for (const char *c = text; *c; ++c)
        wide.push_back(static_cast<char16_t>(*c));
    return wide;
}

void MakeTimestamp(platform::WString &destination)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    destination = TimestampOf(local);
}
