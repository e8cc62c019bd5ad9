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
#pragma once

#include "Dialog.h"
#include "SettingsStore.h"
#include "WideText.h"

#include <cstdint>
#include <functional>

class CColorButton;
class CSharedSettings;
class QLabel;
class QLineEdit;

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
    // Without a display nothing is shown and nothing loaded.
    static int Ask(CSharedSettings &settings, LanguageSetter setLanguage, const platform::WString &documentName);

protected:
    bool OnInitDialog() override;

private:
    void ChooseLanguage(uint32_t languageNumber);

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

    SettingsRecord m_settings;
    CSharedSettings *m_shared;
    LanguageSetter m_setLanguage;
    platform::WString m_documentName;
};
