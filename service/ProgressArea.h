// The progress of a reading below the Cancel button of the wait dialog, which
// makes it the reading window: the document's name, a bar of the sentences
// finished (with its value and the sentence being spoken for screen readers),
// the time left, the buttons that steer the reading (back, pause/resume,
// forward, slower, faster; named for assistive technology, reachable by Tab
// after the Cancel button) and the sentence being heard in large print with
// the word being heard lit up. The sentence is read-only text whose caret
// follows the spoken word, so a braille display follows the reading; it is no
// live region (the speech is heard already). The labels and the bar never
// take the focus.
//
// The sentence is shown where the registry value ShowSentence (REG_DWORD of
// the product key) is 1, hidden where it is 0; without it, shown where the
// dialogs are drawn larger than at scale 1 (a desktop) and hidden at scale 1,
// the scale of a 240 x 320 screen, where the progress alone fits.
#pragma once

#include "ReadingCommand.h"
#include "ReadingProgress.h"

#include <QObject>

#include <functional>

namespace platform::ui {
class CDialog;
}
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

inline constexpr char16_t ShowSentenceName[] = u"ShowSentence";
// Whether the reading window shows the sentence: the registry value, else by
// the dialogs' scale.
bool ShowSentenceSetting(double dialogScale);

class CProgressArea : public QObject
{
public:
    static constexpr int IdName = 1005, IdBar = 1006, IdTimeLeft = 1007;
    static constexpr int IdBack = 1008, IdPause = 1009, IdForward = 1010, IdSlower = 1011, IdFaster = 1012,
                         IdSentence = 1013;
    // The highlight of the word being heard: black on yellow (19.6:1).
    static constexpr unsigned kHighlight = 0xFFFF00;

    // GUI thread, from the dialog's initialisation. command: what a button
    // or a key of the window asks for.
    void Bind(platform::ui::CDialog &dialog, std::function<void(ReadingCommand)> command = {});
    // GUI thread: the dialog language of the texts from now on.
    void SetLanguage(bool english);
    // GUI thread: whether the large sentence is shown (the window's height follows).
    void SetSentenceShown(bool shown);
    bool SentenceShown() const { return m_sentenceShown; }
    // GUI thread: the window's greatest height in pixels (the screen's room
    // for it); 0 for no limit. From the next SetSentenceShown.
    void SetHeightLimit(int pixels) { m_heightLimit = pixels; }
    int HeightLimit() const { return m_heightLimit; }
    // GUI thread. The sentence text changes once its first word is heard
    // (ShowWord), or at once while none is being heard (paused, the start).
    void Show(const ReadingProgressView &view);
    // GUI thread: the word at this offset of the prepared text is being heard.
    void ShowWord(uint32_t offset, uint32_t length);
    // GUI thread: the pause button's name and text follow.
    void SetPaused(bool paused);
    void Clear();

    // The command of a key pressed in the reading window, nothing for another key.
    static std::optional<ReadingCommand> KeyCommand(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowSentence(const ReadingProgressView &view);
    void Highlight(int start, int length);
    void ApplyButtonNames();

    platform::ui::CDialog *m_dialog = nullptr;
    QLabel *m_name = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_timeLeft = nullptr;
    QPushButton *m_buttons[5] = {};
    QPlainTextEdit *m_sentence = nullptr;
    std::function<void(ReadingCommand)> m_command;
    bool m_english = false;
    bool m_paused = false;
    bool m_sentenceShown = true;
    int m_shortHeight = 0; // the window's height without the sentence
    int m_fullBoxHeight = 0; // the sentence's box as the template draws it
    int m_heightLimit = 0;
    bool m_reading = false;
    ReadingProgressView m_shown; // the sentence in the window
    ReadingProgressView m_next; // the sentence the engine began, shown with its first word
};
