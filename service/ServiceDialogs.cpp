#include "ServiceDialogs.h"

#include "AskDialog.h"
#include "SelectionKey.h"
#include "WaitDialog.h"

#include <QKeyEvent>
#include <QWidget>

static_assert(
    CJobDialogs::AnswerRead == CAskDialog::ResultRead && CJobDialogs::AnswerDoNotRead == CAskDialog::ResultSkip);

int CServiceDialogs::AskToRead(uint32_t markedLanguage)
{
    platform::WString name;
    m_state.queue->JobFileName(name, true);
    // The selection of another program has no file of the user's: it is named as what it is.
    if (platform::EqualsFolded(name, SelectionDocumentName))
        name = settings::speak::dialogLanguage.Get(m_state.settings.Copy().ValSpeak) == 1 ? u"Selection" : u"Auswahl";
    CJobQueue *queue = m_state.queue;
    return CAskDialog::Ask(
        m_state.settings, [queue](uint32_t number) { queue->SetCurrentLanguage(number); }, name, m_keys,
        markedLanguage);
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

void CServiceDialogs::ShowWord(uint32_t offset, uint32_t length)
{
    m_waitDialog.ShowWord(offset, length);
}

bool CServiceKeyWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && event->spontaneous()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !qobject_cast<CAskDialog *>(widget->window()))
            m_keys.KeysPressed();
    }
    return false;
}
