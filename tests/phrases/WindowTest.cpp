// The phrase window offscreen on a temporary device: a tap, Enter or Space
// hands the phrase to the speech service on the clipboard channel; the keys
// that switch categories, add, change, delete and move entries, each change
// saved at once; the names screen readers read, in both languages; the
// window at 240 x 320 and on a desktop (screenshots). And the text input
// page's side of the store: abbreviations expanded while typing, typed
// sentences in the list of the last spoken ones. The service is not running;
// what is handed over stays on the channel, where the tests look at it.
#include "Clipboard.h"
#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "PhraseWindow.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TempDevice.h"
#include "TextInputPage.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const char kStorePath[] = "Korvex-GMBH/Quillon/NarrelPhrases.txt";

std::string Pending()
{
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block) || !block)
        return {};
    return std::string(block->c_str());
}

std::string Take()
{
    std::string text = Pending();
    std::optional<std::string> block;
    platform::ClipboardTake(block);
    return text;
}

uint32_t ReadState()
{
    SettingsRecord state;
    return LoadReadState(state) == 0 ? state.ValRdState : 99;
}

void Key(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, key, modifiers);
}

class PhraseWindowTest : public testing::Test
{
protected:
    CPhraseWindow &Open(uint32_t language)
    {
        m_window = std::make_unique<CPhraseWindow>(language);
        m_window->SetAsk([this](const QString &title, const std::vector<CPhraseWindow::Field> &fields) {
            m_asked.push_back(title);
            m_fields = fields;
            std::optional<QStringList> answer = m_answer;
            return answer;
        });
        m_window->SetConfirm([this](const QString &question) {
            m_asked.push_back(question);
            return m_yes;
        });
        m_window->Reload();
        m_window->show();
        m_window->Phrases()->setFocus();
        return *m_window;
    }
    CPhraseStore OnDisk() const
    {
        std::optional<CPhraseStore> store = CPhraseStore::Parse(m_device.ReadHostFile(kStorePath));
        EXPECT_TRUE(store) << m_device.ReadHostFile(kStorePath);
        return store ? *store : CPhraseStore {};
    }
    // A phrase of the file on disk, "" when there is none.
    std::string PhraseOnDisk(size_t category, size_t phrase) const
    {
        const CPhraseStore store = OnDisk();
        return category < store.categories.size() && phrase < store.categories[category].phrases.size()
            ? store.categories[category].phrases[phrase]
            : std::string();
    }
    std::string CategoryOnDisk(size_t category) const
    {
        const CPhraseStore store = OnDisk();
        return category < store.categories.size() ? store.categories[category].name : std::string();
    }
    QString Current() const
    {
        QListWidgetItem *item = m_window->Phrases()->currentItem();
        return item ? item->text() : QString();
    }

    CTempDevice m_device;
    std::unique_ptr<CPhraseWindow> m_window;
    std::optional<QStringList> m_answer;
    std::vector<CPhraseWindow::Field> m_fields;
    bool m_yes = true;
    QStringList m_asked;
};

TEST_F(PhraseWindowTest, EnterSpaceAndATapSpeakThePhraseAsTypedText)
{
    CPhraseWindow &window = Open(0);
    QListWidget *phrases = window.Phrases();
    ASSERT_EQ(window.Categories()->currentItem()->text(), QStringLiteral("Notfall"));
    ASSERT_EQ(ReadState(), 99u) << "no ValRdState before the first phrase";

    Key(phrases, Qt::Key_Return);
    EXPECT_EQ(Take(), "Hilfe! Bitte helfen Sie mir!");
    EXPECT_EQ(ReadState(), 1u) << "the service takes the channel's text while ValRdState is 1";
    EXPECT_TRUE(window.SetReadState()) << "the program clears it again at its end";

    Key(phrases, Qt::Key_Down);
    Key(phrases, Qt::Key_Space);
    EXPECT_EQ(Take(), "Rufen Sie bitte einen Arzt.");

    // A text still pending is joined, not replaced, as the text input page does.
    Key(phrases, Qt::Key_Return);
    Key(phrases, Qt::Key_Down);
    Key(phrases, Qt::Key_Return);
    EXPECT_EQ(Take(), "Rufen Sie bitte einen Arzt. Rufen Sie bitte den Notruf 112.");

    // A tap on an entry speaks it at once, in the device's code page.
    Key(phrases, Qt::Key_Right); // Begrüßung
    Key(phrases, Qt::Key_Right); // Bedürfnisse
    const QRect rect = phrases->visualItemRect(phrases->item(2));
    QTest::mouseClick(phrases->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Take(), "Ich muss zur Toilette.");
    phrases->setCurrentRow(5);
    Key(phrases, Qt::Key_Return);
    EXPECT_EQ(Take(),
        "Ich m\xF6"
        "chte mich hinlegen.");
    EXPECT_EQ(window.Status()->text(), QStringLiteral("Gesprochen: Ich möchte mich hinlegen."));
}

TEST_F(PhraseWindowTest, KeysSwitchCategoriesAndEveryChangeIsSavedAtOnce)
{
    CPhraseWindow &window = Open(1);
    QListWidget *phrases = window.Phrases();
    QListWidget *categories = window.Categories();

    // Right, Page Down and Left move between the categories; the last two are
    // the recently spoken sentences and the abbreviations.
    Key(phrases, Qt::Key_Right);
    EXPECT_EQ(categories->currentItem()->text(), QStringLiteral("Greetings"));
    Key(phrases, Qt::Key_PageDown);
    Key(phrases, Qt::Key_PageDown);
    Key(phrases, Qt::Key_PageDown);
    EXPECT_EQ(categories->currentItem()->text(), QStringLiteral("Answers"));
    Key(phrases, Qt::Key_Left);
    EXPECT_EQ(categories->currentItem()->text(), QStringLiteral("Feelings"));
    EXPECT_EQ(Current(), QStringLiteral("I am fine."));

    // Insert adds after the current phrase.
    m_answer = QStringList { QStringLiteral("  I am a bit dizzy.  ") };
    Key(phrases, Qt::Key_Insert);
    EXPECT_EQ(m_asked.back(), QStringLiteral("New phrase"));
    EXPECT_EQ(Current(), QStringLiteral("I am a bit dizzy."));
    EXPECT_EQ(PhraseOnDisk(3, 1), "I am a bit dizzy.");

    // F2 changes it, with its text offered.
    m_answer = QStringList { QStringLiteral("I feel dizzy.") };
    Key(phrases, Qt::Key_F2);
    ASSERT_EQ(m_fields.size(), 1u);
    EXPECT_EQ(m_fields[0].text, QStringLiteral("I am a bit dizzy."));
    EXPECT_EQ(PhraseOnDisk(3, 1), "I feel dizzy.");

    // Alt+Up moves it first; Alt+Up on the first entry does nothing.
    Key(phrases, Qt::Key_Up, Qt::AltModifier);
    Key(phrases, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(phrases->currentRow(), 0);
    EXPECT_EQ(PhraseOnDisk(3, 0), "I feel dizzy.");
    EXPECT_EQ(PhraseOnDisk(3, 1), "I am fine.");
    EXPECT_FALSE(window.Button(CPhraseWindow::UpButton)->isEnabled());

    // Delete asks first; "no" keeps the phrase.
    m_yes = false;
    Key(phrases, Qt::Key_Delete);
    EXPECT_EQ(m_asked.back(), QStringLiteral("Delete \"I feel dizzy.\"?"));
    EXPECT_EQ(PhraseOnDisk(3, 0), "I feel dizzy.");
    m_yes = true;
    Key(phrases, Qt::Key_Delete);
    EXPECT_EQ(PhraseOnDisk(3, 0), "I am fine.");

    // A cancelled dialog changes nothing.
    const std::string before = m_device.ReadHostFile(kStorePath);
    m_answer.reset();
    Key(phrases, Qt::Key_Insert);
    EXPECT_EQ(m_device.ReadHostFile(kStorePath), before);

    // In the category list the same keys act on categories: Alt+Up moves
    // Feelings before Needs, Insert adds one after it, Delete removes it.
    categories->setFocus();
    Key(categories, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(CategoryOnDisk(2), "Feelings");
    EXPECT_EQ(categories->currentRow(), 2);
    m_answer = QStringList { QStringLiteral("Doctor") };
    Key(categories, Qt::Key_Insert);
    EXPECT_EQ(CategoryOnDisk(3), "Doctor");
    Key(categories, Qt::Key_Delete);
    EXPECT_EQ(m_asked.back(), QStringLiteral("Delete the category \"Doctor\" with its 0 phrases?"));
    ASSERT_EQ(OnDisk().categories.size(), 5u);
    EXPECT_EQ(CategoryOnDisk(3), "Needs");
    // Enter in the category list goes to its phrases.
    Key(categories, Qt::Key_Return);
    EXPECT_EQ(window.focusWidget(), phrases);
    // Escape ends the program.
    Key(phrases, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PhraseWindowTest, RecentlySpokenAndAbbreviationsAreCategoriesOfTheirOwn)
{
    CPhraseStore store = CPhraseStore::Starter(0);
    store.AddToHistory("Ich komme gleich.");
    store.AddToHistory("Wo ist mein Buch?");
    ASSERT_TRUE(SavePhraseStore(store));
    CPhraseWindow &window = Open(0);
    QListWidget *phrases = window.Phrases();
    window.SelectCategory(5);
    ASSERT_EQ(window.Categories()->currentItem()->text(), QStringLiteral("Zuletzt gesprochen"));
    EXPECT_EQ(Current(), QStringLiteral("Wo ist mein Buch?")) << "newest first";
    Key(phrases, Qt::Key_Return);
    EXPECT_EQ(Take(), "Wo ist mein Buch?");
    // Sentences can be deleted there, not changed, added or moved.
    EXPECT_FALSE(window.Button(CPhraseWindow::NewButton)->isEnabled());
    EXPECT_FALSE(window.Button(CPhraseWindow::ChangeButton)->isEnabled());
    EXPECT_TRUE(window.Button(CPhraseWindow::DeleteButton)->isEnabled());

    // A sentence the text input page adds meanwhile shows when the window is active again.
    CPhraseStore onDisk = OnDisk();
    onDisk.AddToHistory("Neu gesagt.");
    ASSERT_TRUE(SavePhraseStore(onDisk));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(phrases->item(0)->text(), QStringLiteral("Neu gesagt."));

    // The abbreviations speak their text; a new one is checked and sorted in.
    Key(phrases, Qt::Key_Right);
    ASSERT_EQ(window.Categories()->currentItem()->text(), QStringLiteral("Abkürzungen"));
    phrases->setCurrentRow(3);
    EXPECT_EQ(Current(), QStringLiteral("wgs → Wie geht es dir?"));
    EXPECT_EQ(phrases->currentItem()->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("wgs wird zu: Wie geht es dir?"));
    Key(phrases, Qt::Key_Return);
    EXPECT_EQ(Take(), "Wie geht es dir?");
    m_answer = QStringList { QStringLiteral("w g"), QStringLiteral("Wer?") };
    Key(phrases, Qt::Key_Insert);
    EXPECT_NE(window.Status()->text().indexOf(QStringLiteral("Buchstaben und Ziffern")), -1);
    m_answer = QStringList { QStringLiteral("bb"), QStringLiteral("Bis bald!") };
    Key(phrases, Qt::Key_Insert);
    EXPECT_EQ(Current(), QStringLiteral("bb → Bis bald!"));
    ASSERT_NE(OnDisk().FindAbbreviation("BB"), nullptr);
    EXPECT_EQ(OnDisk().history.front(), "Neu gesagt.") << "the page's sentence stays when the window saves";
}

TEST_F(PhraseWindowTest, ADamagedFileIsSetAsideAndTheUserIsTold)
{
    m_device.WriteHostFile(kStorePath, "not a phrase file\n");
    CPhraseWindow &window = Open(1);
    EXPECT_NE(window.Status()->text().indexOf(QStringLiteral("The phrase file was damaged. It was kept as ")), -1)
        << window.Status()->text().toStdString();
    EXPECT_EQ(window.Categories()->item(0)->text(), QStringLiteral("Emergency"));
    const std::string log = m_device.ReadHostFile("today.log");
    EXPECT_NE(log.find("damaged (line 1: not a phrase file"), std::string::npos) << log;
}

TEST_F(PhraseWindowTest, ControlsAreNamedInBothLanguagesAndTheWindowFitsTheSmallScreen)
{
    struct Case
    {
        uint32_t language;
        const char *title;
        const char *newName;
        const char *categoryName;
    };
    const Case cases[] = {
        { 0, "Narrel: Redewendungen", "Neuer Eintrag (Einfügen)", "Notfall, 6 Redewendungen" },
        { 1, "Narrel: Phrases", "New entry (Insert)", "Emergency, 6 phrases" },
    };
    const QByteArray build = qgetenv("NARREL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build))
        + QStringLiteral("/screenshots/phrases");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case &c : cases) {
        for (const char *scale : { "1", "2" }) {
            CScopedEnv env("NARREL_DIALOG_SCALE", scale);
            CPhraseWindow &window = Open(c.language);
            EXPECT_EQ(window.windowTitle().toStdString(), c.title);
            EXPECT_EQ(window.Button(CPhraseWindow::NewButton)->accessibleName().toStdString(), c.newName);
            EXPECT_EQ(
                window.Categories()->item(0)->data(Qt::AccessibleTextRole).toString().toStdString(), c.categoryName);
            for (int i = 0; i < CPhraseWindow::ButtonCount; ++i) {
                QPushButton *button = window.Button(i);
                EXPECT_FALSE(button->accessibleName().isEmpty()) << i;
                EXPECT_EQ(button->toolTip(), button->accessibleName()) << i;
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4)
                    << button->text().toStdString();
            }
            EXPECT_FALSE(window.Categories()->accessibleName().isEmpty());
            EXPECT_EQ(window.Phrases()->accessibleName(), window.Categories()->currentItem()->text());
            const double factor = QByteArray(scale).toDouble();
            if (factor == 1) {
                // The device's screen: 240 x 320 with room for a title bar.
                EXPECT_LE(window.width(), 240);
                EXPECT_LE(window.height(), 300);
            }
            // Buttons large enough for a finger: at least 34 pixels at the device's scale.
            EXPECT_GE(window.Button(0)->height(), static_cast<int>(34 * factor));
            window.Phrases()->setCurrentRow(1);
            const QString name = QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, c.language ? "en" : "de", factor == 1 ? "240x320" : "desktop");
            EXPECT_TRUE(window.grab().save(name)) << name.toStdString();
        }
    }
}

// The text input page with the store: abbreviations expand as their word
// ends, and what is spoken there lands in the list of the last spoken ones.
class TextInputWithPhrasesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        SettingsRecord r {};
        r.ValSpeak = settings::DefaultValSpeak;
        r.ValUsedLang = 1;
        r.ValWaitStart = 50;
        r.FontSize = 10;
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(LoadSettings(m_record), 0);
        m_texts.SetLanguage(0);
    }
    CTextInputPage &Open()
    {
        m_page.reset();
        m_page = std::make_unique<CTextInputPage>(m_record, m_texts, nullptr);
        EXPECT_TRUE(m_page->Create());
        m_page->show();
        Take(); // the test phrase of the opening
        return *m_page;
    }
    void Type(const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(m_page->Edit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(m_page->Edit(), &release);
        }
    }
    std::vector<std::string> History() const
    {
        std::optional<CPhraseStore> store = CPhraseStore::Parse(m_device.ReadHostFile(kStorePath));
        return store ? store->history : std::vector<std::string> {};
    }

    CTempDevice m_device;
    SettingsRecord m_record {};
    CLanguageTexts m_texts;
    std::unique_ptr<CTextInputPage> m_page;
};

TEST_F(TextInputWithPhrasesTest, AnAbbreviationExpandsWhenItsWordEndsAndIsSpokenAsASentence)
{
    CTextInputPage &page = Open();
    Type(QStringLiteral("Hallo! wgs"));
    EXPECT_EQ(Take(), "Hallo!");
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Hallo! wgs"));
    Type(QStringLiteral(" "));
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Hallo! Wie geht es dir? "));
    EXPECT_EQ(Take(), " Wie geht es dir? ") << "the expanded sentence is handed over at once";
    // Typing goes on after it; a word that merely contains a short form stays.
    Type(QStringLiteral("Dkw dk,"));
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Hallo! Wie geht es dir? Dkw Danke!,"));
    EXPECT_EQ(page.Edit()->textCursor().position(), page.Edit()->toPlainText().size());
    EXPECT_EQ(History(), (std::vector<std::string> { "Wie geht es dir?", "Hallo!" }));
}

TEST_F(TextInputWithPhrasesTest, WordByWordHandOversMakeOneSentenceOfTheList)
{
    CTextInputPage &page = Open();
    page.ApplyMenuChoice(textinput::CmdWordByWord);
    Type(QStringLiteral("Ich habe Hunger. Und "));
    EXPECT_EQ(History(), (std::vector<std::string> { "Ich habe Hunger." }));
    Type(QStringLiteral("gm "));
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Ich habe Hunger. Und Guten Morgen! "));
    // The unfinished rest is kept when the page goes.
    Type(QStringLiteral("noch was "));
    m_page.reset();
    EXPECT_EQ(History(), (std::vector<std::string> { "noch was", "Und Guten Morgen!", "Ich habe Hunger." }));
}

} // namespace
