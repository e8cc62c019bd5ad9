// The job worker's windows: the ask dialog and the wait dialog, shown by the
// GUI thread for the worker (CJobDialogs of ServiceState.h).
#pragma once

#include "ServiceState.h"

#include <QObject>

class CKeyActivity;
class CWaitDialog;

class CServiceDialogs : public CJobDialogs
{
public:
    // keys: the suite's recent key presses, which the ask dialog heeds (may be null).
    CServiceDialogs(CServiceState &state, CWaitDialog &waitDialog, const CKeyActivity *keys = nullptr)
        : m_state(state)
        , m_waitDialog(waitDialog)
        , m_keys(keys)
    { }
    int AskToRead(uint32_t markedLanguage) override;
    void ShowOnTop() override;
    void CancelReading() override;
    void ShowProgress(const ReadingProgressView &view) override;
    void ShowWord(uint32_t offset, uint32_t length) override;

private:
    CServiceState &m_state;
    CWaitDialog &m_waitDialog;
    const CKeyActivity *m_keys;
};

// Records the key presses in the service's own windows other than the ask
// dialog (the Cancel window, message boxes) in keys, as those of the
// configuration program are. Install it on the application object; GUI thread.
class CServiceKeyWatch : public QObject
{
public:
    explicit CServiceKeyWatch(CKeyActivity &keys)
        : m_keys(keys)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CKeyActivity &m_keys;
};
