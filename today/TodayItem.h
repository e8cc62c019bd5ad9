// Narrel_Today: the Today-screen item. It shows whether reading aloud is on
// (a yellow product dot and a blue or red book), starts the configuration
// program when tapped and keeps the monitor running: it starts the monitor when
// the screen initialises the item and again whenever a refresh query finds the
// monitor's process gone.
//
// The library's only export is the entry below (C linkage, looked up by name).
// Loading the library is its attach (the icons only: it reads no settings, so
// a busy registry never holds up the screen's start), unloading its detach;
// the speech word is first read when the item is initialised. The strip's
// sizes and icons follow the dialog scale taken then (16-pixel icons in a
// 240 x 30 strip at scale 1, 32-pixel icons at scale 2). Reading on or off is
// also the strip's accessible name and tooltip ("Vorlesen: an" / "Reading:
// off", in the dialog language). Everything runs on the screen's GUI thread; a failed
// program start shows its German message box on that thread, and the screen
// sends no further message to the item until the box is closed.
#pragma once

#include "TodayContract.h"

extern "C" {

// item: the screen's entry (not used); parent: the screen's window. Returns the
// item window, which the screen owns from then on. Starts the monitor.
__attribute__((visibility("default"))) QWidget *InitializeCustomItem(today::TODAYLISTITEM *item, QWidget *parent);

} // extern "C"
