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
    const bool loaded = LoadSettings(record) == 0 && LoadDataRoot(record) == 0;
    // The toolkit's own texts (scroll arrows, standard buttons) in the dialog language too.
    platform::ui::UseToolkitLanguage(settings::speak::dialogLanguage.Get(record.ValSpeak));
    if (!loaded) {
        ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), u"Notwendige Registry-Einträge fehlen.",
            u"Necessary Registry entries are missing.", u"Narrel");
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
