// Shared parts of the Today tests: a device with stand-in programs in the
// suite's home folder, the start log they write, and the speech word.
#pragma once

#include "TempDevice.h"

#include <QImage>

#include <string>
#include <vector>

namespace todaytest {

inline constexpr char kHome[] = "Korvex-GMBH/Quillon/";

// Puts the stand-in program at the home folder's name (e.g. "Narrel_Monitor").
void InstallStandIn(const CTempDevice &device, const std::string &name);
// Process ids of the starts of a program, in order. A started stand-in notes
// its start a moment later: this waits (up to 10 s) until at least `expected`
// starts are noted and a little longer, so a start too many shows as well.
std::vector<int> Starts(const CTempDevice &device, const std::string &name, size_t expected = 0);
// Writes ValSpeak (the installer's default with readingOn set as given) and ValUsedLang.
void SaveReadingOn(bool on);
// Ends every program of the device root.
void StopDevicePrograms();

enum class Book { Blue, Red, Other };
// The book's colour at the centre of its 16 x 16 icon at (22, 2) (in logical
// pixels), or of the icon at the dialog scale (32 x 32 at (44, 4) at scale 2).
Book BookAt(const QImage &image, double scale = 1.0);
bool IsYellow(QRgb pixel);
// Pixel at logical coordinates of an image with a device pixel ratio.
QRgb PixelAt(const QImage &image, int x, int y);

} // namespace todaytest
