// CTextInputPage: the "Input" page (template 140). Typed text is handed to the
// speech service over the clipboard channel, word by word, sentence by
// sentence or on request as a block; the page repeats the last text, clears
// the field, switches the speech language with a spoken test phrase, stores
// the text as a TXT file with a WAV recording made by the service, replaces
// words by the user's own recordings (COwnVoiceMarkup), offers the words
// likely to come next (CPredictionRow) and starts the phrase program named in
// the configuration file. Abbreviations of the phrase store expand as their
// word ends (phrases/Abbreviations.h), and every sentence handed over goes
// into the store's list of the last spoken ones.
//
// The page never speaks itself: the service speaks what is on the channel
// while ValRdState is 1. A service that starts clears ValRdState and announces
// it with a settings broadcast; the page, while it exists, hears it and sets
// the flag again, so typed text is spoken by a service started or replaced
// while the page is shown. A new text is handed over with the channel's atomic
// join, so a text the service has not taken yet goes with it instead of being
// replaced or spoken twice. Every hand-over is also written to "\read.txt".
//
// The decisions that need no window are in TextInputRules.h, so they are
// tested on their own. GUI thread only.
#pragma once

#include "ClipboardText.h"
#include "ConfigPage.h"
#include "IniReader.h"
#include "LanguageTexts.h"
#include "OwnVoiceMarkup.h"
#include "PhraseStore.h"
#include "SentenceCollector.h"
#include "SettingsRecordFwd.h"
#include "TextInputRules.h"
#include "WideText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class CBroadcastListener;
}

class CColorButton;
class CPredictionRow;
class CPronunciationDialog;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class CTextInputPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;
    enum : int {
        IDC_TEXT = 1034,
        IDC_CLEAR = 1035,
        IDC_MENU = 1041,
        IDC_REPEAT = 1043,
        IDC_READ = 1017,
        IDC_STORE = 1044,
        IDC_OWN_VOICE = 1047,
        IDC_PHRASES = 1048,
    };

    CTextInputPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);
    ~CTextInputPage() override;

    // The part of the field not handed over yet, as 8-bit text, or nothing.
    std::optional<std::string> NewText();
    // Hands t over joined with a text still pending on the channel.
    void SpeakNewText(const std::string &t);
    // Hands t over in place of whatever is pending (repeat, test phrase).
    void SpeakText(const std::string &t);
    // Carries out a menu command; 0 does nothing.
    void ApplyMenuChoice(int command);
    // The language and mode menu in the dialog language of the record.
    std::unique_ptr<QMenu> BuildMenu(QWidget *owner) const;

    // The clock of stored names (MakeTimestamp by default).
    void SetTimestampSource(std::function<platform::WString()> source) { m_timestamp = std::move(source); }

    int SpeakModeValue() const { return m_speakMode; }
    int LanguageNumber() const { return m_languageNumber; }
    const std::optional<std::string> &LastSpoken() const { return m_lastSpoken; }
    bool OwnVoiceOn() const { return m_ownVoiceOn; }
    int SpokenUpTo() const { return m_spokenUpTo; }
    QPlainTextEdit *Edit() const { return m_text; }
    const COwnVoiceMarkup &OwnVoice() const { return m_ownVoice; }
    CPredictionRow *Prediction() const { return m_prediction; }
    // The pronunciation dialog that "Correct word" shows, while it is open.
    CPronunciationDialog *Correcting() const { return m_correcting; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Join { Pending, Replace };
    void HandOver(const std::string &t, Join join);
    void ReadOwnVoiceOption();
    void OnTextChanged();
    void OnRead();
    void OnRepeat();
    void OnClear();
    void OnMenu();
    void OnStore();
    void OnOwnVoice();
    void OnPhrases();
    void SetOwnVoiceLook();
    void CorrectWord();
    // ValRdState 1 in the store again when someone (a service starting) cleared it.
    void KeepReadStateShown();
    // Full names of the abbreviated keys, as accessible names and tooltips.
    void UpdateKeyNames();
    // Word prediction (TextInputPrediction.cpp): the suggestion row under the
    // field, and its menu commands.
    void SetUpPrediction();
    void ApplyPredictionCommand(int command);
    // The phrase store's abbreviation before the typed word end replaced by its text; true when one was.
    bool ExpandAbbreviation();
    // Typed text handed over goes, sentence by sentence, into the phrase store's last spoken ones.
    void RememberSpoken(const std::string &t, bool wholeSentences);

    CColorButton *m_menuButton = nullptr;
    CColorButton *m_repeatButton = nullptr;
    CColorButton *m_storeButton = nullptr;
    QPushButton *m_readButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    CColorButton *m_ownVoiceButton = nullptr;
    QPlainTextEdit *m_text = nullptr;
    CColorButton *m_phrasesButton = nullptr;
    CPredictionRow *m_prediction = nullptr;
    CClipboardText m_clipboard;
    platform::WString m_work;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
    std::optional<std::string> m_lastSpoken;
    int m_speakMode = textinput::SentenceBySentence;
    int m_languageNumber = 0;
    int m_spokenUpTo = 0;
    int m_lastLength = 0;
    bool m_ownVoiceOn = false;
    CPronunciationDialog *m_correcting = nullptr;
    COwnVoiceMarkup m_ownVoice;
    std::unique_ptr<IniReader> m_ini;
    std::function<platform::WString()> m_timestamp;
    std::unique_ptr<platform::CBroadcastListener> m_listener;
    CPhraseStore m_phrases;
    phrases::CSentenceCollector m_sentences;
    bool m_expanding = false;
    bool m_textGrew = false;
};
