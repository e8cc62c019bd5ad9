// The wait dialog's progress area (see ProgressArea.h).
#include "ProgressArea.h"

#include "Dialog.h"

#include <QLabel>
#include <QProgressBar>

void CProgressArea::Bind(platform::ui::CDialog &dialog)
{
    m_name = dialog.Item<QLabel>(IdName);
    m_bar = dialog.Item<QProgressBar>(IdBar);
    m_timeLeft = dialog.Item<QLabel>(IdTimeLeft);
    for (QWidget *w :
        { static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_bar), static_cast<QWidget *>(m_timeLeft) })
        if (w)
            w->setFocusPolicy(Qt::NoFocus);
    SetLanguage(m_english);
}

void CProgressArea::SetLanguage(bool english)
{
    m_english = english;
    if (m_bar)
        m_bar->setAccessibleName(english ? QStringLiteral("Reading progress") : QStringLiteral("Vorlesefortschritt"));
}

void CProgressArea::Show(const ReadingProgressView &view)
{
    if (m_name) {
        m_name->setText(QString::fromStdU16String(view.name));
        m_name->show();
    }
    if (m_bar) {
        m_bar->setRange(0, std::max(view.sentences, 1));
        m_bar->setValue(std::clamp(view.finished, 0, std::max(view.sentences, 1)));
        m_bar->setAccessibleDescription(m_english
                ? QStringLiteral("Sentence %1 of %2").arg(view.sentence).arg(view.sentences)
                : QStringLiteral("Satz %1 von %2").arg(view.sentence).arg(view.sentences));
        m_bar->show();
    }
    if (m_timeLeft) {
        m_timeLeft->setText(QString::fromStdString(TimeLeftText(view.secondsLeft, m_english)));
        m_timeLeft->show();
    }
}

void CProgressArea::Clear()
{
    for (QLabel *label : { m_name, m_timeLeft })
        if (label) {
            label->clear();
            label->hide();
        }
    if (m_bar) {
        m_bar->setValue(0);
        m_bar->hide();
    }
}
