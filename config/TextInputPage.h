// CTextInputPage: the "Input" page (template 140). Typed text is handed to the
// speech service over the clipboard channel, word by word, sentence by
// sentence or on request as a block; the page repeats the last text, clears
// the field, switches the speech language with a spoken test phrase, stores
// the text as a TXT file with a WAV recording made by the service, replaces
// words by the user's own recordings (COwnVoiceMarkup) and starts the phrase
// program named in the configuration file.
//
// The page never speaks itself: the service speaks what is on the channel
// while ValRdState is 1. A new text is handed over with the channel's atomic
// join, so a text the service has not taken yet goes with it instead of being
// replaced or spoken twice. Every hand-over is also written to "\read.txt".
//
// The decisions that need no window are free functions in textinput, so they
// are tested on their own. GUI thread only.
#pragma once

#include "ClipboardText.h"
#include "ConfigPage.h"
#include "IniReader.h"
#include "LanguageTexts.h"
#include "OwnVoiceMarkup.h"
#include "SettingsRecordFwd.h"
#include "WideText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CColorButton;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace textinput {

enum SpeakMode : int { WordByWord = 1, SentenceBySentence = 2, BlockWise = 3 };

// Menu commands.
enum Command : int {
    CmdGerman = 1211,
    CmdEnglish = 1212,
    CmdFrench = 1213,
    CmdSpanish = 1214,
    CmdItalian = 1215,
    CmdLanguageEnd = 1220, // language commands are 1211 up to, not including, this one
    CmdWordByWord = 1221,
    CmdSentence = 1222,
    CmdBlock = 1223,
    CmdModeEnd = 1230, // mode commands lie between CmdLanguageEnd and this one
    CmdSound = 1231,
};

inline constexpr const char *ConfigFile = "\\Korvex-GMBH\\Quillon\\QuillonCE_PPC_config.ini";
inline constexpr char16_t ReadFile[] = u"\\read.txt";
inline constexpr char16_t StoreFolder[] = u"\\My Documents\\99_Narrel";
inline constexpr const char *TestPhrase = "1, 2, 3";
inline constexpr const char *DefaultPhraseProgram = "\\test.exe";
inline constexpr size_t PhrasePathBufferSize = 1024;
// Characters of the edit text that go into a stored text's name.
inline constexpr size_t NameCharacters = 15;

bool IsLanguageCommand(int command);
bool IsModeCommand(int command);

// What a change of the edit hands over, given the new text t (not empty):
// nothing in block mode; in word mode t when it ends in a blank or "," and is
// not all blanks; in sentence mode t when it ends in ". ? ! :", or t with its
// final "#" as a blank.
std::optional<std::string> TextOnChange(int speakMode, std::string t);

// ValUsedLang a language command stores: 1, 66, 131, 196, 261 for 1211..1215
// (number in bits 0-5, list position number - 1 above); the loaded value for
// the other language commands.
uint32_t UsedLangOfCommand(int command, uint32_t loaded);

// The label of button 1041: "%s/%s" of the language and mode abbreviations in
// the German (dialogLanguage 0) or English (any other) dialog.
std::string ButtonLabel(int languageNumber, int speakMode, uint32_t dialogLanguage);

// Point size of the edit's font for the stored FontSize: 10, 12, 14, else 8.
int FontPoints(int32_t fontSize);

// NAME of a stored text: the first 15 characters of the text, "_" and the
// timestamp, with every character that is not an ASCII letter or digit in the
// device's code page replaced by "_".
platform::WString StoreName(platform::WStringView text, platform::WStringView timestamp);

// The hand-over of a store: the body rendered into the WAV file, a one-second
// pause and the spoken confirmation.
std::string StoreHandOver(std::string_view wavPath, std::string_view body, uint32_t dialogLanguage);

} // namespace textinput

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
    // Full names of the abbreviated keys, as accessible names and tooltips.
    void UpdateKeyNames();

    CColorButton *m_menuButton = nullptr;
    CColorButton *m_repeatButton = nullptr;
    CColorButton *m_storeButton = nullptr;
    QPushButton *m_readButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    CColorButton *m_ownVoiceButton = nullptr;
    QPlainTextEdit *m_text = nullptr;
    CColorButton *m_phrasesButton = nullptr;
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
    COwnVoiceMarkup m_ownVoice;
    std::unique_ptr<IniReader> m_ini;
    std::function<platform::WString()> m_timestamp;
};
