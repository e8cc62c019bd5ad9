// The pronunciation dictionary dialog; see PronunciationDialog.h.
#include "PronunciationDialog.h"

#include "CodePage.h"
#include "DocumentListing.h"
#include "Files.h"
#include "MessageBox.h"
#include "MessageHelpers.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPronunciation, "narrel.config.pronunciation")

struct LanguageName
{
    const char16_t *german;
    const char16_t *english;
};
constexpr LanguageName kLanguageNames[] = {
    { u"Deutsch", u"German" },
    { u"Englisch", u"English" },
    { u"Französisch", u"French" },
    { u"Spanisch", u"Spanish" },
    { u"Italienisch", u"Italian" },
};
static_assert(std::size(kLanguageNames) == std::size(CPronunciationDialog::kLanguages));

constexpr LanguageName kKinds[] = {
    { u"Ganzes Wort", u"Whole word" },
    { u"Wortteil", u"Part of a word" },
    { u"Regulärer Ausdruck", u"Regular expression" },
};

QString Q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

platform::WString Wide(const QString &text)
{
    return platform::WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace

CPronunciationDialog::CPronunciationDialog(
    const SettingsRecord &record, int language, const QString &newWord, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_record(record)
    , m_language(language >= 0 && language < static_cast<int>(std::size(kLanguages)) ? language : 0)
    , m_newWord(newWord)
{
    m_english = settings::speak::dialogLanguage.Get(record.ValSpeak) == 1;
    // The service speaks typed text, and so "Listen", only while the read
    // state is 1: it is while the dialog is open, and as it was afterwards.
    SettingsRecord state = record;
    if (LoadReadState(state) == 0)
        m_readState = state.ValRdState;
    state.ValRdState = 1;
    SaveReadState(state);
}

CPronunciationDialog::~CPronunciationDialog()
{
    SettingsRecord state = m_record;
    state.ValRdState = m_readState;
    SaveReadState(state);
}

QString CPronunciationDialog::Text(const char16_t *german, const char16_t *english) const
{
    return Q(m_english ? english : german);
}

platform::WString CPronunciationDialog::FilePath() const
{
    return config::DocumentFolder(config::DataRoot(m_record)) + Wide(PronunciationFileName(Q(kLanguages[m_language])));
}

QString CPronunciationDialog::Status() const
{
    return m_status ? m_status->text() : QString();
}

bool CPronunciationDialog::OnInitDialog()
{
    m_languageBox = Item<QComboBox>(IDC_LANGUAGE);
    m_list = Item<QListWidget>(IDC_ENTRIES);
    m_written = Item<QLineEdit>(IDC_WRITTEN);
    m_said = Item<QLineEdit>(IDC_SAID);
    m_kind = Item<QComboBox>(IDC_KIND);
    m_case = Item<QCheckBox>(IDC_CASE);
    m_status = Item<QLabel>(IDC_STATUS);
    if (!m_languageBox || !m_list || !m_written || !m_said || !m_kind || !m_case || !m_status)
        return true;

    setWindowTitle(Text(u"Aussprache", u"Pronunciation"));
    for (const LanguageName &name : kLanguageNames)
        m_languageBox->addItem(Text(name.german, name.english));
    for (const LanguageName &kind : kKinds)
        m_kind->addItem(Text(kind.german, kind.english));
    m_status->setWordWrap(true);
    if (m_english) {
        SetItemText(IDC_LANGUAGE_LABEL, QStringLiteral("Language"));
        SetItemText(IDC_WRITTEN_LABEL, QStringLiteral("Written"));
        SetItemText(IDC_SAID_LABEL, QStringLiteral("Said"));
        SetItemText(IDC_CASE, QStringLiteral("Match case"));
        SetItemText(IDC_NEW, QStringLiteral("New"));
        SetItemText(IDC_SAVE, QStringLiteral("Save"));
        SetItemText(IDC_REMOVE, QStringLiteral("Remove"));
        SetItemText(IDC_LISTEN, QStringLiteral("Listen"));
        SetItemText(IDCANCEL, QStringLiteral("Close"));
    }
    // The labels stand beside their fields; a screen reader hears the same names.
    SetItemName(IDC_LANGUAGE, Text(u"Sprache", u"Language"));
    SetItemName(IDC_ENTRIES, Text(u"Einträge", u"Entries"));
    SetItemName(IDC_WRITTEN, Text(u"Geschrieben", u"Written"));
    SetItemName(IDC_SAID, Text(u"Gesprochen, Text oder [[Phoneme]]", u"Said, a text or [[phonemes]]"));
    SetItemName(IDC_KIND, Text(u"Art des Eintrags", u"Kind of entry"));
    if (auto *label = Item<QLabel>(IDC_WRITTEN_LABEL))
        label->setBuddy(m_written);
    if (auto *label = Item<QLabel>(IDC_SAID_LABEL))
        label->setBuddy(m_said);
    if (auto *label = Item<QLabel>(IDC_LANGUAGE_LABEL))
        label->setBuddy(m_languageBox);

    m_languageBox->setCurrentIndex(m_language);
    connect(m_languageBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_language = index;
        Load();
        Fill(-1);
        OnNew();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, &CPronunciationDialog::ShowLine);
    OnClicked(IDC_NEW, [this] { OnNew(); });
    OnClicked(IDC_SAVE, [this] { OnSave(); });
    OnClicked(IDC_REMOVE, [this] { OnRemove(); });
    OnClicked(IDC_LISTEN, [this] { OnListen(); });

    Load();
    Fill(-1);
    OnNew();
    if (!m_newWord.isEmpty()) {
        m_written->setText(m_newWord);
        m_said->setFocus();
    }
    return false; // the focus is in the field to write
}

void CPronunciationDialog::Load()
{
    std::string bytes;
    m_lines.clear();
    if (platform::ReadWholeFile(FilePath(), bytes))
        m_lines = ReadPronunciationLines(bytes);
}

// The list: every entry and every refused line, in file order.
void CPronunciationDialog::Fill(int selectLine)
{
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_rows.clear();
    int select = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const PronunciationLine &line = m_lines[i];
        if (!line.entry && line.problem.empty())
            continue;
        QString shown = line.entry ? FormatPronunciationLine(*line.entry)
                                   : Text(u"Abgelehnt: ", u"Refused: ") + line.text.trimmed();
        if (static_cast<int>(i) == selectLine)
            select = static_cast<int>(m_rows.size());
        m_rows.push_back(static_cast<int>(i));
        m_list->addItem(shown);
    }
    m_list->setCurrentRow(select);
}

int CPronunciationDialog::SelectedLine() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : -1;
}

void CPronunciationDialog::ShowLine(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    const PronunciationLine &line = m_lines[static_cast<size_t>(m_rows[static_cast<size_t>(row)])];
    if (line.entry) {
        const PronunciationEntry &e = *line.entry;
        m_written->setText(e.written);
        m_said->setText(e.phonemes ? QStringLiteral("[[") + e.said + QStringLiteral("]]") : e.said);
        m_kind->setCurrentIndex(static_cast<int>(e.match));
        m_case->setChecked(e.matchCase);
        m_status->clear();
    } else {
        m_written->setText(line.text.trimmed());
        m_said->clear();
        m_kind->setCurrentIndex(0);
        m_case->setChecked(false);
        m_status->setText(Text(u"Diese Zeile wird nicht angewandt: ", u"This line is not applied: ")
            + QString::fromStdString(line.problem));
    }
}

void CPronunciationDialog::OnNew()
{
    {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
    m_written->clear();
    m_said->clear();
    m_kind->setCurrentIndex(0);
    m_case->setChecked(false);
    m_written->setFocus();
}

void CPronunciationDialog::OnOK()
{
    OnSave();
}

// The fields as the line that will stand in the file, read back as the engine
// reads it.
PronunciationLine CPronunciationDialog::TypedLine() const
{
    PronunciationEntry typed;
    typed.match = static_cast<PronunciationEntry::Match>(std::max(m_kind->currentIndex(), 0));
    typed.matchCase = m_case->isChecked();
    typed.written = m_written->text().trimmed();
    typed.said = m_said->text().trimmed(); // phonemes keep their brackets: the line is parsed again
    PronunciationLine line;
    line.text = FormatPronunciationLine(typed);
    line.entry = ParsePronunciationLine(line.text, line.problem);
    return line;
}

// Puts the format's head before the lines of a file that has none, so the
// lines' positions are those of the file written.
int CPronunciationDialog::EnsureHead()
{
    if (!m_lines.empty() && m_lines.front().text.startsWith(u'#'))
        return 0;
    std::vector<PronunciationLine> head
        = ReadPronunciationLines(WritePronunciationLines({}, Q(kLanguages[m_language])));
    m_lines.insert(m_lines.begin(), head.begin(), head.end());
    return static_cast<int>(head.size());
}

void CPronunciationDialog::OnSave()
{
    if (m_written->text().trimmed().isEmpty()) {
        Tell(Q(u"Bitte geben Sie ein, was geschrieben steht."), Q(u"Please type what is written."));
        m_written->setFocus();
        return;
    }
    const PronunciationLine line = TypedLine();
    if (!line.entry) {
        Tell(Q(u"Nicht gesichert: ") + QString::fromStdString(line.problem),
            Q(u"Not saved: ") + QString::fromStdString(line.problem));
        return;
    }
    int at = SelectedLine();
    const int head = EnsureHead();
    if (at >= 0) {
        at += head;
        m_lines[static_cast<size_t>(at)] = line;
    } else {
        m_lines.push_back(line);
        at = static_cast<int>(m_lines.size()) - 1;
    }
    if (!Write())
        return;
    Fill(at);
    m_status->setText(Text(u"Gesichert: ", u"Saved: ") + line.text);
}

void CPronunciationDialog::OnRemove()
{
    const int at = SelectedLine();
    if (at < 0) {
        platform::ui::DefaultBeep();
        return;
    }
    const QString removed = m_lines[static_cast<size_t>(at)].text.trimmed();
    m_lines.erase(m_lines.begin() + at);
    if (!Write())
        return;
    // The entry that took its place is selected, else the one before.
    int next = -1;
    for (int i = at; i < static_cast<int>(m_lines.size()) && next < 0; ++i)
        if (m_lines[static_cast<size_t>(i)].entry || !m_lines[static_cast<size_t>(i)].problem.empty())
            next = i;
    for (int i = at - 1; i >= 0 && next < 0; --i)
        if (m_lines[static_cast<size_t>(i)].entry || !m_lines[static_cast<size_t>(i)].problem.empty())
            next = i;
    Fill(next);
    if (next < 0)
        OnNew();
    else
        ShowLine(m_list->currentRow());
    m_status->setText(Text(u"Gelöscht: ", u"Removed: ") + removed);
    m_list->setFocus();
}

// The written word through the service, with the dictionary as saved; an entry
// typed but not saved yet is saved first, so it is heard as it will sound.
void CPronunciationDialog::OnListen()
{
    const int selected = SelectedLine();
    const bool saved = selected >= 0 && m_lines[static_cast<size_t>(selected)].entry
        && FormatPronunciationLine(*m_lines[static_cast<size_t>(selected)].entry) == TypedLine().text;
    if (!saved) {
        OnSave();
        if (SelectedLine() < 0)
            return;
    }
    const PronunciationLine &line = m_lines[static_cast<size_t>(SelectedLine())];
    if (!line.entry)
        return;
    QString sample = line.entry->written;
    if (line.entry->match == PronunciationEntry::Match::Regex) {
        // A pattern is no text: its replacement is heard, without its groups.
        if (line.entry->phonemes) {
            Tell(Q(u"Phoneme eines regulären Ausdrucks sind erst im Text zu hören."),
                Q(u"The phonemes of a regular expression are heard in a text only."));
            return;
        }
        sample = line.entry->said;
        sample.remove(QRegularExpression(QStringLiteral("\\\\[0-9]")));
    }
    const std::string text = platform::UnicodeToAnsi(Wide(sample));
    if (!m_clipboard.PutText(text.c_str())) {
        qCDebug(lcPronunciation) << "the clipboard channel cannot be opened; nothing is heard";
        platform::ui::DefaultBeep();
    }
}

bool CPronunciationDialog::Write()
{
    const std::string bytes = WritePronunciationLines(m_lines, Q(kLanguages[m_language]));
    // The document folder is made by the installation; a device without it gets it now.
    platform::CreateDirectory(config::DocumentFolder(config::DataRoot(m_record)));
    if (!platform::WriteWholeFile(FilePath(), bytes, platform::Durability::Synced)) {
        Tell(Q(u"Das Wörterbuch kann nicht gesichert werden (ist der Speicher voll?)."),
            Q(u"The dictionary cannot be saved (is the storage full?)."));
        Load(); // what the file holds, unchanged
        Fill(-1);
        return false;
    }
    return true;
}

// A refusal or a failure: in the status line, and in a message box, which a
// screen reader reads out as it opens.
void CPronunciationDialog::Tell(const QString &german, const QString &english)
{
    m_status->setText(m_english ? english : german);
    ShowMessage(m_english ? 1 : 0, Wide(german), Wide(english), Wide(Text(u"Aussprache", u"Pronunciation")));
}
