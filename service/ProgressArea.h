// The progress of a reading below the Cancel button of the wait dialog: the
// document's name, a bar of the sentences finished (with its value and the
// sentence being spoken for screen readers) and the time left, in the dialog
// language. None of it takes the focus.
#pragma once

#include "ReadingProgress.h"

namespace platform::ui {
class CDialog;
}
class QLabel;
class QProgressBar;

class CProgressArea
{
public:
    static constexpr int IdName = 1005, IdBar = 1006, IdTimeLeft = 1007;

    // GUI thread, from the dialog's initialisation.
    void Bind(platform::ui::CDialog &dialog);
    // GUI thread: the dialog language of the texts from now on.
    void SetLanguage(bool english);
    // GUI thread.
    void Show(const ReadingProgressView &view);
    void Clear();

private:
    QLabel *m_name = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_timeLeft = nullptr;
    bool m_english = false;
};
