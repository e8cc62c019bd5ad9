#include "ServiceThreads.h"

#include "SelectionKey.h"
#include "ServicePeriods.h"

#include "Broadcast.h"
#include "Log.h"

#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcThreads, "narrel.service.threads", QtInfoMsg)

uint32_t CHeartbeatThread::Run(ThreadStartRecord *)
{
    for (;;) {
        BeatIfMoving();
        m_state.sleep(periods::Heartbeat);
    }
}

bool CHeartbeatThread::BeatIfMoving()
{
    // A service whose loops have stopped must look dead to the monitor, which
    // then replaces it; a living heartbeat alone would hide it for ever.
    if (!m_state.AllMoving()) {
        if (!m_stoppedLogged)
            qCWarning(lcThreads) << "the service's work has stopped; no heartbeat until it goes on";
        m_stoppedLogged = true;
        return false;
    }
    m_stoppedLogged = false;
    Beat();
    return true;
}

void CHeartbeatThread::Beat()
{
    uint32_t now = m_clock();
    // Saved outside the shared record's lock: the write may wait for the disk.
    SettingsRecord record = m_state.settings.With([now](SettingsRecord &r) {
        r.ValAlive = now;
        return r;
    });
    const bool saved = m_saveAlive(record) == 0;
    // The datagram reaches the monitor also when the registry cannot be
    // written (a full disk): a living service is never replaced for that.
    m_sendBeat(now);
    constexpr char key[] = "heartbeat-registry";
    if (saved) {
        platform::ForgetLogEvent(key);
    } else {
        platform::LogEventOnce(key,
            "the service's heartbeat cannot be saved in the registry (is the disk full?); the monitor hears it "
            "by datagram and keeps the service running");
    }
}

void CHeartbeatThread::BroadcastBeat(uint32_t seconds)
{
    platform::Broadcast({ platform::HeartbeatMessage, seconds, static_cast<int64_t>(::getpid()) });
}

uint32_t CKeepAwakeThread::Run(ThreadStartRecord *)
{
    if (!m_state.jobRunning)
        return 0;
    do {
        m_keepAwake();
        m_state.sleep(periods::KeepAwake);
    } while (m_state.jobRunning);
    return 0;
}

void CJobPickup::Sleep(int milliseconds)
{
    CProgressWait wait(m_state.pickupProgress);
    m_state.sleep(milliseconds);
}

void CJobPickup::Pause(int milliseconds)
{
    CProgressWait wait(m_state.pickupProgress);
    m_state.Pause(milliseconds, m_state.settingsChanged);
}

void CJobPickup::WaitWhileBusy()
{
    while (m_state.jobRunning || m_state.readingActive) {
        CProgressWait wait(m_state.pickupProgress);
        m_state.Pause(periods::JobRunningPoll, m_state.handedOver);
    }
}

bool CJobPickup::SearchPass()
{
    CServiceState &s = m_state;
    SettingsRecord record = s.settings.With([](SettingsRecord &r) {
        LoadSettings(r);
        return r;
    });
    if (!m_readingDisabled && settings::speak::readingOn.Get(record.ValSpeak) == 1) {
        record = s.settings.With([](SettingsRecord &r) {
            LoadBusyFlag(r);
            return r;
        });
        // This search takes up what was handed over before it: the wake is
        // spent, so the end of the job it starts keeps its period.
        if (record.ValDoSpeak == 0) {
            m_handedOver = s.handOverWaiting.exchange(false);
            s.handedOver.WaitScaled(0);
        }
        if (record.ValDoSpeak == 0 && s.queue->PollForJobs())
            return true;
    } else {
        Pause(periods::ReadingOffPause);
    }
    record = s.settings.With([](SettingsRecord &r) {
        LoadReadState(r);
        return r;
    });
    Pause(record.ValRdState != 0 ? periods::InputPageShown : periods::InputPageHidden);
    return false;
}

bool CJobPickup::StartJob()
{
    CServiceState &s = m_state;
    // A document handed over (the selection, a scan's first page) is taken up
    // at once; one dropped by hand keeps the pause before its job.
    if (!SelectionQueued(s) && !m_handedOver)
        Sleep(periods::BeforeJobStart);
    m_handedOver = false;
    s.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 1;
        return SaveBusyFlag(r);
    });
    s.jobRunning = true;
    s.readingActive = true;
    s.workerProgress.SetActive(true);
    if (m_startJob())
        return true;
    // Without a worker the flags would stay set and no job would ever be taken again.
    qCWarning(lcThreads) << "the job worker's thread cannot be started; tried again at the next pass";
    s.workerProgress.SetActive(false);
    s.readingActive = false;
    s.jobRunning = false;
    s.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 0;
        return SaveBusyFlag(r);
    });
    return false;
}

void CJobPickup::Loop()
{
    for (;;) {
        m_state.pickupProgress.Step();
        WaitWhileBusy();
        while (!SearchPass())
            m_state.pickupProgress.Step();
        StartJob();
    }
}

uint32_t CPickupThread::Run(ThreadStartRecord *)
{
    m_state.pickupProgress.SetActive(true);
    m_state.startupProgress.SetActive(false);
    {
        CProgressWait wait(m_state.pickupProgress);
        m_state.sleep(periods::StartupNotice);
    }
    m_setIdleLook();
    m_pickup.Loop();
    return 0;
}
