// CReadingPage: the "Read" page (template 131): reading on and reading without
// asking, two independent switches of ValSpeak in the shared record; whether
// the language of documents is found by itself (the registry value
// DetectLanguage, stored as the box is ticked); and whether the reading window
// shows the sentence being heard in large print (the registry value
// ShowSentence, written as it is switched; without it the box shows the
// default: on where the dialogs are drawn larger than at scale 1, off at the
// scale of a 240 x 320 screen).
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
    enum : int {
        IDC_READING_ON = 1000,
        IDC_WITHOUT_ASKING = 1001,
        IDC_DETECT_LANGUAGE = 1002,
        IDC_SHOW_SENTENCE = 1003
    };

    CReadingPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    QCheckBox *m_readingOn = nullptr;
    QCheckBox *m_withoutAsking = nullptr;
    QCheckBox *m_detectLanguage = nullptr;
    QCheckBox *m_showSentence = nullptr;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
