// CMonitorApp: Narrel_Monitor's application object. InitInstance binds the
// watch logic (CWatchdog) to the device and runs it; the watch loop does not
// end, so it returns only when the process is terminated.
//
// InitInstance runs on a thread of its own while the main thread serves the
// message boxes (platform/ui/MessageBox.h waits for them to be closed).
#pragma once

#include "SettingsStore.h"

class CMonitorApp
{
public:
    bool InitInstance();

private:
    SettingsRecord m_record {};
};
