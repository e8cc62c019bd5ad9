// The toolkit's own texts (the tab row's scroll arrows, the standard buttons
// of message boxes, the edit's context menu) in the dialog language: German
// from the system's translations of the toolkit, English as built in.
#pragma once

#include <cstdint>

namespace platform::ui {

// dialogLanguage 0: German, 1: English. GUI thread; may be called again when
// the language changes. False when the German translations are not installed
// (the toolkit's texts then stay English).
bool UseToolkitLanguage(uint32_t dialogLanguage);

} // namespace platform::ui
