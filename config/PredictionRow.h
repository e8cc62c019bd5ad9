// CPredictionRow: the suggestion row of the text input page. Up to five
// buttons between the input field and the page's keys show the words most
// likely to come next for the text before the cursor, in the page's language:
// completions of the word being typed, or the next words before its first
// letter. A tap on a button, or Alt+1 .. Alt+5 (in the field or on a button of
// the row), completes the word and adds a blank, so the word counts as ended
// as if the blank had been typed. Fewer buttons are shown where the words do
// not fit the row at the page's scale. Each button is named for assistive
// technology with its word and key ("Vorschlag 1: Hallo, Alt+1"), and the
// field's accessible description lists them. The buttons take no focus: the
// page's Tab order stays as it is, and the keys reach them from the field.
//
// The words come from a CPredictionService on its own thread: a key press
// only hands the text over, and the answer is shown when it arrives (if the
// text is still the same). Spoken text (Spoken) is learnt sentence by
// sentence in the page's language.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace prediction {
class CPredictionService;
}

class CPredictionRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 5;

    // Watches edit (its text, cursor and Alt keys); edit outlives the row.
    CPredictionRow(QPlainTextEdit *edit, QWidget *parent);
    ~CPredictionRow() override;

    // The page's language number (1 German ... 5 Italian; others: no words).
    void SetLanguage(int languageNumber);
    // The page's dialog-unit scale (room around the words grows with it).
    void SetScale(double scale);
    // Names in the German (true) or English dialog.
    void SetGermanDialog(bool german);
    // Prediction on or off (off: the row is empty and nothing is asked for).
    void SetPredictionOn(bool on);
    bool PredictionOn() const { return m_on; }

    // A text handed over for speaking (UTF-8): learnt once its sentence ends.
    void Spoken(const std::string &text);
    // Forgets what was learnt, in every language.
    void Forget();
    // Chooses the suggestion at index (0-based), as its button or key does.
    void Choose(int index);

    // The words shown, in button order.
    std::vector<std::string> Words() const;
    QPushButton *Button(int index) const;
    // Tests: waits (up to timeoutMs) until the row shows the words for the
    // field's present text; true when it does.
    bool WaitUntilCurrent(int timeoutMs = 10000);

signals:
    // New words are shown.
    void Updated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::string Past() const;
    void Request();
    void Show(uint64_t ticket, const std::vector<std::string> &words);
    void Layout();
    void LearnEndedSentences(bool all);

    QPlainTextEdit *m_edit;
    std::vector<QPushButton *> m_buttons;
    std::vector<std::string> m_words; // as shown (cased), most likely first
    std::string m_shownFor; // the text the words are for
    std::string m_unlearnt; // spoken text whose sentence has not ended yet
    uint64_t m_latest = 0;
    double m_scale = 1.0;
    bool m_german = true;
    bool m_on = true;
    bool m_haveLanguage = false;
    std::unique_ptr<prediction::CPredictionService> m_service;
};
