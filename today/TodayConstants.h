// The fixed texts, paths, resource ids and sizes of the Today-screen item.
#pragma once

#include <QString>

namespace today {

// String 1: window class name and window title.
inline constexpr char16_t ItemClassName[] = u"Narrel Service";

inline constexpr char16_t ConfigProgram[] = u"\\Korvex-GMBH\\Quillon\\Narrel_Config.exe";
inline constexpr char16_t MonitorProgram[] = u"\\Korvex-GMBH\\Quillon\\Narrel_Monitor.exe";

inline constexpr char16_t MessageCaption[] = u"Fehler";
inline constexpr char16_t ConfigStartFailed[] = u"Narrel-Konfiguration konnte nicht gestartet werden.";
inline constexpr char16_t MonitorStartFailed[] = u"Narrel-Monitor konnte nicht gestartet werden.";

// Icon resources: the product's yellow dot, the blue book (reading on), the red book (reading off).
inline constexpr int IconProduct = 102;
inline constexpr int IconReadingOn = 109;
inline constexpr int IconReadingOff = 110;
// Each icon comes in these pixel sizes; it is drawn 16 x 16 in the window's
// coordinates, from the smallest image that covers the device pixels.
inline constexpr int IconSizes[] = { 16, 32, 48 };
inline constexpr int IconSize = 16;

inline QString IconResource(int id, int size)
{
    return QStringLiteral(":/today/icons/%1_%2.png").arg(id).arg(size);
}

// The strip.
inline constexpr int ItemWidth = 240;
inline constexpr int ItemHeight = 30;
inline constexpr int ProductIconX = 2;
inline constexpr int BookIconX = 22;
inline constexpr int IconY = 2;

} // namespace today
