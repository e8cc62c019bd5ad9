// CWatchdog: the monitor's whole work without any window or device call of its
// own. It waits the start-up delay, starts the start-dialog program (when its INI
// file names a known layout) and the service, and then checks both heartbeats in
// every watch cycle, starting a program again once its heartbeat has stood still
// for four cycles. A service that still runs then (stopped or stuck, holding its
// single-instance lock) is ended first, so the new one can take over.
//
// Everything it needs of the device comes in through CWatchdog::Ports, so tests
// drive it with a simulated clock, sleep and program starter. One thread only:
// the object is created, run and destroyed on the same thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace monitor {
struct MessagePair;
struct WatchedProgram;
} // namespace monitor

class CWatchdog
{
public:
    // The values of the settings record that the monitor uses.
    struct Values
    {
        uint32_t valSpeak = 0;
        uint32_t valAlive = 0;
        uint32_t valWaitStart = 0;
    };

    struct Ports
    {
        // Sleeps a fixed period of the monitor (milliseconds before any scaling).
        std::function<void(int milliseconds)> sleep;
        // Forces the device to the full-on power state.
        std::function<void()> powerOn;
        // Starts a program by device path with no command line; false when it cannot be started.
        std::function<bool(std::u16string_view path)> startProgram;
        // Settings store: 0 on success, 1 on failure; a failed load leaves what it did not reach.
        std::function<int(Values &)> loadSettings;
        std::function<int(Values &)> loadAlive;
        std::function<int(uint32_t &)> loadGuiAlive;
        // StartDialog_DialogSize of the start-dialog INI file; empty when the file,
        // section or key is missing.
        std::function<std::string()> readStartDialogLayout;
        // Modal message box with the caption "Narrel"; returns when it is closed.
        std::function<void(std::u16string_view text)> showMessage;
        // Optional. True when a process of the program already runs on this device:
        // the start-up then leaves it alone instead of adding a second one.
        std::function<bool(std::u16string_view path)> programRunning;
        // Optional. Ends the service of this device whose heartbeat stood still
        // while it still holds its single-instance lock (a stopped or stuck
        // service, which would keep every new one from running); true when one
        // was ended.
        std::function<bool(std::u16string_view path)> endFrozenService;
        // Optional. The Today screen of this device: whether it runs, and its start.
        // A Today screen seen running since the monitor started that has then
        // been gone for two watch cycles is started again (the Today item brings
        // the monitor back the same way), so no program of the suite goes unwatched.
        std::function<bool()> todayRunning;
        std::function<bool()> startToday;
        // Optional. One line of the device's log (English): every start and
        // restart of a program, and every frozen service ended.
        std::function<void(std::string_view what)> log;
    };

    explicit CWatchdog(Ports ports);

    // Start-up delay, program starts and watch cycles until the keep-running
    // flag is cleared (which only RequestStop does).
    void Run();

    // The steps of Run, for callers that drive the cycles themselves.
    void StartUp();
    void WatchCycle();
    void RequestStop() { m_keepRunning = false; }

    // True when the INI value names one of the four layouts (exact, case-sensitive).
    static bool IsStartDialogLayout(std::string_view value);
    bool StartDialogEnabled() const;

    uint32_t ServiceStaleCount() const { return m_service.staleCount; }
    uint32_t StartDialogStaleCount() const { return m_startDialog.staleCount; }

private:
    struct Watched
    {
        uint32_t current = 0; // the heartbeat as last loaded
        uint32_t lastSeen = 0; // the heartbeat when it last changed
        uint32_t staleCount = 0;
    };
    bool StartProgram(const monitor::WatchedProgram &program);
    void Log(const std::string &what);
    void CheckHeartbeat(const monitor::WatchedProgram &program, Watched &watched);
    void CheckToday();
    void Message(const monitor::MessagePair &texts);

    Ports m_ports;
    Values m_values;
    Watched m_service;
    Watched m_startDialog;
    bool m_keepRunning = true;
    bool m_todaySeen = false;
    int m_todayGoneCycles = 0;
};
