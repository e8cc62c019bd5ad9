// Fixed paths, periods and texts of Narrel_Monitor.
#pragma once

#include <cstdint>
#include <string_view>

namespace monitor {

inline constexpr std::u16string_view kServicePath = u"\\Korvex-GMBH\\Quillon\\Narrel_Service.exe";
inline constexpr std::u16string_view kStartDialogPath = u"\\Korvex-GMBH\\Quillon\\KV_SB_StartDialog_CE_NET2.exe";
inline constexpr std::u16string_view kMonitorLockName = u"Narrel_Monitor";
// The single-instance lock the service holds while it runs.
inline constexpr std::u16string_view kServiceLockName = u"Narrel_Service";
// How long a frozen service is given to end when asked, before it is killed.
inline constexpr int kEndGraceMs = 3000;
// The Today screen; started again when it has been gone for this many watch cycles.
inline constexpr std::u16string_view kTodayPath = u"\\WINDOWS\\narrel-today";
inline constexpr int kTodayGoneCycles = 2;
inline constexpr std::string_view kStartDialogIni = "\\Korvex-GMBH\\Quillon\\KV_SB_StartDialog_PPC_config.ini";
inline constexpr std::string_view kIniSection = "StartDialogProps";
inline constexpr std::string_view kIniKey = "StartDialog_DialogSize";
inline constexpr int kIniValueBytes = 256;

// Layouts of the start-dialog program that make the monitor start and watch it.
inline constexpr std::string_view kStartDialogLayouts[] = {
    "240_320",
    "240_320_Exit_Button",
    "240_320_Full",
    "240_320_Full_Exit_Button",
};

inline constexpr std::u16string_view kCaption = u"Narrel";

inline constexpr uint32_t kDefaultWaitStartSeconds = 40;
inline constexpr int kWatchCycleMs = 16993;
// A restart is attempted when the stale counter exceeds this.
inline constexpr uint32_t kStaleCyclesTolerated = 3;
// A failed restart at this stale count adds the short message.
inline constexpr uint32_t kShortMessageStaleCount = 20;

struct MessagePair
{
    std::u16string_view german;
    std::u16string_view english;
};

inline constexpr MessagePair kServiceStartFailed = {
    u"Programm Narrel konnte nicht gestartet werden.\nWiederholen Sie bitte die Installation, um den Fehler zu beheben",
    u"Application Narrel could not be started.Please, you repeat the installation.",
};
inline constexpr MessagePair kStartDialogStartFailed = {
    u"Programm ZIRov konnte nicht gestartet werden.\nWiederholen Sie bitte die Installation, um den Fehler zu beheben",
    u"Application DIrAri could not be started.Please, you repeat the installation.",
};
inline constexpr MessagePair kServiceRestartFailed = {
    u"Narrel konnte nicht gestartet werden.",
    u"Application Narrel could not be started.",
};
inline constexpr MessagePair kStartDialogRestartFailed = {
    u"ZI_ROV konnte nicht gestartet werden.",
    u"Application ZI_ROV could not be started.",
};

// A watched program: its path, its two failure messages and its name in the device's log.
struct WatchedProgram
{
    std::u16string_view path;
    MessagePair startFailed;
    MessagePair restartFailed;
    std::string_view name;
};

inline constexpr WatchedProgram kService = { kServicePath, kServiceStartFailed, kServiceRestartFailed, "the service" };
inline constexpr WatchedProgram kStartDialog
    = { kStartDialogPath, kStartDialogStartFailed, kStartDialogRestartFailed, "the start-dialog program" };

} // namespace monitor
