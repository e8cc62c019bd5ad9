// The job worker's windows: the ask dialog and the wait dialog, shown by the
// GUI thread for the worker (CJobDialogs of ServiceState.h).
#pragma once

#include "ServiceState.h"

class CWaitDialog;

class CServiceDialogs : public CJobDialogs
{
public:
    CServiceDialogs(CServiceState &state, CWaitDialog &waitDialog)
        : m_state(state)
        , m_waitDialog(waitDialog)
    { }
    int AskToRead() override;
    void ShowOnTop() override;
    void CancelReading() override;
    void ShowProgress(const ReadingProgressView &view) override;

private:
    CServiceState &m_state;
    CWaitDialog &m_waitDialog;
};
