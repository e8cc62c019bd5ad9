// Narrel_Today: the Today-screen item. It shows whether reading aloud is on
// (a yellow product dot and a blue or red book), starts the configuration
// program when tapped and keeps the monitor running: it starts the monitor when
// the screen initialises the item and again whenever a refresh query finds the
// monitor's process gone.
//
// The library's only export is the entry below (C linkage, looked up by name).
// Loading the library is its attach (icons, first read of the speech word),
// unloading its detach. Everything runs on the screen's GUI thread; a failed
// program start shows its German message box on that thread, and the screen
// sends no further message to the item until the box is closed.
#pragma once

#include "TodayContract.h"

extern "C" {

// item: the screen's entry (not used); parent: the screen's window. Returns the
// item window, which the screen owns from then on. Starts the monitor.
__attribute__((visibility("default"))) QWidget *InitializeCustomItem(today::TODAYLISTITEM *item, QWidget *parent);

} // extern "C"
