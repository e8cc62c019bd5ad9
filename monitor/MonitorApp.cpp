// Narrel_Monitor: the watch logic on the device's settings store, INI reader,
// processes, power and message box.
#include "MonitorApp.h"

#include "IniReader.h"
#include "MonitorConstants.h"
#include "Periods.h"
#include "Power.h"
#include "Process.h"
#include "Watchdog.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

#include <string>

namespace {

CWatchdog::Values ValuesOf(const SettingsRecord &record)
{
    CWatchdog::Values values;
    values.valSpeak = record.ValSpeak;
    values.valAlive = record.ValAlive;
    values.valWaitStart = record.ValWaitStart;
    return values;
}

std::u16string_view FileNameOf(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool ProgramRunning(std::u16string_view path)
{
    const std::u16string_view name = FileNameOf(path);
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
        if (platform::SameExecutable(entry.exeName, name))
            return true;
    }
    return false;
}

// Of several monitors of one device the one with the lowest process id keeps watching.
bool OtherMonitorKeeps()
{
    const int self = static_cast<int>(QCoreApplication::applicationPid());
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
        if (entry.pid != self && entry.pid < self && platform::SameExecutable(entry.exeName, monitor::kMonitorName))
            return true;
    }
    return false;
}

std::string ReadStartDialogLayout()
{
    IniReader reader(IniReader::Flavor::Monitor);
    char value[monitor::kIniValueBytes] = {};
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
    m_record = SettingsRecord{};
    CWatchdog::Ports ports;
    ports.sleep = [](int milliseconds) { platform::SleepScaled(milliseconds); };
    ports.powerOn = [] { platform::KeepDeviceAwake(); };
    ports.startProgram = [](std::u16string_view path) { return platform::CreateProcess(path); };
    ports.loadSettings = [this](CWatchdog::Values &values) {
        const int result = LoadSettings(m_record);
        values = ValuesOf(m_record);
        return result;
    };
    ports.loadAlive = [this](CWatchdog::Values &values) {
        const int result = LoadAlive(m_record);
        values = ValuesOf(m_record);
        return result;
    };
    ports.loadGuiAlive = [](uint32_t &value) { return LoadGuiAlive(value); };
    ports.readStartDialogLayout = ReadStartDialogLayout;
    ports.showMessage = [](std::u16string_view text) { platform::ui::MessageBoxStop(text, monitor::kCaption); };
    ports.programRunning = ProgramRunning;
    ports.otherMonitorKeeps = OtherMonitorKeeps;

    CWatchdog watchdog(std::move(ports));
    watchdog.Run();
    return false;
}
