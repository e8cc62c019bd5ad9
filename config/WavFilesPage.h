// CWavFilesPage: the "WAV-Files" page (template 139). Lists the finished WAV
// files of the document folder "<data root>NarrelData\" (names upper case,
// without ".WAV"; files still being written, "$~$...", are hidden), refreshes
// the list on "Update list" (1031) and plays the chosen file with the device's
// media player on "Play" (1017), without waiting for it.
//
// The listing rules live in WavListing.h, so they are tested without widgets.
// GUI thread only.
#pragma once

#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

class QListWidget;
class QPushButton;

class CWavFilesPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    enum : int { IDC_PLAY = 1017, IDC_UPDATE = 1031, IDC_LIST = 1029 };

    CWavFilesPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    void FillList();
    void OnPlay();

    QPushButton *m_play = nullptr;
    QPushButton *m_update = nullptr;
    QListWidget *m_list = nullptr;
    bool m_starting = false;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
