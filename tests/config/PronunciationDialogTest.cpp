// The pronunciation dialog offscreen on a temporary device, used with the
// keyboard alone: entries added, changed and removed land in the language's
// file; a refused entry is not written and says why; the file's comments and
// refused lines stay; "Listen" hands the word to the service; the text input
// page's "Correct word" opens a new entry for the last spoken word.
#include "PronunciationDialog.h"

#include "Clipboard.h"
#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsStore.h"
#include "TempDevice.h"
#include "TextInputPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr char16_t kDataRoot[] = u"\\Data\\";
constexpr uint32_t kInstalledSpeak = 0x0A323232;
constexpr uint32_t kEnglish = 1u << 22;
const char *kGermanFile = "\\Data\\NarrelData\\Aussprache_de.txt";

class PronunciationDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        m_device.WriteHostFile("\\Data\\NarrelData\\.keep", "");
        SettingsRecord r {};
        r.ValSpeak = kInstalledSpeak;
        r.ValUsedLang = 1; // German
        r.ValWaitStart = 50;
        r.FontSize = 12;
        std::copy(std::begin(kDataRoot), std::end(kDataRoot), r.StrLangPath);
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(SaveDataRoot(r), 0);
        ASSERT_EQ(LoadSettings(m_record), 0);
        ASSERT_EQ(LoadDataRoot(m_record), 0);
    }

    CPronunciationDialog &Open(int language = 0, const QString &word = {})
    {
        m_dialog = std::make_unique<CPronunciationDialog>(m_record, language, word);
        EXPECT_TRUE(m_dialog->Create());
        m_dialog->show();
        m_dialog->activateWindow();
        QApplication::processEvents();
        return *m_dialog;
    }

    static QWidget *Focused() { return QApplication::focusWidget(); }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = Focused();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    static void Type(const QString &text)
    {
        ASSERT_NE(Focused(), nullptr);
        QTest::keyClicks(Focused(), text);
    }
    // Tab until the control has the focus, as a keyboard user does.
    void TabTo(int id)
    {
        QWidget *target = m_dialog->Item(id);
        ASSERT_NE(target, nullptr);
        for (int i = 0; i < 30 && Focused() != target; ++i)
            Key(Qt::Key_Tab);
        ASSERT_EQ(Focused(), target) << "Tab does not reach control " << id;
    }
    void Press(int id)
    {
        TabTo(id);
        Key(Qt::Key_Space);
    }
    std::string File() const { return m_device.ReadHostFile(kGermanFile); }
    QStringList Listed() const
    {
        QStringList rows;
        auto *list = m_dialog->Item<QListWidget>(CPronunciationDialog::IDC_ENTRIES);
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
    static std::string Pending()
    {
        std::optional<std::string> block;
        if (!platform::ClipboardLook(block) || !block)
            return {};
        return std::string(block->c_str());
    }

    CTempDevice m_device;
    SettingsRecord m_record {};
    std::unique_ptr<CPronunciationDialog> m_dialog;
};

TEST_F(PronunciationDialogTest, KeyboardAddsChangesAndRemovesEntries)
{
    CPronunciationDialog &dialog = Open();
    EXPECT_EQ(Focused(), dialog.Item(CPronunciationDialog::IDC_WRITTEN));
    Type(QStringLiteral("Dr."));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("Doktor"));
    Key(Qt::Key_Return);
    EXPECT_NE(File().find("\nDr. = Doktor\n"), std::string::npos) << File();
    EXPECT_EQ(File().rfind("# ", 0), 0u) << "a new file begins with the format";
    EXPECT_EQ(Listed(), QStringList { QStringLiteral("Dr. = Doktor") });

    // A second entry: New, then a part of words with letter case.
    Press(CPronunciationDialog::IDC_NEW);
    EXPECT_EQ(Focused(), dialog.Item(CPronunciationDialog::IDC_WRITTEN));
    Type(QStringLiteral("phon"));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("fon"));
    TabTo(CPronunciationDialog::IDC_KIND);
    Key(Qt::Key_Down); // whole word -> part of a word
    TabTo(CPronunciationDialog::IDC_CASE);
    Key(Qt::Key_Space);
    Press(CPronunciationDialog::IDC_SAVE);
    EXPECT_EQ(Listed(), (QStringList { QStringLiteral("Dr. = Doktor"), QStringLiteral("case: part: phon = fon") }));

    // Change the first: select it in the list with the arrow keys, edit, Enter.
    TabTo(CPronunciationDialog::IDC_ENTRIES);
    Key(Qt::Key_Up);
    Key(Qt::Key_Home);
    TabTo(CPronunciationDialog::IDC_SAID);
    QTest::keyClick(Focused(), Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("[[d'Okto:6]]"));
    Key(Qt::Key_Return);
    EXPECT_EQ(
        Listed(), (QStringList { QStringLiteral("Dr. = [[d'Okto:6]]"), QStringLiteral("case: part: phon = fon") }));

    // Remove the second.
    TabTo(CPronunciationDialog::IDC_ENTRIES);
    Key(Qt::Key_End);
    Press(CPronunciationDialog::IDC_REMOVE);
    EXPECT_EQ(Listed(), QStringList { QStringLiteral("Dr. = [[d'Okto:6]]") });
    EXPECT_EQ(File().find("phon = fon"), std::string::npos);
    EXPECT_NE(File().find("\nDr. = [[d'Okto:6]]\n"), std::string::npos);
}

TEST_F(PronunciationDialogTest, RefusedEntryIsNotWrittenAndSaysWhy)
{
    struct
    {
        int kindDowns;
        const char *written;
        const char *said;
        const char *why;
    } cases[] = {
        { 2, "(ab", "x", "regular expression is not valid" },
        { 0, "Name", "[[a b]]", "phonemes are not valid" },
        { 0, "Name", "[[abc", "phonemes begin with [[" },
    };
    m_device.WriteHostFile(kGermanFile, "# mine\r\nDr. = Doktor\r\n");
    for (const auto &c : cases) {
        CPronunciationDialog &dialog = Open();
        Type(QString::fromUtf8(c.written));
        Key(Qt::Key_Tab);
        Type(QString::fromUtf8(c.said));
        TabTo(CPronunciationDialog::IDC_KIND);
        for (int i = 0; i < c.kindDowns; ++i)
            Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        EXPECT_TRUE(dialog.Status().contains(QString::fromUtf8(c.why))) << dialog.Status().toStdString();
        EXPECT_TRUE(dialog.Status().startsWith(QStringLiteral("Nicht gesichert"))) << dialog.Status().toStdString();
        EXPECT_EQ(File(), "# mine\r\nDr. = Doktor\r\n") << c.written;
    }
}

TEST_F(PronunciationDialogTest, CommentsAndRefusedLinesOfTheFileStay)
{
    m_device.WriteHostFile(kGermanFile, "# meine Liste\nregex: (kaputt = x\nDr. = Doktor\n");
    m_record.ValSpeak |= kEnglish;
    CPronunciationDialog &dialog = Open();
    EXPECT_EQ(
        Listed(), (QStringList { QStringLiteral("Refused: regex: (kaputt = x"), QStringLiteral("Dr. = Doktor") }));
    EXPECT_EQ(dialog.ItemText(CPronunciationDialog::IDC_LISTEN), QStringLiteral("Listen"));
    Type(QStringLiteral("z. B."));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("zum Beispiel"));
    Key(Qt::Key_Return);
    EXPECT_EQ(File(), "# meine Liste\nregex: (kaputt = x\nDr. = Doktor\nz. B. = zum Beispiel\n");
    // Selecting the refused line says why it is not applied.
    TabTo(CPronunciationDialog::IDC_ENTRIES);
    Key(Qt::Key_Home);
    EXPECT_TRUE(dialog.Status().startsWith(QStringLiteral("This line is not applied")))
        << dialog.Status().toStdString();
}

TEST_F(PronunciationDialogTest, ListenHandsTheWordToTheServiceAfterSavingIt)
{
    Open();
    Type(QStringLiteral("Quillon"));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("Kwillon"));
    Press(CPronunciationDialog::IDC_LISTEN);
    EXPECT_NE(File().find("\nQuillon = Kwillon\n"), std::string::npos)
        << "saved first, so it is heard as it will sound";
    EXPECT_EQ(Pending(), "Quillon");
    SettingsRecord state {};
    ASSERT_EQ(LoadReadState(state), 0);
    EXPECT_EQ(state.ValRdState, 1u) << "the service speaks typed text while the dialog is open";
    m_dialog.reset();
    ASSERT_EQ(LoadReadState(state), 0);
    EXPECT_EQ(state.ValRdState, 0u) << "and the read state is as it was afterwards";
}

TEST_F(PronunciationDialogTest, CorrectWordOpensANewEntryForTheLastSpokenWord)
{
    CLanguageTexts texts;
    texts.SetLanguage(0);
    CTextInputPage page(m_record, texts, nullptr);
    ASSERT_TRUE(page.Create());
    page.show();
    page.SpeakText("Das sagt Quillon!");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        CPronunciationDialog *dialog = page.Correcting();
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(dialog->Item<QLineEdit>(CPronunciationDialog::IDC_WRITTEN)->text(), QStringLiteral("Quillon"));
        EXPECT_EQ(Focused(), dialog->Item(CPronunciationDialog::IDC_SAID));
        Type(QStringLiteral("[[kw'Il@n]]"));
        Key(Qt::Key_Return);
        Key(Qt::Key_Escape);
    });
    page.ApplyMenuChoice(textinput::CmdCorrectWord);
    EXPECT_TRUE(seen);
    EXPECT_NE(File().find("\nQuillon = [[kw'Il@n]]\n"), std::string::npos) << File();
    EXPECT_EQ(page.Correcting(), nullptr);
}

} // namespace
