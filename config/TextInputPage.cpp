// The text input page.
#include "TextInputPage.h"

#include "Abbreviations.h"
#include "Broadcast.h"
#include "CodePage.h"
#include "ColorButton.h"
#include "DocumentLanguage.h"
#include "Files.h"
#include "JobRecord.h"
#include "MessageBox.h"
#include "PredictionRow.h"
#include "Process.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "Timestamp.h"

#include "PronunciationDialog.h"
#include <QFont>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

// Speaks text as it is typed by handing pieces of it to the clipboard channel, and can save the
// whole text for a WAV file. A change or the read button takes the part of the edit after
// m_spokenUpTo through NewText; TextOnChange decides by speak mode whether it is ready, and
// HandOver converts it to own-voice markup if wanted, sends it and writes it to a file. Menu
// choices go through ApplyMenuChoice, which is also used while the page opens. OnInitDialog must
// find every control before any handler is connected.
Q_LOGGING_CATEGORY(lcTextInput, "narrel.config.textinput", QtInfoMsg)

namespace textinput {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMenuFace = 0x80FFFF;
constexpr uint32_t kStoreFace = 0x40FF00;
constexpr uint32_t kRepeatFace = 0x4080FF;
constexpr uint32_t kOwnVoiceOffFace = 0xB9B9B9;
constexpr uint32_t kOwnVoiceOnFace = 0xFFFF80;
constexpr uint32_t kPhrasesFace = 0xFFFF96;

constexpr const char *kButtonSection = "Button_PPC";
constexpr const char *kPhrasesEnableKey = "ExeButton_PPC_Redewendungen_Enable";
constexpr const char *kOwnVoiceEnableKey = "Button_PPC_OwnVoice_Enable";
constexpr const char *kPathSection = "ExePath_PPC";
constexpr const char *kPhrasesPathKey = "ExePath_PPC_Redewendungen";

constexpr char16_t kMyDocuments[] = u"\\My Documents";

struct MenuRow
{
    int command; // 0: separator
    const char16_t *german;
    const char16_t *english;
};

constexpr MenuRow kMenu[] = {
    { CmdGerman, u"Deutsch", u"German" },
    { CmdEnglish, u"Englisch", u"English" },
    { CmdFrench, u"Französisch", u"French" },
    { CmdSpanish, u"Spanisch", u"Spanish" },
    { CmdItalian, u"Italienisch", u"Italian" },
    { 0, nullptr, nullptr },
    { CmdWordByWord, u"Wortweise Ausgabe", u"Word by word" },
    { CmdSentence, u"Satzweise Ausgabe", u"Sentence by sentence" },
    { CmdBlock, u"Blockweise Ausgabe", u"Block wise" },
    { 0, nullptr, nullptr },
    { CmdSound, u"Sound aktivieren", u"Sound activate" },
    { CmdDetectLanguage, u"Sprache erkennen", u"Detect language" },
    { 0, nullptr, nullptr },
    { CmdPrediction, u"Wortvorschläge", u"Word suggestions" },
    { CmdForgetLearnt, u"Gelernte Wörter vergessen", u"Forget learnt words" },
    { CmdCorrectWord, u"Wort korrigieren", u"Correct word" },
};

// What the abbreviated keys stand for, German and English.
struct KeyName
{
    int id;
    const char16_t *german;
    const char16_t *english;
};
constexpr KeyName kKeyNames[] = {
    { CTextInputPage::IDC_TEXT, u"Eingabetext", u"Input text" },
    { CTextInputPage::IDC_CLEAR, u"Text löschen", u"Clear text" },
    { CTextInputPage::IDC_REPEAT, u"Wiederholen", u"Repeat" },
    { CTextInputPage::IDC_READ, u"Text vorlesen", u"Read text aloud" },
    { CTextInputPage::IDC_STORE, u"Text speichern", u"Save text" },
    { CTextInputPage::IDC_PHRASES, u"Redewendungen", u"Phrases" },
};

const MenuRow *MenuRowOf(int command)
{
    for (const MenuRow &row : kMenu)
        if (row.command == command)
            return &row;
    return nullptr;
}

} // namespace

} // namespace textinput

using namespace textinput;

namespace {

QString ToQString(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

platform::WString FromQString(const QString &text)
{
    return platform::WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

// The edit's text as the device's edit gives it: a line break is CR LF (the
// toolkit's edit keeps a bare LF).
platform::WString EditText(const QPlainTextEdit *edit)
{
    QString text = edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(text);
}

uint32_t DialogLanguage(const SettingsRecord &record)
{
    return settings::speak::dialogLanguage.Get(record.ValSpeak);
}

} // namespace

CTextInputPage::CTextInputPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
    , m_timestamp([] {
        platform::WString stamp;
        MakeTimestamp(stamp);
        return stamp;
    })
{
    for (int id : { IDC_MENU, IDC_REPEAT, IDC_STORE, IDC_OWN_VOICE, IDC_PHRASES })
        UseControl<CColorButton>(id);
}

CTextInputPage::~CTextInputPage()
{
    // The listener's thread ends before anything it could call goes.
    m_listener.reset();
    RememberSpoken({}, true);
}

void CTextInputPage::KeepReadStateShown()
{
    SettingsRecord state = m_record;
    if (LoadReadState(state) == 0 && state.ValRdState == 1)
        return;
    qCInfo(lcTextInput) << "ValRdState was cleared while the input page is shown; set again";
    state.ValRdState = 1;
    SaveReadState(state);
}

bool CTextInputPage::OnInitDialog()
{
    m_menuButton = Item<CColorButton>(IDC_MENU);
    m_repeatButton = Item<CColorButton>(IDC_REPEAT);
    m_storeButton = Item<CColorButton>(IDC_STORE);
    m_readButton = Item<QPushButton>(IDC_READ);
    m_clearButton = Item<QPushButton>(IDC_CLEAR);
    m_ownVoiceButton = Item<CColorButton>(IDC_OWN_VOICE);
    m_text = Item<QPlainTextEdit>(IDC_TEXT);
    m_phrasesButton = Item<CColorButton>(IDC_PHRASES);
    if (!m_menuButton || !m_repeatButton || !m_storeButton || !m_readButton || !m_clearButton || !m_ownVoiceButton
        || !m_text || !m_phrasesButton) {
        qCDebug(lcTextInput) << "template 140 lacks a control of the page";
        return true;
    }

    SaveOwnVoice(false);
    m_ownVoiceOn = false;
    SetUpPrediction();

    m_ini = std::make_unique<IniReader>(IniReader::Flavor::Config);
    if (!m_ini->Load(ConfigFile))
        qCDebug(lcTextInput) << "no configuration file" << ConfigFile << "; own voice and phrases stay off";
    m_ownVoice.ReadFolders(*m_ini);

    int value = 0;
    m_ini->GetInt(kButtonSection, kPhrasesEnableKey, value, 0);
    m_phrasesButton->setEnabled(value == 1);
    value = 0;
    m_ini->GetInt(kButtonSection, kOwnVoiceEnableKey, value, 0);
    m_ownVoiceButton->setEnabled(value == 1);

    ApplyMenuChoice(CmdSound);
    m_lastSpoken.reset();

    platform::WString stamp;
    MakeTimestamp(stamp);
    LoadPhraseStore(m_phrases, DialogLanguage(m_record), stamp);

    // The font-size setting is the size at the device's scale; larger screens multiply it.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(FontPoints(m_record.FontSize) * Scale());
    m_text->setFont(font);
    m_text->update();

    m_speakMode = SentenceBySentence;
    m_readButton->setEnabled(false);

    m_languageNumber = static_cast<int>(settings::usedLang::languageNumber.Get(m_record.ValUsedLang));
    if (m_languageNumber >= 1 && m_languageNumber <= 9)
        ApplyMenuChoice(1210 + m_languageNumber);

    m_spokenUpTo = 0;
    m_lastLength = 0;

    m_menuButton->SetColors(kBlack, kMenuFace);
    m_storeButton->SetColors(kBlack, kStoreFace);
    m_repeatButton->SetColors(kWhite, kRepeatFace);
    m_ownVoiceButton->SetColors(kBlack, kOwnVoiceOffFace);
    m_phrasesButton->SetColors(kBlack, kPhrasesFace);

    if (DialogLanguage(m_record) == 1) {
        SetItemText(IDC_CLEAR, QStringLiteral("Del"));
        SetItemText(IDC_READ, QStringLiteral("Rd"));
        SetItemText(IDC_REPEAT, QStringLiteral("Rep"));
        SetItemText(IDC_STORE, QStringLiteral("Store"));
        SetItemText(IDC_OWN_VOICE, QStringLiteral("My"));
        SetItemText(IDC_PHRASES, QStringLiteral("Id"));
    }

    UpdateKeyNames();

    // Enter ends the line; in block mode it also reads the block, as the read key does.
    m_text->installEventFilter(this);

    // Only text that grew (typed or pasted) expands an abbreviation, never a deletion.
    connect(m_text->document(), &QTextDocument::contentsChange, this,
        [this](int, int removed, int added) { m_textGrew = added > removed; });
    connect(m_text, &QPlainTextEdit::textChanged, this, &CTextInputPage::OnTextChanged);
    OnClicked(IDC_CLEAR, [this] { OnClear(); });
    OnClicked(IDC_READ, [this] { OnRead(); });
    OnClicked(IDC_MENU, [this] { OnMenu(); });
    OnClicked(IDC_REPEAT, [this] { OnRepeat(); });
    OnClicked(IDC_STORE, [this] { OnStore(); });
    OnClicked(IDC_OWN_VOICE, [this] { OnOwnVoice(); });
    OnClicked(IDC_PHRASES, [this] { OnPhrases(); });

    // Settings broadcasts arrive on the listener's thread; the store is looked
    // at on the GUI thread.
    m_listener = std::make_unique<platform::CBroadcastListener>([this](const platform::BroadcastMessage &message) {
        if (message.message == platform::BroadcastSettingChange && message.wParam == 0)
            QMetaObject::invokeMethod(
                this, [this] { KeepReadStateShown(); }, Qt::QueuedConnection);
    });
    return true;
}

std::optional<std::string> CTextInputPage::NewText()
{
    if (!m_text)
        return std::nullopt;
    m_work = EditText(m_text);
    const int n = static_cast<int>(m_work.size());
    m_lastLength = n;
    if (n - m_spokenUpTo < 1)
        return std::nullopt;
    return platform::UnicodeToAnsi(platform::WStringView(m_work).substr(static_cast<size_t>(m_spokenUpTo)));
}

void CTextInputPage::SpeakNewText(const std::string &t)
{
    if (m_prediction)
        m_prediction->Spoken(platform::AnsiToUtf8(t));
    RememberSpoken(t, m_speakMode != WordByWord);
    HandOver(t, Join::Pending);
    m_spokenUpTo = m_lastLength;
}

// Repeats and test phrases replace a waiting text instead of queueing behind it.
void CTextInputPage::SpeakText(const std::string &t)
{
    HandOver(t, Join::Replace);
}

// Refreshes the switch from the store before each output. A failed load keeps the present state,
// and without both recording folders the switch is turned off whatever the store says.
void CTextInputPage::ReadOwnVoiceOption()
{
    bool flag = m_ownVoiceOn;
    if (LoadOwnVoice(flag) == 0)
        m_ownVoiceOn = flag;
    if (!m_ownVoice.Usable())
        m_ownVoiceOn = false;
}

void CTextInputPage::HandOver(const std::string &t, Join join)
{
    ReadOwnVoiceOption();
    m_spokenUpTo = m_lastLength;
    // Only this text is converted: a pending text was converted when it was put.
    const std::string text = m_ownVoiceOn ? m_ownVoice.ConvertText(t) : t;
    m_lastSpoken = t;

    std::string handedOver = text;
    if (join == Join::Pending) {
        // One step of the channel joins and says what it joined, so a text that
        // another writer puts meanwhile cannot change it under our feet.
        std::string joined;
        if (!m_clipboard.PutJoined(text, &joined))
            qCDebug(lcTextInput) << "the clipboard channel cannot be opened; text not handed over";
        else
            handedOver = joined;
        // Repeat says the joined text. With the own voice on, the pending part is
        // converted already and is not converted a second time by Repeat, so
        // only this text is kept then.
        if (!m_ownVoiceOn && !joined.empty())
            m_lastSpoken = joined;
    } else if (!m_clipboard.PutText(text.c_str())) {
        qCDebug(lcTextInput) << "the clipboard channel cannot be opened; text not handed over";
    }
    if (!platform::WriteWholeFile(ReadFile, handedOver))
        qCDebug(lcTextInput) << "\\read.txt cannot be written";
}

bool CTextInputPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !m_text->isReadOnly()) {
            m_text->insertPlainText(QStringLiteral("\n"));
            // An empty line alone is not read; it goes with the next text.
            if (m_speakMode == BlockWise && m_readButton && m_readButton->isEnabled()) {
                const std::optional<std::string> t = NewText();
                if (t && t->find_first_not_of(" \r\n") != std::string::npos)
                    OnRead();
            }
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CTextInputPage::OnTextChanged()
{
    if (m_expanding)
        return;
    const bool expanded = ExpandAbbreviation();
    if (m_speakMode == BlockWise)
        return;
    std::optional<std::string> t = NewText();
    if (!t)
        return;
    // An abbreviation of a whole sentence ("Wie geht es dir?") is spoken when its word ends, as if typed.
    const size_t end = t->find_last_not_of(" \r\n\t");
    if (expanded && m_speakMode == SentenceBySentence && end != std::string::npos
        && std::string_view(".?!:").find((*t)[end]) != std::string_view::npos) {
        SpeakNewText(*t);
        return;
    }
    if (std::optional<std::string> speak = TextOnChange(m_speakMode, std::move(*t)))
        SpeakNewText(*speak);
}

bool CTextInputPage::ExpandAbbreviation()
{
    if (!m_textGrew)
        return false;
    const QString text = m_text->toPlainText();
    // The handed-over count is of the device's text, where a line break is CR LF.
    int from = 0;
    for (int crlf = 0; from < text.size() && crlf < m_spokenUpTo; ++from)
        crlf += text[from] == QLatin1Char('\n') ? 2 : 1;
    const std::optional<phrases::Expansion> expansion = phrases::FindExpansion(
        FromQString(text), static_cast<size_t>(m_text->textCursor().position()), static_cast<size_t>(from), m_phrases);
    if (!expansion)
        return false;
    QTextCursor cursor(m_text->document());
    cursor.setPosition(static_cast<int>(expansion->start));
    cursor.setPosition(static_cast<int>(expansion->start + expansion->length), QTextCursor::KeepAnchor);
    m_expanding = true;
    cursor.insertText(ToQString(expansion->text));
    m_expanding = false;
    return true;
}

void CTextInputPage::RememberSpoken(const std::string &t, bool wholeSentences)
{
    std::vector<std::string> sentences = m_sentences.Add(platform::AnsiToUtf8(t));
    if (wholeSentences)
        if (std::optional<std::string> rest = m_sentences.Flush())
            sentences.push_back(std::move(*rest));
    if (sentences.empty())
        return;
    // Loaded again first: the phrase program may have changed the store meanwhile.
    platform::WString stamp;
    MakeTimestamp(stamp);
    LoadPhraseStore(m_phrases, DialogLanguage(m_record), stamp);
    for (std::string &sentence : sentences)
        m_phrases.AddToHistory(std::move(sentence));
    // Not synced: the list is a convenience, and a sync would hold up typing.
    SavePhraseStore(m_phrases, PhraseStorePath, platform::Durability::Plain);
}

void CTextInputPage::OnRead()
{
    if (std::optional<std::string> t = NewText())
        SpeakNewText(*t);
    else
        m_text->setFocus();
    // Also runs when nothing was new. After a deletion this pulls the mark back to the shorter
    // length, so text typed from there on counts as new.
    m_spokenUpTo = m_lastLength;
}

void CTextInputPage::OnRepeat()
{
    if (m_lastSpoken && !m_lastSpoken->empty()) {
        // HandOver assigns to m_lastSpoken while still holding a reference to its argument, so it
        // is given a separate string.
        const std::string copy = *m_lastSpoken;
        SpeakText(copy);
    }
}

void CTextInputPage::OnClear()
{
    m_text->setPlainText(QString());
    // With the old mark left in place, the first characters typed into the emptied edit would
    // count as already spoken.
    m_spokenUpTo = 0;
    m_lastLength = 0;
    m_text->setFocus();
}

std::unique_ptr<QMenu> CTextInputPage::BuildMenu(QWidget *owner) const
{
    auto menu = std::make_unique<QMenu>(owner);
    const bool german = DialogLanguage(m_record) == 0;
    for (const MenuRow &row : kMenu) {
        if (row.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(ToQString(german ? row.german : row.english));
        action->setData(row.command);
        // The current language and mode are checked, so they are seen and heard.
        const bool current = (IsLanguageCommand(row.command) && row.command == 1210 + m_languageNumber)
            || (IsModeCommand(row.command) && row.command - CmdLanguageEnd == m_speakMode)
            || (row.command == CmdDetectLanguage && doclang::TypedDetectionOn())
            || (row.command == CmdPrediction && m_prediction && m_prediction->PredictionOn());
        // The switches say their state either way.
        if (current || row.command == CmdDetectLanguage || row.command == CmdPrediction) {
            action->setCheckable(true);
            action->setChecked(current);
        }
    }
    return menu;
}

void CTextInputPage::OnMenu()
{
    std::unique_ptr<QMenu> menu = BuildMenu(m_menuButton);
    const QAction *chosen = menu->exec(mapToGlobal(QPoint(0, 0)));
    // A menu closed without a choice gives a null action and so command 0, which ApplyMenuChoice
    // ignores. The number is read while the menu lives, as its actions go with it.
    const int command = chosen ? chosen->data().toInt() : 0;
    ApplyMenuChoice(command);
}

void CTextInputPage::ApplyMenuChoice(int command)
{
    if (command == 0)
        return;
    if (command == CmdPrediction || command == CmdForgetLearnt) {
        ApplyPredictionCommand(command);
        return;
    }
    SettingsRecord fresh {};
    bool loaded = false;
    if (IsLanguageCommand(command))
        loaded = LoadSettings(fresh) == 0;
    if (IsModeCommand(command))
        m_speakMode = command - CmdLanguageEnd;

    if (IsLanguageCommand(command))
        fresh.ValUsedLang = UsedLangOfCommand(command, fresh.ValUsedLang);
    else if (command == CmdWordByWord || command == CmdSentence)
        m_readButton->setEnabled(false);
    else if (command == CmdBlock)
        m_readButton->setEnabled(true);
    else if (command == CmdSound)
        platform::ui::DefaultBeep();
    else if (command == CmdDetectLanguage)
        doclang::SaveTypedDetection(!doclang::TypedDetectionOn());
    else if (command == CmdCorrectWord)
        CorrectWord();

    if (IsLanguageCommand(command)) {
        // A record that could not be loaded would overwrite the other settings
        // with zeros; the language is then used on this page only.
        if (loaded)
            SaveSettings(fresh);
        else
            qCDebug(lcTextInput) << "settings cannot be loaded; the chosen language is not stored";
        m_languageNumber = command - 1210;
        if (m_prediction)
            m_prediction->SetLanguage(m_languageNumber);
        SpeakText(TestPhrase);
    }
    if (command >= CmdGerman && command < CmdModeEnd) {
        const std::string label = ButtonLabel(m_languageNumber, m_speakMode, DialogLanguage(m_record));
        SetItemText(IDC_MENU, QString::fromLatin1(label.c_str()));
        UpdateKeyNames();
    }
}

void CTextInputPage::CorrectWord()
{
    const std::string word = m_lastSpoken ? LastWord(*m_lastSpoken) : std::string();
    const platform::WString wide = platform::AnsiToUnicode(word);
    // The page's languages are 1 (German) to 5 (Italian), the dialog's from 0.
    CPronunciationDialog dialog(m_record, m_languageNumber - 1, ToQString(wide), this);
    m_correcting = &dialog;
    dialog.DoModal();
    m_correcting = nullptr;
    m_text->setFocus(); // typing goes on where it was
}

void CTextInputPage::OnStore()
{
    ReadOwnVoiceOption();
    const platform::WString wide = EditText(m_text);
    if (wide.empty()) {
        m_text->setFocus();
        return;
    }
    const std::string t = platform::UnicodeToAnsi(wide);
    const std::string body = m_ownVoiceOn ? m_ownVoice.ConvertText(t) : t;

    platform::CreateDirectory(kMyDocuments);
    platform::CreateDirectory(StoreFolder);
    const platform::WString name = StoreName(wide, m_timestamp());
    const platform::WString folder = StoreFolder;
    const platform::WString txtPath = folder + u"\\" + name + u".TXT";
    // The confirmation is only spoken for a text that was really saved.
    if (!platform::DirectoryExists(StoreFolder) || !platform::WriteWholeFile(txtPath, t)) {
        qCDebug(lcTextInput) << "the text cannot be stored in" << ToQString(txtPath);
        platform::ui::DefaultBeep();
        return;
    }
    // The engine writes the file in the format its ending names, with the
    // user's own recordings in it as the WAV has them; an unknown format: WAV.
    uint32_t format = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValWavFormat", format);
    const std::string audioPath
        = platform::UnicodeToAnsi(folder + u"\\" + name + ConversionEndings[format < ConversionFormats ? format : 0]);
    const std::string handOver = StoreHandOver(audioPath, body, DialogLanguage(m_record));
    if (!m_clipboard.PutText(handOver.c_str()))
        qCDebug(lcTextInput) << "the clipboard channel cannot be opened; the WAV file is not made";
}

void CTextInputPage::SetOwnVoiceLook()
{
    SetItemText(IDC_OWN_VOICE, QStringLiteral("My"));
    m_ownVoiceButton->SetColors(kBlack, m_ownVoiceOn ? kOwnVoiceOnFace : kOwnVoiceOffFace);
    UpdateKeyNames();
}

void CTextInputPage::UpdateKeyNames()
{
    const bool german = DialogLanguage(m_record) == 0;
    auto text = [german](const char16_t *de, const char16_t *en) { return QString::fromUtf16(german ? de : en); };
    for (const KeyName &key : kKeyNames)
        SetItemName(key.id, text(key.german, key.english), key.id != IDC_TEXT);
    // The own-voice key shows its state by colour; the name says it.
    SetItemName(IDC_OWN_VOICE,
        m_ownVoiceOn ? text(u"Eigene Stimme: an", u"Own voice: on") : text(u"Eigene Stimme: aus", u"Own voice: off"),
        true);
    // The mode key names language and mode in full, as its menu does.
    const int languageCommand = m_languageNumber >= 1 && m_languageNumber <= 5 ? 1210 + m_languageNumber : CmdItalian;
    const int modeCommand = m_speakMode == textinput::WordByWord ? CmdWordByWord
        : m_speakMode == textinput::BlockWise                    ? CmdBlock
                                                                 : CmdSentence;
    const MenuRow *language = MenuRowOf(languageCommand);
    const MenuRow *mode = MenuRowOf(modeCommand);
    if (language && mode)
        SetItemName(IDC_MENU,
            text(u"Sprache und Ausgabe: ", u"Language and output: ") + text(language->german, language->english)
                + QStringLiteral(", ") + text(mode->german, mode->english),
            true);
}

void CTextInputPage::OnOwnVoice()
{
    m_ownVoiceOn = !m_ownVoiceOn;
    // The new state has to reach the store, because HandOver and OnStore read the switch back from
    // there before using it.
    SaveOwnVoice(m_ownVoiceOn);
    SetOwnVoiceLook();
}

void CTextInputPage::OnPhrases()
{
    char path[PhrasePathBufferSize];
    // Read at each click, but from the configuration loaded when the page opened; a changed file
    // counts only after the page is opened again.
    m_ini->GetString(kPathSection, kPhrasesPathKey, path, sizeof path, DefaultPhraseProgram);
    if (!platform::CreateProcess(platform::AnsiToUnicode(path)))
        qCDebug(lcTextInput) << "the phrase program cannot be started:" << path;
}
