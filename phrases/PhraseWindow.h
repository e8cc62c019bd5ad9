// CPhraseWindow: the phrase program's window. A list of categories (the
// user's own, then "the last spoken" sentences of the text input page and the
// abbreviations) above the phrases of the chosen category, in large type, and
// a row of large buttons: new, change, delete, up, down and a menu for the
// categories. A tap on a phrase, or Enter or Space on it, hands it to the
// speech service on the clipboard channel like typed text, so it is heard at
// once, also while a document is read aloud.
//
// Keys: Tab moves between the lists and the buttons; in either list the arrow
// keys choose an entry, Left and Right (in the phrases) or Page Up and Page
// Down (anywhere) switch the category; Insert adds, F2 changes, Delete deletes
// (after asking), Alt+Up and Alt+Down move the entry of the list with the
// focus (a phrase, or a category in the category list); F10 opens the menu;
// Escape ends the program. Every control and entry is named for screen readers
// in the dialog language (0 German, any other English).
//
// Each change is made on the store as it is on disk (loaded again first) and
// saved at once. GUI thread only.
#pragma once

#include "ClipboardText.h"
#include "PhraseStore.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

class CPhraseWindow : public QWidget
{
    Q_OBJECT
public:
    // One field of an edit dialog: its label and its text at the start.
    struct Field
    {
        QString label;
        QString text;
    };
    // Shows an edit dialog: the texts entered, or nothing when cancelled.
    using AskFunction = std::function<std::optional<QStringList>(const QString &title, const std::vector<Field> &)>;
    // Asks a yes/no question; true for yes.
    using ConfirmFunction = std::function<bool(const QString &question)>;

    CPhraseWindow(uint32_t dialogLanguage, QWidget *parent = nullptr);

    // The dialogs, replaceable for tests.
    void SetAsk(AskFunction ask) { m_ask = std::move(ask); }
    void SetConfirm(ConfirmFunction confirm) { m_confirm = std::move(confirm); }

    // Loads the store from disk and shows it; the category and entry chosen
    // stay where they can.
    void Reload();
    // Hands the current entry of the phrase list to the speech service.
    void SpeakCurrent();
    void SpeakEntry(int row);

    // Commands of the buttons, keys and menu.
    void AddEntry();
    void ChangeEntry();
    void DeleteEntry();
    void MoveEntry(int step);
    void AddCategory();
    void RenameCategory();
    void DeleteCategory();
    void MoveCategory(int step);
    void SelectCategory(int row);

    const CPhraseStore &Store() const { return m_store; }
    QListWidget *Categories() const { return m_categories; }
    QListWidget *Phrases() const { return m_phrases; }
    QPushButton *Button(int index) const;
    QLabel *Status() const { return m_status; }
    std::unique_ptr<QMenu> BuildMenu();
    // The last text handed over (UTF-8), for the status line and tests.
    const std::string &LastSpoken() const { return m_lastSpoken; }
    // Whether speaking set ValRdState to 1 at least once.
    bool SetReadState() const { return m_readStateSet; }

    enum ButtonIndex { NewButton, ChangeButton, DeleteButton, UpButton, DownButton, MenuButton, ButtonCount };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Kind { Phrases, History, Abbreviations };
    Kind CurrentKind() const;
    int CurrentCategory() const; // index into the store's categories, or -1
    QString T(const char16_t *german, const char16_t *english) const;
    void Fill(int categoryRow, int entryRow);
    void UpdateButtons();
    // Loads the store from disk before a change; false (with a message in
    // the status line) when the change cannot be made.
    bool Refresh();
    bool Save();
    void ShowStatus(const QString &text);
    bool HandleListKey(QListWidget *list, int key, Qt::KeyboardModifiers modifiers);
    void ShowMenu();

    uint32_t m_language;
    CPhraseStore m_store;
    CClipboardText m_clipboard;
    QListWidget *m_categories = nullptr;
    QListWidget *m_phrases = nullptr;
    QPushButton *m_buttons[ButtonCount] = {};
    QLabel *m_status = nullptr;
    AskFunction m_ask;
    ConfirmFunction m_confirm;
    std::string m_lastSpoken;
    bool m_filling = false;
    bool m_readStateSet = false;
};

// Hands a UTF-8 text to the speech service as typed text: ValRdState set to 1
// when it is not (readStateSet, when given, then becomes true), and the text
// joined with one still pending. False when the channel cannot be opened.
bool SpeakAsTyped(CClipboardText &clipboard, const std::string &utf8, bool *readStateSet = nullptr);
