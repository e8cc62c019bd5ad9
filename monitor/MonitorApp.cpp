// Narrel_Monitor: the watch logic on the device's settings store, INI reader,
// processes, power and message box.
#include "MonitorApp.h"

#include "AliveFeed.h"
#include "Broadcast.h"
#include "IniReader.h"
#include "InstanceLock.h"
#include "Log.h"
#include "MonitorConstants.h"
#include "Periods.h"
#include "Power.h"
#include "Process.h"
#include "Watchdog.h"
#include "ui/MessageBox.h"

#include <QLoggingCategory>

#include <memory>
#include <string>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcMonitor, "narrel.monitor", QtInfoMsg)

namespace {

CWatchdog::Values ValuesOf(const SettingsRecord &record)
{
    CWatchdog::Values values;
    values.valSpeak = record.ValSpeak;
    values.valAlive = record.ValAlive;
    values.valWaitStart = record.ValWaitStart;
    return values;
}

// Without a backslash the whole string is the name; a path ending in one gives an empty name.
std::u16string_view FileNameOf(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Only the file name is compared, so a program of the same name started from another folder counts
// as running too.
bool ProgramRunning(std::u16string_view path)
{
    const std::u16string_view name = FileNameOf(path);
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
        if (platform::SameExecutable(entry.exeName, name))
            return true;
    }
    return false;
}

// Ends the processes of the service of this device root while one of them
// holds the service's single-instance lock; programs of other device roots
// are never in the snapshot.
bool EndFrozenService(std::u16string_view path)
{
    {
        platform::CInstanceLock probe(monitor::kServiceLockName);
        if (probe.Held())
            return false; // no service holds it: nothing is frozen, only gone
    }
    const std::u16string_view name = FileNameOf(path);
    bool ended = false;
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
        if (!platform::SameExecutable(entry.exeName, name))
            continue;
        qCWarning(lcMonitor) << "the service" << entry.pid << "gives no heartbeat; it is ended and started again";
        platform::LogEvent(
            "the service (process " + std::to_string(entry.pid) + ") gives no heartbeat but holds its lock; ending it");
        ended = platform::EndProcess(entry.pid, platform::Scaled(monitor::kEndGraceMs)) || ended;
    }
    return ended;
}

std::string ReadStartDialogLayout()
{
    IniReader reader(IniReader::Flavor::Monitor);
    char value[monitor::kIniValueBytes] = {};
    // The constants are string views, which promise no terminator; these copies supply one for
    // c_str().
    const std::string path(monitor::kStartDialogIni);
    const std::string section(monitor::kIniSection);
    const std::string key(monitor::kIniKey);
    // A missing file leaves the reader empty, and the lookup then gives the default.
    reader.Load(path.c_str());
    reader.GetString(section.c_str(), key.c_str(), value, sizeof value, "");
    reader.Release();
    return value;
}

} // namespace

bool CMonitorApp::InitInstance()
{
    // One monitor per device watches; another one started meanwhile (the Today
    // item restarts a monitor it finds gone) stands by until that one ends.
    std::unique_ptr<platform::CInstanceLock> lock;
    for (;;) {
        lock = std::make_unique<platform::CInstanceLock>(monitor::kMonitorLockName);
        if (lock->Held())
            break;
        lock.reset();
        platform::SleepScaled(monitor::kWatchCycleMs);
    }

    platform::LogEvent("the monitor starts (process " + std::to_string(::getpid()) + ")");

    m_record = SettingsRecord {};
    // The service's heartbeat also comes as a datagram, which a full disk cannot stop.
    CAliveFeed alive([this](CWatchdog::Values &values) {
        const int result = LoadAlive(m_record);
        values = ValuesOf(m_record);
        return result;
    });
    platform::CBroadcastListener heartbeats([&alive](const platform::BroadcastMessage &message) {
        if (message.message == platform::HeartbeatMessage)
            alive.Heard();
    });
    if (!heartbeats.IsListening())
        platform::LogEvent(
            "the monitor cannot listen for the service's heartbeat datagrams; it watches the registry only");
    CWatchdog::Ports ports;
    ports.sleep = [](int milliseconds) { platform::SleepScaled(milliseconds); };
    ports.powerOn = [] { platform::KeepDeviceAwake(); };
    ports.startProgram = [](std::u16string_view path) { return platform::CreateProcess(path); };
    ports.loadSettings = [this](CWatchdog::Values &values) {
        const int result = LoadSettings(m_record);
        values = ValuesOf(m_record);
        return result;
    };
    ports.loadAlive = [&alive](CWatchdog::Values &values) { return alive.Load(values); };
    ports.loadGuiAlive = [](uint32_t &value) { return LoadGuiAlive(value); };
    ports.readStartDialogLayout = ReadStartDialogLayout;
    ports.showMessage = [](std::u16string_view text) { platform::ui::MessageBoxStop(text, monitor::kCaption); };
    ports.programRunning = ProgramRunning;
    ports.endFrozenService = EndFrozenService;
    ports.todayRunning = [] { return ProgramRunning(monitor::kTodayPath); };
    ports.startToday = [] {
        qCWarning(lcMonitor) << "the Today screen is gone; starting it again";
        return platform::CreateProcess(monitor::kTodayPath);
    };
    ports.log = [](std::string_view what) { platform::LogEvent(what); };

    CWatchdog watchdog(std::move(ports));
    watchdog.Run();
    return false;
}
