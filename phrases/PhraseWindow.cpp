// The phrase program's window; see PhraseWindow.h.
#include "PhraseWindow.h"

#include "AccessibleList.h"
#include "CodePage.h"
#include "DialogBuilder.h"
#include "MessageBox.h"
#include "SettingsStore.h"
#include "Timestamp.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPhraseWindow, "narrel.phrases.window", QtInfoMsg)

namespace {

// Pixel sizes at dialog scale 1 (a 240 x 320 screen); larger screens multiply them.
constexpr int kPhraseFontPixels = 15;
constexpr int kCategoryFontPixels = 13;
constexpr int kButtonFontPixels = 13;
constexpr int kButtonHeight = 34;
constexpr int kEntryPadding = 5;
constexpr int kWindowWidth = 236;
constexpr int kWindowHeight = 300;
constexpr int kTitleRoom = 40;
// The chosen entry in white on dark blue (8.6:1), whether the list has the focus or not.
constexpr const char *kSelected = "QListView::item:selected { background: #1d4f91; color: white; }";

struct ButtonText
{
    const char16_t *captionDe;
    const char16_t *captionEn;
    const char16_t *nameDe;
    const char16_t *nameEn;
};

// Short captions for the narrow screen; the names say them in full, with their key.
constexpr ButtonText kButtons[] = {
    { u"Neu", u"New", u"Neuer Eintrag (Einfügen)", u"New entry (Insert)" },
    { u"Änd", u"Edit", u"Eintrag ändern (F2)", u"Change entry (F2)" },
    { u"Lö", u"Del", u"Eintrag löschen (Entfernen)", u"Delete entry (Delete)" },
    { u"▲", u"▲", u"Eintrag nach oben (Alt+Pfeil hoch)", u"Move entry up (Alt+Up)" },
    { u"▼", u"▼", u"Eintrag nach unten (Alt+Pfeil runter)", u"Move entry down (Alt+Down)" },
    { u"…", u"…", u"Menü: Kategorien und Beenden (F10)", u"Menu: categories and quit (F10)" },
};

QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QFont ScaledFont(int pixels, double scale)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(pixels * scale + 0.5)));
    return font;
}

// The edit dialog of a phrase, a category or an abbreviation: labelled fields, OK and Cancel.
std::optional<QStringList> AskWithDialog(
    QWidget *parent, uint32_t language, const QString &title, const std::vector<CPhraseWindow::Field> &fields)
{
    const double scale = platform::ui::DialogScale();
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setFont(ScaledFont(kPhraseFontPixels, scale));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    std::vector<QLineEdit *> edits;
    for (const CPhraseWindow::Field &field : fields) {
        auto *edit = new QLineEdit(field.text, &dialog);
        edit->setAccessibleName(field.label);
        edit->setMinimumHeight(static_cast<int>(kButtonHeight * scale));
        form->addRow(field.label, edit);
        edits.push_back(edit);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(language == 0 ? QStringLiteral("OK") : QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(language == 0 ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
    for (QAbstractButton *button : buttons->buttons())
        button->setMinimumHeight(static_cast<int>(kButtonHeight * scale));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(static_cast<int>(kWindowWidth * scale), dialog.sizeHint().height());
    if (!edits.empty())
        edits.front()->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList texts;
    for (QLineEdit *edit : edits)
        texts << edit->text();
    return texts;
}

bool ConfirmWithBox(QWidget *parent, uint32_t language, const QString &question)
{
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Narrel"), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(language == 0 ? QStringLiteral("Ja") : QStringLiteral("Yes"));
    box.button(QMessageBox::No)->setText(language == 0 ? QStringLiteral("Nein") : QStringLiteral("No"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool SpeakAsTyped(CClipboardText &clipboard, const std::string &utf8, bool *readStateSet)
{
    // The service takes text from the channel only while ValRdState is 1, as
    // while the text input page is shown.
    SettingsRecord state;
    if (LoadReadState(state) != 0 || state.ValRdState != 1) {
        state.ValRdState = 1;
        if (SaveReadState(state) != 0)
            qCInfo(lcPhraseWindow) << "ValRdState cannot be set; the phrase may not be heard";
        else if (readStateSet)
            *readStateSet = true;
    }
    return clipboard.PutJoined(platform::Utf8ToAnsi(utf8));
}

CPhraseWindow::CPhraseWindow(uint32_t dialogLanguage, QWidget *parent)
    : QWidget(parent)
    , m_language(dialogLanguage)
{
    const double scale = platform::ui::DialogScale();
    setWindowTitle(T(u"Narrel: Redewendungen", u"Narrel: Phrases"));
    setAccessibleName(windowTitle());
    m_ask = [this](const QString &title, const std::vector<Field> &fields) {
        return AskWithDialog(this, m_language, title, fields);
    };
    m_confirm = [this](const QString &question) { return ConfirmWithBox(this, m_language, question); };

    auto *layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(3 * scale);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(margin);

    auto *categoryLabel = new QLabel(T(u"&Kategorie", u"&Category"), this);
    categoryLabel->setFont(ScaledFont(kCategoryFontPixels, scale));
    m_categories = new QListWidget(this);
    m_categories->setFont(ScaledFont(kCategoryFontPixels, scale));
    m_categories->setAccessibleName(T(u"Kategorien", u"Categories"));
    categoryLabel->setBuddy(m_categories);
    m_categories->setStyleSheet(
        QStringLiteral("QListView::item { padding: %1px; } %2").arg(int(kEntryPadding * scale)).arg(kSelected));
    // Three entries show at once; the list scrolls.
    const int categoryRow = QFontMetrics(m_categories->font()).height() + 2 * int(kEntryPadding * scale);
    m_categories->setFixedHeight(3 * categoryRow + 2 * m_categories->frameWidth() + 2);

    auto *phraseLabel = new QLabel(T(u"&Redewendungen", u"&Phrases"), this);
    phraseLabel->setFont(ScaledFont(kCategoryFontPixels, scale));
    m_phrases = new QListWidget(this);
    m_phrases->setFont(ScaledFont(kPhraseFontPixels, scale));
    m_phrases->setWordWrap(true);
    m_phrases->setResizeMode(QListView::Adjust);
    m_phrases->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_phrases->setStyleSheet(QStringLiteral("QListView::item { padding: %1px; border-bottom: 1px solid #c0c0c0; } %2")
                                 .arg(int(kEntryPadding * scale))
                                 .arg(kSelected));
    phraseLabel->setBuddy(m_phrases);

    auto *row = new QHBoxLayout;
    row->setSpacing(static_cast<int>(2 * scale));
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonText &text = kButtons[i];
        auto *button = new QPushButton(T(text.captionDe, text.captionEn), this);
        button->setFont(ScaledFont(kButtonFontPixels, scale));
        button->setMinimumHeight(static_cast<int>(kButtonHeight * scale));
        button->setMinimumWidth(static_cast<int>(kButtonHeight * scale * 0.9));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoDefault(false);
        button->setAccessibleName(T(text.nameDe, text.nameEn));
        button->setToolTip(button->accessibleName());
        m_buttons[i] = button;
        row->addWidget(button, i < UpButton ? 3 : 2);
    }
    connect(m_buttons[NewButton], &QPushButton::clicked, this, [this] { AddEntry(); });
    connect(m_buttons[ChangeButton], &QPushButton::clicked, this, [this] { ChangeEntry(); });
    connect(m_buttons[DeleteButton], &QPushButton::clicked, this, [this] { DeleteEntry(); });
    connect(m_buttons[UpButton], &QPushButton::clicked, this, [this] { MoveEntry(-1); });
    connect(m_buttons[DownButton], &QPushButton::clicked, this, [this] { MoveEntry(1); });
    connect(m_buttons[MenuButton], &QPushButton::clicked, this, [this] { ShowMenu(); });

    m_status = new QLabel(this);
    m_status->setFont(ScaledFont(kCategoryFontPixels, scale));
    m_status->setWordWrap(true);
    m_status->setAccessibleName(T(u"Meldung", u"Message"));

    layout->addWidget(categoryLabel);
    layout->addWidget(m_categories);
    layout->addWidget(phraseLabel);
    layout->addWidget(m_phrases, 1);
    layout->addLayout(row);
    layout->addWidget(m_status);

    setTabOrder(m_categories, m_phrases);
    setTabOrder(m_phrases, m_buttons[0]);
    for (int i = 1; i < ButtonCount; ++i)
        setTabOrder(m_buttons[i - 1], m_buttons[i]);

    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            Fill(row, 0);
    });
    connect(m_phrases, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A tap speaks at once; the keyboard speaks with Enter or Space (eventFilter).
    connect(m_phrases, &QListWidget::clicked, this, [this](const QModelIndex &index) { SpeakEntry(index.row()); });
    m_categories->installEventFilter(this);
    m_phrases->installEventFilter(this);
    platform::ui::ReportEntryFocusAfterList(m_categories);
    platform::ui::ReportEntryFocusAfterList(m_phrases);

    // Within the screen's free area, with room for the window's title bar.
    QSize size(static_cast<int>(kWindowWidth * scale), static_cast<int>(kWindowHeight * scale));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        if (free.height() > 0 && size.height() > free.height() - kTitleRoom)
            size.setHeight(std::max(free.height() - kTitleRoom, size.height() / 2));
    }
    resize(size);
}

QString CPhraseWindow::T(const char16_t *german, const char16_t *english) const
{
    return QString::fromUtf16(m_language == 0 ? german : english);
}

QPushButton *CPhraseWindow::Button(int index) const
{
    return index >= 0 && index < ButtonCount ? m_buttons[index] : nullptr;
}

CPhraseWindow::Kind CPhraseWindow::CurrentKind() const
{
    const int row = m_categories->currentRow();
    const int users = static_cast<int>(m_store.categories.size());
    if (row == users)
        return Kind::History;
    if (row == users + 1)
        return Kind::Abbreviations;
    return Kind::Phrases;
}

int CPhraseWindow::CurrentCategory() const
{
    const int row = m_categories->currentRow();
    return row >= 0 && row < static_cast<int>(m_store.categories.size()) ? row : -1;
}

void CPhraseWindow::Reload()
{
    platform::WString stamp;
    MakeTimestamp(stamp);
    const PhraseLoad load = LoadPhraseStore(m_store, m_language, stamp);
    if (load.status == PhraseLoad::Status::Damaged) {
        const QString aside = QString::fromUtf16(load.setAside.data(), static_cast<qsizetype>(load.setAside.size()));
        const QString de = aside.isEmpty()
            ? QStringLiteral("Die Datei der Redewendungen ist beschädigt und kann nicht beiseitegelegt werden. "
                             "Es gelten die Start-Redewendungen.")
            : QStringLiteral("Die Datei der Redewendungen war beschädigt. Sie wurde als %1 aufbewahrt; "
                             "neue Redewendungen wurden angelegt.")
                  .arg(aside);
        const QString en = aside.isEmpty()
            ? QStringLiteral("The phrase file is damaged and cannot be set aside. The starter phrases are used.")
            : QStringLiteral("The phrase file was damaged. It was kept as %1; a new phrase file was started.")
                  .arg(aside);
        ShowStatus(m_language == 0 ? de : en);
        platform::ui::MessageBoxStop(
            (m_language == 0 ? de : en).toStdU16String(), u"Narrel", static_cast<int>(m_language != 0));
    }
    Fill(std::max(0, m_categories->currentRow()), std::max(0, m_phrases->currentRow()));
}

void CPhraseWindow::Fill(int categoryRow, int entryRow)
{
    m_filling = true;
    m_categories->clear();
    for (const PhraseCategory &category : m_store.categories) {
        auto *item = new QListWidgetItem(FromUtf8(category.name), m_categories);
        item->setData(Qt::AccessibleTextRole,
            FromUtf8(category.name) + T(u", %1 Redewendungen", u", %1 phrases").arg(category.phrases.size()));
    }
    new QListWidgetItem(T(u"Zuletzt gesprochen", u"Recently spoken"), m_categories);
    new QListWidgetItem(T(u"Abkürzungen", u"Abbreviations"), m_categories);
    categoryRow = std::clamp(categoryRow, 0, m_categories->count() - 1);
    m_categories->setCurrentRow(categoryRow);
    m_filling = false;

    m_phrases->clear();
    switch (CurrentKind()) {
    case Kind::Phrases:
        for (const std::string &phrase : m_store.categories[static_cast<size_t>(categoryRow)].phrases)
            new QListWidgetItem(FromUtf8(phrase), m_phrases);
        break;
    case Kind::History:
        for (const std::string &sentence : m_store.history)
            new QListWidgetItem(FromUtf8(sentence), m_phrases);
        break;
    case Kind::Abbreviations:
        for (const Abbreviation &a : m_store.abbreviations) {
            auto *item
                = new QListWidgetItem(FromUtf8(a.shortForm) + QStringLiteral(" → ") + FromUtf8(a.text), m_phrases);
            item->setData(Qt::AccessibleTextRole,
                T(u"%1 wird zu: %2", u"%1 becomes: %2").arg(FromUtf8(a.shortForm), FromUtf8(a.text)));
        }
        break;
    }
    if (m_phrases->count() > 0)
        m_phrases->setCurrentRow(std::clamp(entryRow, 0, m_phrases->count() - 1));
    m_phrases->setAccessibleName(m_categories->currentItem() ? m_categories->currentItem()->text() : QString());
    UpdateButtons();
}

void CPhraseWindow::UpdateButtons()
{
    const Kind kind = CurrentKind();
    const bool entry = m_phrases->currentRow() >= 0;
    const int row = m_phrases->currentRow();
    const bool ordered = kind == Kind::Phrases;
    m_buttons[NewButton]->setEnabled(kind != Kind::History);
    m_buttons[ChangeButton]->setEnabled(entry && kind != Kind::History);
    m_buttons[DeleteButton]->setEnabled(entry);
    m_buttons[UpButton]->setEnabled(ordered && entry && row > 0);
    m_buttons[DownButton]->setEnabled(ordered && entry && row + 1 < m_phrases->count());
}

void CPhraseWindow::ShowStatus(const QString &text)
{
    m_status->setText(text);
    m_status->setAccessibleDescription(text);
}

bool CPhraseWindow::Refresh()
{
    platform::WString stamp;
    MakeTimestamp(stamp);
    CPhraseStore fresh;
    const PhraseLoad load = LoadPhraseStore(fresh, m_language, stamp);
    if (load.status == PhraseLoad::Status::Damaged) {
        // What the window shows is not what is on disk any more; show the fresh store first.
        Reload();
        return false;
    }
    // Only this program changes categories and abbreviations; the text input
    // page adds to the history meanwhile, which is kept.
    m_store.history = fresh.history;
    return true;
}

bool CPhraseWindow::Save()
{
    if (SavePhraseStore(m_store))
        return true;
    ShowStatus(T(u"Die Redewendungen können nicht gespeichert werden (ist der Speicher voll?).",
        u"The phrases cannot be saved (is the storage full?)."));
    platform::ui::DefaultBeep();
    return false;
}

void CPhraseWindow::SpeakCurrent()
{
    SpeakEntry(m_phrases->currentRow());
}

void CPhraseWindow::SpeakEntry(int row)
{
    if (row < 0 || row >= m_phrases->count())
        return;
    const size_t index = static_cast<size_t>(row);
    std::string text;
    switch (CurrentKind()) {
    case Kind::Phrases:
        text = m_store.categories[static_cast<size_t>(CurrentCategory())].phrases[index];
        break;
    case Kind::History:
        text = m_store.history[index];
        break;
    case Kind::Abbreviations:
        text = m_store.abbreviations[index].text;
        break;
    }
    if (!SpeakAsTyped(m_clipboard, text, &m_readStateSet)) {
        ShowStatus(T(u"Der Sprachdienst ist nicht erreichbar; die Redewendung wurde nicht gesprochen.",
            u"The speech service cannot be reached; the phrase was not spoken."));
        platform::ui::DefaultBeep();
        return;
    }
    m_lastSpoken = text;
    ShowStatus(T(u"Gesprochen: %1", u"Spoken: %1").arg(FromUtf8(text)));
}

void CPhraseWindow::AddEntry()
{
    const Kind kind = CurrentKind();
    if (kind == Kind::History)
        return;
    const int category = CurrentCategory();
    const int row = m_phrases->currentRow();
    if (kind == Kind::Abbreviations) {
        const std::optional<QStringList> texts = m_ask(T(u"Neue Abkürzung", u"New abbreviation"),
            { { T(u"Abkürzung (Buchstaben und Ziffern)", u"Abbreviation (letters and digits)"), {} },
                { T(u"Wird zu", u"Becomes"), {} } });
        if (!texts || texts->size() != 2 || !Refresh())
            return;
        if (!m_store.SetAbbreviation(ToUtf8((*texts)[0]), ToUtf8((*texts)[1]))) {
            ShowStatus(T(u"Eine Abkürzung besteht aus 1 bis 16 Buchstaben und Ziffern und hat einen Text.",
                u"An abbreviation is 1 to 16 letters and digits, and has a text."));
            return;
        }
        if (Save()) {
            const std::string shortForm = ToUtf8((*texts)[0].trimmed());
            int at = 0;
            for (size_t i = 0; i < m_store.abbreviations.size(); ++i)
                if (m_store.FindAbbreviation(shortForm) == &m_store.abbreviations[i])
                    at = static_cast<int>(i);
            Fill(m_categories->currentRow(), at);
        }
        return;
    }
    const std::optional<QStringList> texts
        = m_ask(T(u"Neue Redewendung", u"New phrase"), { { T(u"Redewendung", u"Phrase"), {} } });
    if (!texts || texts->isEmpty() || !Refresh())
        return;
    const size_t at = row < 0 ? 0 : static_cast<size_t>(row) + 1;
    if (m_store.AddPhrase(static_cast<size_t>(category), ToUtf8(texts->front()), at) && Save())
        Fill(category, static_cast<int>(at));
}

void CPhraseWindow::ChangeEntry()
{
    const Kind kind = CurrentKind();
    const int row = m_phrases->currentRow();
    if (row < 0 || kind == Kind::History)
        return;
    const size_t index = static_cast<size_t>(row);
    if (kind == Kind::Abbreviations) {
        const Abbreviation old = m_store.abbreviations[index];
        const std::optional<QStringList> texts = m_ask(T(u"Abkürzung ändern", u"Change abbreviation"),
            { { T(u"Abkürzung (Buchstaben und Ziffern)", u"Abbreviation (letters and digits)"),
                  FromUtf8(old.shortForm) },
                { T(u"Wird zu", u"Becomes"), FromUtf8(old.text) } });
        if (!texts || texts->size() != 2 || !Refresh())
            return;
        if (!CPhraseStore::IsShortForm(ToUtf8((*texts)[0].trimmed())) || (*texts)[1].trimmed().isEmpty()) {
            ShowStatus(T(u"Eine Abkürzung besteht aus 1 bis 16 Buchstaben und Ziffern und hat einen Text.",
                u"An abbreviation is 1 to 16 letters and digits, and has a text."));
            return;
        }
        m_store.RemoveAbbreviation(old.shortForm);
        m_store.SetAbbreviation(ToUtf8((*texts)[0]), ToUtf8((*texts)[1]));
        if (Save())
            Fill(m_categories->currentRow(), row);
        return;
    }
    const int category = CurrentCategory();
    const std::optional<QStringList> texts = m_ask(
        T(u"Redewendung ändern", u"Change phrase"), { { T(u"Redewendung", u"Phrase"), m_phrases->item(row)->text() } });
    if (!texts || texts->isEmpty() || !Refresh())
        return;
    if (m_store.ChangePhrase(static_cast<size_t>(category), index, ToUtf8(texts->front())) && Save())
        Fill(category, row);
}

void CPhraseWindow::DeleteEntry()
{
    const int row = m_phrases->currentRow();
    if (row < 0)
        return;
    if (!m_confirm(T(u"„%1“ löschen?", u"Delete \"%1\"?").arg(m_phrases->item(row)->text())) || !Refresh())
        return;
    const size_t index = static_cast<size_t>(row);
    bool done = false;
    switch (CurrentKind()) {
    case Kind::Phrases:
        done = m_store.RemovePhrase(static_cast<size_t>(CurrentCategory()), index);
        break;
    case Kind::History:
        done = m_store.RemoveHistory(index);
        break;
    case Kind::Abbreviations:
        done = index < m_store.abbreviations.size()
            && m_store.RemoveAbbreviation(m_store.abbreviations[index].shortForm);
        break;
    }
    if (done && Save())
        Fill(m_categories->currentRow(), row);
}

void CPhraseWindow::MoveEntry(int step)
{
    const int row = m_phrases->currentRow();
    const int category = CurrentCategory();
    if (CurrentKind() != Kind::Phrases || row < 0 || row + step < 0 || row + step >= m_phrases->count() || !Refresh())
        return;
    if (m_store.MovePhrase(static_cast<size_t>(category), static_cast<size_t>(row), static_cast<size_t>(row + step))
        && Save())
        Fill(category, row + step);
}

void CPhraseWindow::AddCategory()
{
    const std::optional<QStringList> texts
        = m_ask(T(u"Neue Kategorie", u"New category"), { { T(u"Name der Kategorie", u"Name of the category"), {} } });
    if (!texts || texts->isEmpty() || !Refresh())
        return;
    const int category = CurrentCategory();
    const size_t at = category < 0 ? m_store.categories.size() : static_cast<size_t>(category) + 1;
    if (m_store.AddCategory(ToUtf8(texts->front()), at) && Save()) {
        Fill(static_cast<int>(at), 0);
        m_categories->setFocus();
    }
}

void CPhraseWindow::RenameCategory()
{
    const int category = CurrentCategory();
    if (category < 0)
        return;
    const std::optional<QStringList> texts = m_ask(T(u"Kategorie umbenennen", u"Rename category"),
        { { T(u"Name der Kategorie", u"Name of the category"),
            FromUtf8(m_store.categories[static_cast<size_t>(category)].name) } });
    if (!texts || texts->isEmpty() || !Refresh())
        return;
    if (m_store.RenameCategory(static_cast<size_t>(category), ToUtf8(texts->front())) && Save())
        Fill(category, m_phrases->currentRow());
}

void CPhraseWindow::DeleteCategory()
{
    const int category = CurrentCategory();
    if (category < 0)
        return;
    const PhraseCategory &c = m_store.categories[static_cast<size_t>(category)];
    const QString question
        = T(u"Die Kategorie „%1“ mit %2 Redewendungen löschen?", u"Delete the category \"%1\" with its %2 phrases?")
              .arg(FromUtf8(c.name))
              .arg(c.phrases.size());
    if (!m_confirm(question) || !Refresh())
        return;
    if (m_store.RemoveCategory(static_cast<size_t>(category)) && Save())
        Fill(std::max(0, category - 1), 0);
}

void CPhraseWindow::MoveCategory(int step)
{
    const int category = CurrentCategory();
    const int count = static_cast<int>(m_store.categories.size());
    if (category < 0 || category + step < 0 || category + step >= count || !Refresh())
        return;
    if (m_store.MoveCategory(static_cast<size_t>(category), static_cast<size_t>(category + step)) && Save())
        Fill(category + step, m_phrases->currentRow());
}

void CPhraseWindow::SelectCategory(int row)
{
    if (row >= 0 && row < m_categories->count())
        m_categories->setCurrentRow(row);
}

std::unique_ptr<QMenu> CPhraseWindow::BuildMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const bool user = CurrentCategory() >= 0;
    const int count = static_cast<int>(m_store.categories.size());
    menu->addAction(T(u"Neue Kategorie", u"New category"), this, [this] { AddCategory(); });
    menu->addAction(T(u"Kategorie umbenennen", u"Rename category"), this, [this] { RenameCategory(); })
        ->setEnabled(user);
    menu->addAction(T(u"Kategorie löschen", u"Delete category"), this, [this] { DeleteCategory(); })->setEnabled(user);
    menu->addAction(T(u"Kategorie nach oben", u"Move category up"), this, [this] { MoveCategory(-1); })
        ->setEnabled(user && CurrentCategory() > 0);
    menu->addAction(T(u"Kategorie nach unten", u"Move category down"), this, [this] { MoveCategory(1); })
        ->setEnabled(user && CurrentCategory() + 1 < count);
    menu->addSeparator();
    menu->addAction(T(u"Beenden", u"Quit"), this, [this] { close(); });
    return menu;
}

void CPhraseWindow::ShowMenu()
{
    std::unique_ptr<QMenu> menu = BuildMenu();
    menu->exec(m_buttons[MenuButton]->mapToGlobal(QPoint(0, 0)));
}

bool CPhraseWindow::HandleListKey(QListWidget *list, int key, Qt::KeyboardModifiers modifiers)
{
    const bool onCategories = list == m_categories;
    const bool alt = modifiers & Qt::AltModifier;
    if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int step = key == Qt::Key_Up ? -1 : 1;
        onCategories ? MoveCategory(step) : MoveEntry(step);
        return true;
    }
    if (modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onCategories)
            m_phrases->setFocus();
        else
            SpeakCurrent();
        return true;
    case Qt::Key_Insert:
        onCategories ? AddCategory() : AddEntry();
        return true;
    case Qt::Key_F2:
        onCategories ? RenameCategory() : ChangeEntry();
        return true;
    case Qt::Key_Delete:
        onCategories ? DeleteCategory() : DeleteEntry();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        SelectCategory(m_categories->currentRow() + (key == Qt::Key_PageUp ? -1 : 1));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (onCategories)
            return false;
        SelectCategory(m_categories->currentRow() + (key == Qt::Key_Left ? -1 : 1));
        return true;
    default:
        break;
    }
    return false;
}

bool CPhraseWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_categories || watched == m_phrases)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (HandleListKey(static_cast<QListWidget *>(watched), key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CPhraseWindow::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_F10:
            ShowMenu();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            SelectCategory(m_categories->currentRow() + (key->key() == Qt::Key_PageUp ? -1 : 1));
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::WindowActivate) {
        // The text input page may have added sentences meanwhile.
        if (Refresh())
            Fill(m_categories->currentRow(), m_phrases->currentRow());
    }
    return QWidget::event(event);
}
