// CGeneralPage: the "General" page (template 136): dialog language, the
// monitor's wait time after a restart, the font size of the text input and
// the format of converted audio files. Changes go to the shared record only,
// except the format (ValWavFormat), which is written when the dialog is
// closed with OK; a format the installed libraries cannot write is not offered.
#pragma once

#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CGeneralPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 136;
    enum : int {
        IDC_DIALOG_LANGUAGE = 1027,
        IDC_FONT_SIZE = 1045,
        IDC_WAIT_TIME = 1038,
        IDC_FONT_LABEL = 1046,
        IDC_WAIT_LABEL = 1037,
        IDC_AUDIO_FORMAT = 1047,
        IDC_FORMAT_LABEL = 1048
    };

    CGeneralPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);
    ~CGeneralPage() override;

protected:
    bool OnInitDialog() override;

private:
    QComboBox *m_dialogLanguage = nullptr;
    QComboBox *m_fontSize = nullptr;
    QLineEdit *m_waitTime = nullptr;
    QLabel *m_fontLabel = nullptr;
    QLabel *m_waitLabel = nullptr;
    QComboBox *m_audioFormat = nullptr;
    void SetUpAudioFormat(uint32_t language);
    // Set while the user types into the language box's edit: the toolkit turns
    // typed (or completed) text that matches an entry into a change of entry,
    // which must not change the language.
    bool m_languageTyped = false;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
