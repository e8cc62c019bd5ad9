// The two-language message box of the suite's programs (Qt Widgets).
#pragma once

#include "WideText.h"

#include <cstdint>

// Shows a modal message box (stop icon, one OK button, no owner window) with the
// German text when language is 0 and the English text for any other value, cut
// to 255 characters. Returns when the user has closed it; callable from any thread.
void ShowMessage(
    uint32_t language, platform::WStringView german, platform::WStringView english, platform::WStringView caption);
