// CWaitDialog: the service's only permanent window (dialog template 130).
//
// First it shows the start-up notice; after SetIdleLook it is hidden between
// jobs and shown on top of all other windows while a document is read aloud,
// as one large Cancel button that stops the reading.
//
// The dialog lives on the GUI thread for the whole process: Open() shows it
// and the GUI thread's event loop serves it from then on (there is no loop of
// its own to end; Enter, Escape and the frame's close button do nothing).
// SetIdleLook, ShowOnTop, HideDialog and CancelReading may be called from any
// thread; from another thread they wait until the GUI thread has done the
// window work, on the GUI thread they run at once.
//
// The Cancel window never takes the keyboard focus by itself: it is shown
// without being activated, so typing in another window goes on there and
// cannot press it. It can be brought forward (window switching, a click on its
// frame); then its button has the focus and Space presses it, while Enter and
// Escape still do nothing. Assistive technology finds the window by its name
// and cancels through the button's press action. Its texts follow the dialog
// language each time it is shown for a job. Below the button it is the
// reading window (ProgressArea.h): the progress, the buttons and keys that
// steer the reading, and the sentence being heard. The Cancel button stays
// the first control in the Tab order.
#pragma once

#include "Dialog.h"
#include "ProgressArea.h"
#include "ReadingCommand.h"
#include "SettingsStore.h"

#include <atomic>
#include <functional>

class CColorButton;
class QLabel;

class CWaitDialog : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 130;
    static constexpr int IdCancel = 1000, IdNotice = 1004;

    // abortChannel: stops the synthesis of the current channel; the service
    // passes TTS_Abort with its shared handles (called also when nothing is
    // being spoken). readingActive: the service's flag, cleared by CancelReading.
    // settings: the service's record, copied and reloaded at Open.
    CWaitDialog(const SettingsRecord &settings, std::function<void()> abortChannel, std::atomic<bool> &readingActive,
        QWidget *parent = nullptr);

    // GUI thread: builds the window and shows the start-up notice.
    void Open();

    void SetIdleLook();
    void ShowOnTop();
    void HideDialog();
    void CancelReading();
    // Any thread: CancelReading when the Cancel window is shown, as a press of
    // its button would; nothing otherwise. True when it cancelled.
    bool CancelIfShown();
    // The reading's progress below the button; any thread, returns at once.
    void ShowProgress(const ReadingProgressView &view);
    // The word being heard (offset and length in the prepared text); any thread, returns at once.
    void ShowWord(uint32_t offset, uint32_t length);
    // Whether the reading is paused; any thread, returns at once.
    void ShowPaused(bool paused);
    // Where the reading window's buttons and keys send their commands; before Open.
    void SetCommandSink(std::function<void(ReadingCommand)> sink) { m_commandSink = std::move(sink); }
    // GUI thread: the reading window's part below the button (tests look at it).
    CProgressArea &ReadingArea() { return m_progress; }

protected:
    bool OnInitDialog() override;
    int FilterCommand(int id) override;
    bool event(QEvent *event) override;

private:
    // GUI thread: the texts and accessible names in the record's dialog language.
    void ApplyLanguage();

    CColorButton *m_cancel = nullptr;
    QLabel *m_notice = nullptr;
    CProgressArea m_progress;

    SettingsRecord m_settings;
    std::function<void()> m_abortChannel;
    std::function<void(ReadingCommand)> m_commandSink;
    std::atomic<bool> &m_readingActive;
};
