// CJobWorkerThread: processes one job per start (SpeakJob): asks the user,
// shows the Cancel button, speaks the document or writes its WAV file, and
// finishes the job. Started by the job pickup loop with jobRunning and
// readingActive set; clears jobRunning as its very last action.
#pragma once

#include "ServiceState.h"
#include "Thread.h"

class CJobWorkerThread : public CThread
{
public:
    explicit CJobWorkerThread(CServiceState &state)
        : m_state(state)
    { }
    // The name of its thread, as process listings show it.
    static constexpr const char *kThreadName = "job worker";
    uint32_t Run(ThreadStartRecord *record) override;
    // One job, on the calling thread.
    void SpeakJob();

private:
    CServiceState &m_state;
};
