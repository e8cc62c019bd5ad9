#include "ServiceThreads.h"

#include "ServicePeriods.h"

uint32_t CHeartbeatThread::Run(ThreadStartRecord *)
{
    for (;;) {
        Beat();
        m_state.sleep(periods::Heartbeat);
    }
}

void CHeartbeatThread::Beat()
{
    uint32_t now = m_clock();
    m_state.settings.With([now](SettingsRecord &r) {
        r.ValAlive = now;
        return SaveAlive(r);
    });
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

void CJobPickup::WaitWhileBusy()
{
    while (m_state.jobRunning || m_state.readingActive)
        m_state.sleep(periods::JobRunningPoll);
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
        if (record.ValDoSpeak == 0 && s.queue->PollForJobs())
            return true;
    } else {
        s.sleep(periods::ReadingOffPause);
    }
    record = s.settings.With([](SettingsRecord &r) {
        LoadReadState(r);
        return r;
    });
    s.sleep(record.ValRdState != 0 ? periods::InputPageShown : periods::InputPageHidden);
    return false;
}

void CJobPickup::StartJob()
{
    CServiceState &s = m_state;
    s.sleep(periods::BeforeJobStart);
    s.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 1;
        return SaveBusyFlag(r);
    });
    s.jobRunning = true;
    s.readingActive = true;
    m_startJob();
}

void CJobPickup::Loop()
{
    for (;;) {
        WaitWhileBusy();
        while (!SearchPass()) { }
        StartJob();
    }
}

uint32_t CPickupThread::Run(ThreadStartRecord *)
{
    m_state.sleep(periods::StartupNotice);
    m_setIdleLook();
    m_pickup.Loop();
    return 0;
}
