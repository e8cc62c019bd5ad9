// CPronunciationDialog: the user's pronunciation dictionary (template 141),
// opened from the speech page and by the text input page's "Correct word". It
// lists the entries of one speech language, lets the user add, change and
// remove one, and speaks an entry as it will sound ("Listen"): the service
// speaks its written word through the clipboard channel, so the saved
// dictionary applies to it as to every text.
//
// Every change is written at once to "<data root>NarrelData\Aussprache_<lang>.txt"
// with the platform's replacing write; the file's comments and the lines it
// refuses are kept as they are. An entry that would be refused is not written:
// the dialog says why, in the status line and in a message box.
//
// Keys: Enter in the fields saves (the selected entry, else a new one), Escape
// closes; every control has a name for a screen reader. GUI thread only.
#pragma once

#include "ClipboardText.h"
#include "ConfigPage.h"
#include "Pronunciation.h"
#include "SettingsRecordFwd.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class CPronunciationDialog : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 141;
    enum : int {
        IDC_LANGUAGE_LABEL = 1101,
        IDC_LANGUAGE = 1102,
        IDC_ENTRIES = 1103,
        IDC_WRITTEN_LABEL = 1104,
        IDC_WRITTEN = 1105,
        IDC_SAID_LABEL = 1106,
        IDC_SAID = 1107,
        IDC_KIND = 1108,
        IDC_CASE = 1109,
        IDC_NEW = 1110,
        IDC_SAVE = 1111,
        IDC_REMOVE = 1112,
        IDC_LISTEN = 1113,
        IDC_STATUS = 1114,
    };
    // The speech languages with a dictionary, in the text input page's order.
    static constexpr const char16_t *kLanguages[] = { u"de", u"en", u"fr", u"es", u"it" };

    // language: position in kLanguages; newWord: a new entry for that word is
    // being written when the dialog opens (empty: none).
    CPronunciationDialog(
        const SettingsRecord &record, int language, const QString &newWord = {}, QWidget *parent = nullptr);
    ~CPronunciationDialog() override;

    // The file of the language shown (a device path).
    platform::WString FilePath() const;
    const std::vector<PronunciationLine> &Lines() const { return m_lines; }
    QString Status() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override; // Enter: save

private:
    void Load();
    void Fill(int selectLine);
    void ShowLine(int row);
    void OnNew();
    void OnSave();
    void OnRemove();
    void OnListen();
    bool Write();
    PronunciationLine TypedLine() const;
    int EnsureHead();
    void Tell(const QString &german, const QString &english);
    QString Text(const char16_t *german, const char16_t *english) const;
    int SelectedLine() const;

    const SettingsRecord &m_record;
    int m_language;
    QString m_newWord;
    bool m_english = false;
    uint32_t m_readState = 0;
    std::vector<PronunciationLine> m_lines;
    std::vector<int> m_rows; // list row -> line
    CClipboardText m_clipboard;
    QComboBox *m_languageBox = nullptr;
    QListWidget *m_list = nullptr;
    QLineEdit *m_written = nullptr;
    QLineEdit *m_said = nullptr;
    QComboBox *m_kind = nullptr;
    QCheckBox *m_case = nullptr;
    QLabel *m_status = nullptr;
};
