// The suggestion row of the text input page offscreen on a temporary device,
// with the German model built with the suite: what the row offers while a
// word is typed and before one, the keys and names of its buttons, a choice
// completing the word with the blank that word mode speaks, learning what is
// spoken, switching prediction off and forgetting, and the row at the small
// and the desktop scale (screenshots in both dialog languages).
#include "TextInputPage.h"

#include "Clipboard.h"
#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "PredictionRow.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint32_t kInstalledSpeak = 0x0A323232;
constexpr uint32_t kEnglishDialog = 1u << 22;
constexpr uint32_t kGerman = 1;

class PredictionRowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        Install(kInstalledSpeak);
    }

    void Install(uint32_t speak)
    {
        SettingsRecord r {};
        r.ValSpeak = speak;
        r.ValUsedLang = kGerman;
        r.ValWaitStart = 50;
        r.FontSize = 12;
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(LoadSettings(m_record), 0);
    }

    CTextInputPage &Open()
    {
        m_page.reset();
        m_texts.SetLanguage(settings::speak::dialogLanguage.Get(m_record.ValSpeak));
        m_page = std::make_unique<CTextInputPage>(m_record, m_texts, nullptr);
        EXPECT_TRUE(m_page->Create());
        m_page->show();
        EXPECT_NE(Row(), nullptr);
        Take();
        return *m_page;
    }

    CPredictionRow *Row() const { return m_page->Prediction(); }
    QPlainTextEdit *Edit() const { return m_page->Edit(); }

    // Key by key, as a person types; then the row is let catch up.
    void Type(const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Edit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Edit(), &release);
        }
        EXPECT_TRUE(Row()->WaitUntilCurrent());
    }
    void Alt(QWidget *target, int digit)
    {
        QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_0 + digit), Qt::AltModifier);
        EXPECT_TRUE(Row()->WaitUntilCurrent());
    }
    std::string Text() const { return Edit()->toPlainText().toStdString(); }
    static std::string Take()
    {
        std::optional<std::string> block;
        if (!platform::ClipboardLook(block) || !block)
            return {};
        const std::string text(block->c_str());
        platform::ClipboardTake(block);
        return text;
    }
    bool Offers(const std::string &word) const
    {
        const std::vector<std::string> words = Row()->Words();
        return std::find(words.begin(), words.end(), word) != words.end();
    }

    CTempDevice m_device;
    SettingsRecord m_record {};
    CLanguageTexts m_texts;
    std::unique_ptr<CTextInputPage> m_page;
};

TEST_F(PredictionRowTest, CompletionsWhileTypingNamedWithWordAndKey)
{
    Open();
    Type(QStringLiteral("Das ist ein Beisp"));
    const std::vector<std::string> words = Row()->Words();
    ASSERT_FALSE(words.empty());
    EXPECT_LE(words.size(), 5u);
    EXPECT_TRUE(Offers("Beispiel")) << "the typed capital is kept";
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].rfind("Beisp", 0), 0u) << words[i];
        QPushButton *button = Row()->Button(static_cast<int>(i));
        ASSERT_TRUE(button->isVisible());
        const QString key = QStringLiteral("Alt+%1").arg(i + 1);
        EXPECT_EQ(button->accessibleName(),
            QStringLiteral("Vorschlag %1: %2, %3").arg(i + 1).arg(QString::fromStdString(words[i]), key));
        EXPECT_EQ(button->toolTip(), button->accessibleName());
        EXPECT_TRUE(Row()->geometry().contains(button->geometry().translated(Row()->pos())));
    }
    EXPECT_TRUE(Edit()->accessibleDescription().startsWith(Row()->Button(0)->accessibleName()))
        << Edit()->accessibleDescription().toStdString();
    for (size_t i = words.size(); i < CPredictionRow::kMaxSuggestions; ++i)
        EXPECT_FALSE(Row()->Button(static_cast<int>(i))->isVisible()) << "no empty button is left for a screen reader";

    // The English dialog names them in English.
    Install(kInstalledSpeak | kEnglishDialog);
    Open();
    Type(QStringLiteral("Das ist ein Beisp"));
    ASSERT_FALSE(Row()->Words().empty());
    EXPECT_EQ(Row()->Button(0)->accessibleName(),
        QStringLiteral("Suggestion 1: %1, Alt+1").arg(QString::fromStdString(Row()->Words()[0])));
}

TEST_F(PredictionRowTest, AChoiceEndsTheWordWithABlankThatWordModeSpeaks)
{
    CTextInputPage &page = Open();
    page.ApplyMenuChoice(textinput::CmdWordByWord);
    Take();
    Type(QStringLiteral("Das Beisp"));
    EXPECT_EQ(Take(), "Das ");
    const std::vector<std::string> words = Row()->Words();
    const auto found = std::find(words.begin(), words.end(), std::string("Beispiel"));
    ASSERT_NE(found, words.end());
    const int index = static_cast<int>(found - words.begin());
    Alt(Edit(), index + 1);
    EXPECT_EQ(Text(), "Das Beispiel ");
    EXPECT_EQ(Take(), "Beispiel ") << "the word is spoken as if the blank was typed";
    EXPECT_TRUE(Edit()->hasFocus() || !Edit()->isActiveWindow());

    // Before a letter the row offers whole next words; a tap on one types it with its blank.
    const std::vector<std::string> next = Row()->Words();
    ASSERT_FALSE(next.empty());
    QTest::mouseClick(Row()->Button(0), Qt::LeftButton);
    EXPECT_TRUE(Row()->WaitUntilCurrent());
    EXPECT_EQ(Text(), "Das Beispiel " + next[0] + " ");
    EXPECT_EQ(Take(), next[0] + " ");

    // Alt with the number of a button not shown changes nothing.
    Type(QStringLiteral("xqzv"));
    Take();
    const size_t shown = Row()->Words().size();
    if (shown < 5)
        Alt(Edit(), static_cast<int>(shown) + 1);
    EXPECT_EQ(Text(), "Das Beispiel " + next[0] + " xqzv");
    EXPECT_EQ(Take(), "");
}

TEST_F(PredictionRowTest, AltKeyOnAButtonChoosesAndButtonsTakeNoFocus)
{
    Open();
    Type(QStringLiteral("Beisp"));
    ASSERT_FALSE(Row()->Words().empty());
    const std::string first = Row()->Words()[0];
    Alt(Row()->Button(0), 1);
    EXPECT_EQ(Text(), first + " ");
    EXPECT_EQ(Row()->Button(0)->focusPolicy(), Qt::NoFocus) << "the page's Tab order stays as it was";
}

TEST_F(PredictionRowTest, SpokenSentencesAreLearntUntilForgotten)
{
    CTextInputPage &page = Open();
    Type(QStringLiteral("Wir feiern das Zwetschgenfest."));
    EXPECT_EQ(Take(), "Wir feiern das Zwetschgenfest.");
    page.Command(CTextInputPage::IDC_CLEAR);
    Type(QStringLiteral("Morgen ist das Zwe"));
    EXPECT_TRUE(Offers("Zwetschgenfest"));
    page.Command(CTextInputPage::IDC_CLEAR);

    // Kept over a new page; forgotten on the menu command.
    Open();
    Type(QStringLiteral("Zwetsch"));
    EXPECT_TRUE(Offers("Zwetschgenfest"));
    m_page->ApplyMenuChoice(textinput::CmdForgetLearnt);
    EXPECT_TRUE(Row()->WaitUntilCurrent());
    Type(QStringLiteral("g"));
    EXPECT_FALSE(Offers("Zwetschgenfest"));
}

TEST_F(PredictionRowTest, SwitchedOffTheRowIsEmptyAndStaysOff)
{
    CTextInputPage &page = Open();
    page.ApplyMenuChoice(textinput::CmdPrediction);
    Type(QStringLiteral("Beisp"));
    EXPECT_TRUE(Row()->Words().empty());
    for (int i = 0; i < CPredictionRow::kMaxSuggestions; ++i)
        EXPECT_FALSE(Row()->Button(i)->isVisible());
    Alt(Edit(), 1);
    EXPECT_EQ(Text(), "Beisp");

    Open();
    EXPECT_FALSE(Row()->PredictionOn()) << "the switch is kept";
    m_page->ApplyMenuChoice(textinput::CmdPrediction);
    Type(QStringLiteral("Beisp"));
    EXPECT_FALSE(Row()->Words().empty());
}

TEST_F(PredictionRowTest, RowFitsBetweenFieldAndKeysAtBothScalesInBothLanguages)
{
    const QByteArray buildDir = qgetenv("NARREL_BUILD_DIR");
    const QString folder = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
        + QStringLiteral("/screenshots/prediction");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *scale : { "1", "2" }) {
        CScopedEnv env("NARREL_DIALOG_SCALE", scale);
        for (uint32_t dialog : { 0u, kEnglishDialog }) {
            Install(kInstalledSpeak | dialog);
            Open();
            // Next words after "die": as many as fit whole.
            Type(QStringLiteral("Die Konfigurationsdatei und die "));
            const QRect row = Row()->geometry();
            EXPECT_GE(row.top(), Edit()->geometry().bottom());
            EXPECT_LE(row.bottom(), m_page->Item(CTextInputPage::IDC_CLEAR)->geometry().top());
            int shown = 0;
            for (int i = 0; i < CPredictionRow::kMaxSuggestions; ++i) {
                QPushButton *button = Row()->Button(i);
                if (!button->isVisible())
                    continue;
                ++shown;
                EXPECT_LE(button->geometry().right(), row.width()) << scale;
                EXPECT_EQ(button->text().toStdString(), Row()->Words()[static_cast<size_t>(i)]) << "not cut short";
            }
            EXPECT_GE(shown, 1);
            const QString name = QStringLiteral("%1/textinput-%2-scale%3.png").arg(folder, dialog ? "en" : "de", scale);
            EXPECT_TRUE(m_page->grab().save(name)) << name.toStdString();
        }
    }
}

} // namespace
