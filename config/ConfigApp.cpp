// Start-up and end of the configuration program.
#include "ConfigApp.h"

#include "ConfigPage.h"
#include "MainDialog.h"
#include "MessageHelpers.h"
#include "SettingsStore.h"
#include "ToolkitLanguage.h"

#include <QApplication>

CConfigApp::CConfigApp()
{
    config::InitResources();
}

bool CConfigApp::InitInstance()
{
    m_icon = QIcon(QStringLiteral(":/config/icons/129.png"));
    QApplication::setWindowIcon(m_icon);

    SettingsRecord record {};
    SettingsProblem problem;
    const bool loaded = LoadSettings(record, &problem) == 0 && LoadDataRoot(record, &problem) == 0;
    // A failed load stores nothing: the dialog language of the message is
    // that of ValSpeak when at least the speech values can be read.
    if (!loaded)
        LoadSpeechWord(record);
    // The toolkit's own texts (scroll arrows, standard buttons) in the dialog language too.
    platform::ui::UseToolkitLanguage(settings::speak::dialogLanguage.Get(record.ValSpeak));
    if (!loaded) {
        // The message names the value that failed and what was found.
        const std::u16string de
            = u"Notwendige Registry-Einträge fehlen.\n(" + DescribeSettingsProblem(problem, false) + u")";
        const std::u16string en
            = u"Necessary Registry entries are missing.\n(" + DescribeSettingsProblem(problem, true) + u")";
        ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), de, en, u"Narrel");
        return false;
    }
    m_texts.SetLanguage(settings::speak::dialogLanguage.Get(record.ValSpeak));

    record.ValRdState = 0;
    SaveReadState(record);
    {
        CMainDialog dialog(record, m_texts);
        if (dialog.DoModal() == platform::ui::CDialog::IDOK && SaveSettings(record) != 0) {
            // The record's language, which the general page may have changed.
            ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak),
                u"Änderungen können nicht gespeichert werden.", u"Changes cannot be stored.", u"Narrel");
        }
        record.ValRdState = 0;
        SaveReadState(record);
    }
    return false;
}
