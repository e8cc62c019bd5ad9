// CAskDialog: asks the user whether, and in which language, a document is read
// aloud (dialog template 131 of the service).
//
// Result 1: read (the yes button, Enter, or a language button, which first
// sets the job's language); result 2: do not read (the no button, Escape).
//
// The job worker calls Ask(), which shows the dialog on the GUI thread and
// waits for the answer. Without a display Ask() answers 1 at once (the job's
// language stays) and says so on standard error. The dialog object itself
// lives on the GUI thread.
//
// The dialog never answers keys meant for another window. While the user is
// typing elsewhere in the suite (CKeyActivity) it appears on top without
// taking the focus and announces its question to assistive technology; the
// user brings it forward (Alt+Tab, a click) to answer. Whenever it takes the
// focus, the keys of its first moments are dropped (CTypeAheadGuard), so a
// typed-ahead Enter or Space never answers it.
#pragma once

#include "Dialog.h"
#include "SettingsStore.h"
#include "WideText.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class CColorButton;
class CSharedSettings;
class QLabel;
class QLineEdit;

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// When the suite's windows last had key presses, as this process hears of
// them: the configuration program's broadcasts and the service's own windows.
// Any thread.
class CKeyActivity
{
public:
    // Typing that ended this long ago still counts as typing.
    static constexpr std::chrono::milliseconds TypingPause { 2000 };

    // clock: the steady clock, replaced by tests.
    explicit CKeyActivity(SteadyClock clock = {});
    void KeysPressed();
    // True when keys were pressed within TypingPause.
    bool Typing() const;

private:
    SteadyClock m_clock;
    std::atomic<int64_t> m_lastPress; // steady clock nanoseconds; min: never
};

// Which key events a window drops after it took the focus: every one in its
// first Settle, then the repeats and releases of a key held down from before
// until a new key is pressed. GUI thread.
class CTypeAheadGuard
{
public:
    static constexpr std::chrono::milliseconds Settle { 700 };
    enum class Key { Press, Release, ShortcutOverride };

    explicit CTypeAheadGuard(SteadyClock clock = {});
    void FocusTaken();
    // True: the event is dropped. Before the first FocusTaken nothing is.
    bool Discard(Key kind, bool autoRepeat);

private:
    SteadyClock m_clock;
    bool m_focused = false;
    bool m_stale = false;
    std::chrono::steady_clock::time_point m_since {};
};

class CAskDialog : public platform::ui::CDialog
{
    Q_OBJECT
public:
    // Sets the current job's language number (the service passes
    // CJobQueue::SetCurrentLanguage). Called on the GUI thread.
    using LanguageSetter = std::function<void(uint32_t languageNumber)>;

    static constexpr int TemplateId = 131;
    static constexpr int IdYes = 1, IdNo = 2;
    static constexpr int IdGerman = 1001, IdName = 1002, IdQuestion = 1007, IdEnglish = 1008, IdFrench = 1009,
                         IdSpanish = 1010, IdItalian = 1011, IdUnused = 1012, IdFileLabel = 1005;
    static constexpr int ResultRead = 1, ResultSkip = 2;
    // Characters of the document name that are shown.
    static constexpr int MaxShownName = 31;

    // settings: the service's record, copied; the dialog reloads its copy
    // from the store when it opens, keeping the copied values when that fails.
    // documentName: the document's name, base name, dot and extension.
    // shared: where given, the service's record itself: the dialog's load goes
    // into it, so the job is read with the settings as the dialog loaded them.
    CAskDialog(const SettingsRecord &settings, LanguageSetter setLanguage, platform::WString documentName,
        QWidget *parent = nullptr, CSharedSettings *shared = nullptr);

    // Runs the dialog for the calling thread (any thread) and returns 1 or 2.
    // Without a display nothing is shown and nothing loaded. keys: where
    // given, the dialog appears without the focus while they say the user types.
    // jobLanguage: the language number the job has (found in the document, or
    // the last one chosen), whose button is marked; 0 marks ValUsedLang's.
    static int Ask(CSharedSettings &settings, LanguageSetter setLanguage, const platform::WString &documentName,
        const CKeyActivity *keys = nullptr, uint32_t jobLanguage = 0);

    // The language button marked as the document's (0: ValUsedLang's). Before Create.
    void MarkLanguage(uint32_t languageNumber) { m_markedLanguage = languageNumber; }

    // Before the dialog is shown: show it without taking the focus, and
    // announce its question, again once keys say the typing has paused.
    void ShowWithoutFocus(const CKeyActivity *keys);
    // The clock of the type-ahead guard (tests).
    void UseClock(SteadyClock clock);
    // What the announcement says (empty before Create).
    QString AnnouncementText() const;

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void ChooseLanguage(uint32_t languageNumber);
    void Announce();
    void EndAnnouncement();

    QLineEdit *m_name = nullptr;
    CColorButton *m_yes = nullptr;
    CColorButton *m_no = nullptr;
    CColorButton *m_spanish = nullptr;
    CColorButton *m_italian = nullptr;
    CColorButton *m_german = nullptr;
    CColorButton *m_french = nullptr;
    CColorButton *m_english = nullptr;
    QLabel *m_question = nullptr;
    QLabel *m_fileLabel = nullptr;
    QWidget *m_announcement = nullptr;
    CTypeAheadGuard m_guard;
    const CKeyActivity *m_keys = nullptr;
    bool m_withoutFocus = false;
    bool m_announcedAgain = false;

    SettingsRecord m_settings;
    uint32_t m_markedLanguage = 0;
    CSharedSettings *m_shared;
    LanguageSetter m_setLanguage;
    platform::WString m_documentName;
};
