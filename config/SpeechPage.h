// CSpeechPage: the "Speak" page (template 133). Speed, pitch and volume edits,
// the male-voice switch and the language of reading. Edits and the switch change
// the shared record only; choosing a language also writes the whole record to
// the settings store at once. The pause after each sentence (0..2000 ms) is
// the registry value ValSentencePause, written as soon as the field holds a
// number in range.
#pragma once

#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"
#include "SettingsRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CSpeechPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 133;
    enum : int {
        IDC_SPEED_LABEL = 1023,
        IDC_SPEED = 1007,
        IDC_PITCH_LABEL = 1024,
        IDC_PITCH = 1010,
        IDC_VOLUME_LABEL = 1025,
        IDC_VOLUME = 1012,
        IDC_LANGUAGE_LABEL = 1026,
        IDC_LANGUAGE = 1014,
        IDC_MALE_VOICE = 1005,
        IDC_PRONUNCIATION = 1049,
        IDC_SENTENCE_PAUSE_LABEL = 1027,
        IDC_SENTENCE_PAUSE = 1028,
    };

    CSpeechPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    void OnEditChanged(config::SpeechSetting setting, QLineEdit *edit);
    void OnLanguageChanged(int position);

    QLabel *m_volumeLabel = nullptr;
    QLabel *m_languageLabel = nullptr;
    QLabel *m_speedLabel = nullptr;
    QLabel *m_pitchLabel = nullptr;
    QLineEdit *m_volume = nullptr;
    QLineEdit *m_speed = nullptr;
    QLineEdit *m_pitch = nullptr;
    QCheckBox *m_maleVoice = nullptr;
    QComboBox *m_language = nullptr;
    QLineEdit *m_sentencePause = nullptr;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
