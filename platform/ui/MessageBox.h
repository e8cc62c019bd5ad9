// The message box of the device: modal, stop (hand) icon, one OK button, a
// caption and no owner window.
//
// Callable from any thread. On another thread the box is shown by the GUI thread
// and the caller waits until it is closed; the GUI thread keeps serving its other
// windows meanwhile (no nested event loop runs for such a request). Without a
// display (Qt's offscreen platform) the text goes to standard error and the call
// returns at once, as if OK had been pressed.
#pragma once

#include "WideText.h"

namespace platform::ui {

// The language of the text and caption, reported to assistive technology:
// a dialog language (0 German, 1 English), or the program's language.
inline constexpr int kProgramLanguage = -1;

void MessageBoxStop(WStringView text, WStringView caption, int dialogLanguage = kProgramLanguage);
// The device's default sound.
void DefaultBeep();

} // namespace platform::ui
