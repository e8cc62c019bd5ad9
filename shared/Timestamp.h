// MakeTimestamp: the current local time as 14 digits, year, month, day, hour
// (0-23), minute and second, without separators ("20070315090502"). Used for
// the names of stored texts and of job files.
#pragma once

#include "WideText.h"

#include <ctime>

void MakeTimestamp(platform::WString &destination);
// The same text for a given broken-down local time.
platform::WString TimestampOf(const std::tm &time);
