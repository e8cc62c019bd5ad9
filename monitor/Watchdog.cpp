// The monitor's start-up and watch cycle.
#include "Watchdog.h"

#include "MonitorConstants.h"

#include <string>
#include <utility>

using namespace monitor;

CWatchdog::CWatchdog(Ports ports)
    : m_ports(std::move(ports))
{ }

void CWatchdog::Run()
{
    StartUp();
    while (m_keepRunning)
        WatchCycle();
}

bool CWatchdog::IsStartDialogLayout(std::string_view value)
{
    // Text-mode reading on the device drops the carriage return of a CR LF line end.
    if (!value.empty() && value.back() == '\r')
        value.remove_suffix(1);
    for (std::string_view layout : kStartDialogLayouts) {
        if (value == layout)
            return true;
    }
    return false;
}

bool CWatchdog::StartDialogEnabled() const
{
    return IsStartDialogLayout(m_ports.readStartDialogLayout());
}

void CWatchdog::StartUp()
{
    m_values = Values {};
    m_ports.loadSettings(m_values);
    if (m_values.valWaitStart == 0)
        m_values.valWaitStart = kDefaultWaitStartSeconds;
    m_ports.sleep(static_cast<int>(m_values.valWaitStart * 1000));

    // A monitor started again while the programs still run must not add second copies.
    const auto alreadyRunning = [this](const WatchedProgram &program) {
        return m_ports.programRunning && m_ports.programRunning(program.path);
    };
    for (const WatchedProgram *program : { &kStartDialog, &kService }) {
        if (program == &kStartDialog && !StartDialogEnabled())
            continue;
        if (alreadyRunning(*program)) {
            Log(std::string(program->name) + " runs already; the monitor watches it");
            continue;
        }
        Log("the monitor starts " + std::string(program->name));
        StartProgram(*program);
    }
}

void CWatchdog::WatchCycle()
{
    // A failed load leaves the previous value, which counts as unchanged.
    m_ports.loadAlive(m_values);
    m_service.current = m_values.valAlive;
    CheckHeartbeat(kService, m_service);

    if (StartDialogEnabled()) {
        m_ports.loadGuiAlive(m_startDialog.current);
        CheckHeartbeat(kStartDialog, m_startDialog);
    }
    CheckToday();

    m_ports.sleep(kWatchCycleMs);
}

void CWatchdog::CheckToday()
{
    if (!m_ports.todayRunning || !m_ports.startToday)
        return;
    if (m_ports.todayRunning()) {
        m_todaySeen = true;
        m_todayGoneCycles = 0;
        return;
    }
    // Two cycles: a stop of the whole suite ends the Today screen and the
    // monitor one right after the other.
    if (!m_todaySeen || ++m_todayGoneCycles < kTodayGoneCycles)
        return;
    m_todayGoneCycles = 0;
    Log("the Today screen has been gone for " + std::to_string(kTodayGoneCycles) + " watch cycles; starting it again");
    if (!m_ports.startToday())
        Log("the Today screen cannot be started");
}

void CWatchdog::CheckHeartbeat(const WatchedProgram &program, Watched &watched)
{
    if (watched.current != watched.lastSeen) {
        watched.lastSeen = watched.current;
        watched.staleCount = 0;
        return;
    }
    ++watched.staleCount;
    if (watched.staleCount <= kStaleCyclesTolerated)
        return;
    const std::string cycles = std::to_string(watched.staleCount) + " watch cycles";
    // A frozen service keeps its lock, and each new one would end at once.
    if (&program == &kService && m_ports.endFrozenService && m_ports.endFrozenService(program.path))
        Log("the heartbeat of " + std::string(program.name) + " stood still for " + cycles
            + " while it still ran; it was ended");
    Log("the heartbeat of " + std::string(program.name) + " stood still for " + cycles + "; starting it again");
    // The counter is not reset on success: every further stale cycle starts the program again.
    if (StartProgram(program))
        return;
    if (watched.staleCount == kShortMessageStaleCount)
        Message(program.restartFailed);
}

bool CWatchdog::StartProgram(const WatchedProgram &program)
{
    m_ports.powerOn();
    if (m_ports.startProgram(program.path))
        return true;
    Log(std::string(program.name) + " cannot be started");
    Message(program.startFailed);
    return false;
}

void CWatchdog::Log(const std::string &what)
{
    if (m_ports.log)
        m_ports.log(what);
}

void CWatchdog::Message(const MessagePair &texts)
{
    // Loaded again so that the dialog language in force now is used.
    m_ports.loadSettings(m_values);
    const uint32_t dialogLanguage = (m_values.valSpeak >> 22) & 0x3;
    m_ports.showMessage(dialogLanguage == 0 ? texts.german : texts.english);
}
