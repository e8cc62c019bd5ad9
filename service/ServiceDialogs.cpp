#include "ServiceDialogs.h"

#include "AskDialog.h"
#include "WaitDialog.h"

static_assert(
    CJobDialogs::AnswerRead == CAskDialog::ResultRead && CJobDialogs::AnswerDoNotRead == CAskDialog::ResultSkip);

int CServiceDialogs::AskToRead()
{
    platform::WString name;
    m_state.queue->JobFileName(name, true);
    CJobQueue *queue = m_state.queue;
    return CAskDialog::Ask(
        m_state.settings, [queue](uint32_t number) { queue->SetCurrentLanguage(number); }, name);
}

void CServiceDialogs::ShowOnTop()
{
    m_waitDialog.ShowOnTop();
}

void CServiceDialogs::CancelReading()
{
    m_waitDialog.CancelReading();
}

void CServiceDialogs::ShowProgress(const ReadingProgressView &view)
{
    m_waitDialog.ShowProgress(view);
}
