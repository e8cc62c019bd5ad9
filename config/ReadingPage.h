// CReadingPage: the "Read" page (template 131): reading on and reading without
// asking, two independent switches of ValSpeak in the shared record; and
// whether the language of documents is found by itself (the registry value
// DetectLanguage, stored as the box is ticked).
#pragma once

#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

class QCheckBox;

class CReadingPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 131;
    enum : int { IDC_READING_ON = 1000, IDC_WITHOUT_ASKING = 1001, IDC_DETECT_LANGUAGE = 1002 };

    CReadingPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    QCheckBox *m_readingOn = nullptr;
    QCheckBox *m_withoutAsking = nullptr;
    QCheckBox *m_detectLanguage = nullptr;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
