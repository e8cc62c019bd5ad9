// The text input page offscreen on a temporary device: typing in the three
// modes, the join with a pending text, repeat and clear, the language and mode
// menu, opening with the stored language, store, own voice, the options of the
// configuration file and the phrase program. The service is not running, so
// what the page hands over stays on the clipboard channel, where the tests
// look at it and take it as the service would.
#include "TextInputPage.h"
#include "DocumentLanguage.h"

#include "Clipboard.h"
#include "ClipboardText.h"
#include "ColorButton.h"
#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kInstalledSpeak = 0x0A323232;
constexpr uint32_t kEnglish = 1u << 22;
const char *kIniPath = "/Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini";
const std::string kWord = "\\My Documents\\Wort\\";
const std::string kSyllable = "\\My Documents\\Silbe\\";

std::string Play(const std::string &path)
{
    return "<play file=\"" + path + "\"></play>";
}

class TextInputPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        Install(kInstalledSpeak, 1, 12);
    }

    void Install(uint32_t speak, uint32_t usedLang, int32_t fontSize)
    {
        SettingsRecord r {};
        r.ValSpeak = speak;
        r.ValUsedLang = usedLang;
        r.ValWaitStart = 50;
        r.FontSize = fontSize;
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(LoadSettings(m_record), 0);
    }

    void WriteIni(const std::string &text) { m_device.WriteHostFile(kIniPath, text); }

    CTextInputPage &Open()
    {
        m_page.reset();
        m_texts.SetLanguage(settings::speak::dialogLanguage.Get(m_record.ValSpeak));
        m_page = std::make_unique<CTextInputPage>(m_record, m_texts, nullptr);
        EXPECT_TRUE(m_page->Create());
        m_page->show();
        return *m_page;
    }

    // The pending text, as the service's reader would see it.
    static std::string Pending()
    {
        std::optional<std::string> block;
        if (!platform::ClipboardLook(block) || !block)
            return {};
        return std::string(block->c_str());
    }
    // Takes and empties, as the service does.
    static std::string Take()
    {
        std::string text = Pending();
        std::optional<std::string> block;
        platform::ClipboardTake(block);
        return text;
    }

    // Key by key, as a person types; a key press carries its character.
    void Type(const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(m_page->Edit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(m_page->Edit(), &release);
        }
    }
    QString Label(int id) { return m_page->ItemText(id); }
    CColorButton *Color(int id) { return m_page->Item<CColorButton>(id); }
    QPushButton *Button(int id) { return m_page->Item<QPushButton>(id); }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    std::string ReadTxt() const { return m_device.ReadHostFile("/read.txt"); }

    CTempDevice m_device;
    SettingsRecord m_record {};
    CLanguageTexts m_texts;
    std::unique_ptr<CTextInputPage> m_page;
};

TEST_F(TextInputPageTest, SentenceModeHandsOverEachSentence)
{
    CTextInputPage &page = Open();
    EXPECT_EQ(Take(), "1, 2, 3"); // the test phrase of the stored language
    EXPECT_EQ(page.SpeakModeValue(), textinput::SentenceBySentence);
    EXPECT_FALSE(Button(CTextInputPage::IDC_READ)->isEnabled());

    Type(QStringLiteral("Hallo Welt"));
    EXPECT_EQ(Pending(), "");
    Type(QStringLiteral("."));
    EXPECT_EQ(Take(), "Hallo Welt.");
    EXPECT_EQ(ReadTxt(), "Hallo Welt.");
    EXPECT_EQ(page.LastSpoken(), "Hallo Welt.");

    Type(QStringLiteral(" Wie geht es?"));
    EXPECT_EQ(Take(), " Wie geht es?");

    Type(QStringLiteral(" Hallo#"));
    EXPECT_EQ(Take(), " Hallo ");
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Hallo Welt. Wie geht es? Hallo#"));
}

TEST_F(TextInputPageTest, PendingTextIsJoinedNotReplaced)
{
    CTextInputPage &page = Open();
    Take();
    Type(QStringLiteral("Hallo."));
    Type(QStringLiteral(" Welt."));
    EXPECT_EQ(Pending(), "Hallo.  Welt.");
    EXPECT_EQ(ReadTxt(), "Hallo.  Welt.");
    EXPECT_EQ(page.LastSpoken(), "Hallo.  Welt.");

    // Repeat puts the last text, the joined one, in place of the pending one.
    Click(CTextInputPage::IDC_REPEAT);
    EXPECT_EQ(Take(), "Hallo.  Welt.");
    EXPECT_EQ(ReadTxt(), "Hallo.  Welt.");
    Click(CTextInputPage::IDC_REPEAT);
    EXPECT_EQ(Take(), "Hallo.  Welt.");
}

TEST_F(TextInputPageTest, JoinWithAnotherWriterPuttingLongerTextsMeanwhile)
{
    // Another program (a second configuration program, narrel-clip put) keeps
    // putting texts, each longer than the last, while sentences are joined.
    Open();
    Take();
    std::atomic<bool> writing { true };
    std::thread other([&] {
        for (size_t length = 1000; writing; length += 997)
            platform::ClipboardPut(std::string(length % 200000, 'x') + std::string(1, '\0'));
    });
    for (int i = 0; i < 40; ++i) {
        Type(QStringLiteral(" Satz."));
        // What "\read.txt" says is one text the channel held: something pending and this sentence.
        const std::string read = ReadTxt();
        EXPECT_TRUE(read.ends_with(" Satz.")) << read.size();
        const size_t ours = read.find_first_not_of('x');
        ASSERT_NE(ours, std::string::npos);
        EXPECT_EQ(read.find_first_not_of(" Satz.", ours), std::string::npos) << read.substr(ours);
    }
    writing = false;
    other.join();
}

TEST_F(TextInputPageTest, WordModeHoldsBackBlanks)
{
    CTextInputPage &page = Open();
    Take();
    page.ApplyMenuChoice(textinput::CmdWordByWord);
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("de/w"));
    Type(QStringLiteral("Hallo"));
    EXPECT_EQ(Pending(), "");
    Type(QStringLiteral(" "));
    EXPECT_EQ(Take(), "Hallo ");
    Type(QStringLiteral("gut,"));
    EXPECT_EQ(Take(), "gut,");
    Type(QStringLiteral(" "));
    EXPECT_EQ(Pending(), "") << "a text of blanks only is held back";
    Type(QStringLiteral("ja "));
    EXPECT_EQ(Take(), " ja ");
    Type(QStringLiteral("Ende."));
    EXPECT_EQ(Pending(), "");
}

TEST_F(TextInputPageTest, BlockModeSpeaksOnTheReadButton)
{
    CTextInputPage &page = Open();
    Take();
    page.ApplyMenuChoice(textinput::CmdBlock);
    EXPECT_TRUE(Button(CTextInputPage::IDC_READ)->isEnabled());
    Type(QStringLiteral("Eins. Zwei, drei "));
    EXPECT_EQ(Pending(), "");
    Click(CTextInputPage::IDC_READ);
    EXPECT_EQ(Take(), "Eins. Zwei, drei ");
    Click(CTextInputPage::IDC_READ);
    EXPECT_EQ(Pending(), "") << "nothing new";
    Type(QStringLiteral("vier"));
    Click(CTextInputPage::IDC_READ);
    EXPECT_EQ(Take(), "vier");

    page.ApplyMenuChoice(textinput::CmdSentence);
    EXPECT_FALSE(Button(CTextInputPage::IDC_READ)->isEnabled());
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("de/s"));
}

TEST_F(TextInputPageTest, EnterEndsTheLineAWordAndASentenceAndReadsABlock)
{
    const struct
    {
        int mode;
        const char *typed, *handedOver;
    } cases[] = {
        { textinput::CmdWordByWord, "Hallo", "Hallo\r\n" }, { textinput::CmdSentence, "Guten Tag", "Guten Tag\r\n" },
        { textinput::CmdBlock, "Eins. Zwei", "Eins. Zwei\r\n" }, // as the read key does
    };
    for (const auto &c : cases) {
        CTextInputPage &page = Open();
        Take();
        page.ApplyMenuChoice(c.mode);
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(Pending(), "") << c.typed;
        QTest::keyClick(page.Edit(), Qt::Key_Return);
        // The toolkit's line break goes out as the device's CR LF.
        EXPECT_EQ(Take(), c.handedOver) << c.typed;
        EXPECT_EQ(page.Edit()->toPlainText(), QString::fromUtf8(c.typed) + QLatin1Char('\n')) << "nothing lost";
        // An empty line hands over nothing, and what follows counts after the CR LF.
        QTest::keyClick(page.Edit(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(Pending(), "") << c.typed;
        Type(QStringLiteral("Ende."));
        if (c.mode == textinput::CmdBlock)
            Click(CTextInputPage::IDC_READ);
        if (c.mode == textinput::CmdWordByWord)
            Type(QStringLiteral(" "));
        EXPECT_EQ(Take(), c.mode == textinput::CmdWordByWord ? "\r\nEnde. " : "\r\nEnde.") << c.typed;
    }
}

TEST_F(TextInputPageTest, StoredTextKeepsTheDevicesLineBreaks)
{
    CTextInputPage &page = Open();
    page.SetTimestampSource([] { return platform::WString(u"20070315094502"); });
    page.ApplyMenuChoice(textinput::CmdBlock);
    Type(QStringLiteral("Zeile eins"));
    QTest::keyClick(page.Edit(), Qt::Key_Return);
    Type(QStringLiteral("Zeile zwei"));
    Take();
    Click(CTextInputPage::IDC_STORE);
    EXPECT_EQ(m_device.ReadHostFile("/My Documents/99_Narrel/Zeile_eins__Zei_20070315094502.TXT"),
        "Zeile eins\r\nZeile zwei");
}

TEST_F(TextInputPageTest, ClearEmptiesTheFieldAndKeepsTheLastText)
{
    CTextInputPage &page = Open();
    Take();
    Type(QStringLiteral("Hallo."));
    Take();
    Type(QStringLiteral("Noch"));
    Click(CTextInputPage::IDC_CLEAR);
    EXPECT_EQ(page.Edit()->toPlainText(), QString());
    EXPECT_EQ(page.SpokenUpTo(), 0);
    EXPECT_EQ(page.LastSpoken(), "Hallo.");
    Type(QStringLiteral("Neu."));
    EXPECT_EQ(Take(), "Neu.");
}

TEST_F(TextInputPageTest, OpeningAppliesTheStoredLanguage)
{
    Install(kInstalledSpeak, 66, 10);
    CTextInputPage &page = Open();
    EXPECT_EQ(Take(), "1, 2, 3");
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("en/s"));
    EXPECT_EQ(page.LanguageNumber(), 2);
    SettingsRecord stored {};
    ASSERT_EQ(LoadSettings(stored), 0);
    EXPECT_EQ(stored.ValUsedLang, 66u);
    Click(CTextInputPage::IDC_REPEAT);
    EXPECT_EQ(Take(), "1, 2, 3");

    Install(kInstalledSpeak | kEnglish, 66, 10);
    Open();
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("en/Sent"));
}

TEST_F(TextInputPageTest, OpeningWithACombinedLanguageSpeaksNoTestPhrase)
{
    Install(kInstalledSpeak, 17 | (12u << 6), 10);
    CTextInputPage &page = Open();
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QString());
    EXPECT_EQ(page.SpeakModeValue(), textinput::SentenceBySentence);
    EXPECT_EQ(page.LanguageNumber(), 17);
    EXPECT_FALSE(page.LastSpoken().has_value());
}

TEST_F(TextInputPageTest, MenuCommandsStoreTheLanguageAndSetTheLabel)
{
    CTextInputPage &page = Open();
    Take();
    const uint32_t sharedBefore = m_record.ValUsedLang;
    page.ApplyMenuChoice(textinput::CmdFrench);
    SettingsRecord stored {};
    ASSERT_EQ(LoadSettings(stored), 0);
    EXPECT_EQ(stored.ValUsedLang, 131u);
    EXPECT_EQ(stored.ValSpeak, kInstalledSpeak);
    EXPECT_EQ(m_record.ValUsedLang, sharedBefore) << "the shared record is left alone";
    EXPECT_EQ(Take(), "1, 2, 3");
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("fr/s"));
    page.ApplyMenuChoice(textinput::CmdBlock);
    EXPECT_TRUE(Button(CTextInputPage::IDC_READ)->isEnabled());
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("fr/b"));
    EXPECT_EQ(Pending(), "");
    page.ApplyMenuChoice(textinput::CmdSound);
    page.ApplyMenuChoice(0);
    EXPECT_EQ(Label(CTextInputPage::IDC_MENU), QStringLiteral("fr/b"));
}

TEST_F(TextInputPageTest, MenuListsTheCommandsInTheDialogLanguage)
{
    for (uint32_t speak : { kInstalledSpeak, kInstalledSpeak | kEnglish }) {
        Install(speak, 1, 10);
        CTextInputPage &page = Open();
        std::unique_ptr<QMenu> menu = page.BuildMenu(nullptr);
        QStringList texts;
        QList<int> commands;
        for (QAction *action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            commands << action->data().toInt();
            // German and sentence by sentence, the page's language and mode, and word suggestions are checked.
            EXPECT_EQ(action->isChecked(),
                action->data().toInt() == 1211 || action->data().toInt() == 1222 || action->data().toInt() == 1233)
                << action->data().toInt();
            EXPECT_TRUE(action->isEnabled());
        }
        EXPECT_EQ(commands,
            (QList<int> { 1211, 1212, 1213, 1214, 1215, 0, 1221, 1222, 1223, 0, 1231, 1232, 0, 1233, 1234, 1235 }));
        if (speak == kInstalledSpeak)
            EXPECT_EQ(texts,
                (QStringList { "Deutsch", "Englisch", "Französisch", "Spanisch", "Italienisch", "-",
                    "Wortweise Ausgabe", "Satzweise Ausgabe", "Blockweise Ausgabe", "-", "Sound aktivieren",
                    "Sprache erkennen", "-", "Wortvorschläge", "Gelernte Wörter vergessen", "Wort korrigieren" }));
        else
            EXPECT_EQ(texts,
                (QStringList { "German", "English", "French", "Spanish", "Italian", "-", "Word by word",
                    "Sentence by sentence", "Block wise", "-", "Sound activate", "Detect language", "-",
                    "Word suggestions", "Forget learnt words", "Correct word" }));
    }
    // Finding the language of typed text is off until chosen, then checked; chosen again, off.
    CTextInputPage &page = Open();
    EXPECT_FALSE(doclang::TypedDetectionOn());
    page.ApplyMenuChoice(textinput::CmdDetectLanguage);
    EXPECT_TRUE(doclang::TypedDetectionOn());
    std::unique_ptr<QMenu> menu = page.BuildMenu(nullptr);
    const QList<QAction *> actions = menu->actions();
    const auto detect = std::find_if(actions.begin(), actions.end(),
        [](const QAction *action) { return action->data().toInt() == textinput::CmdDetectLanguage; });
    ASSERT_NE(detect, actions.end());
    EXPECT_TRUE((*detect)->isChecked());
    page.ApplyMenuChoice(textinput::CmdDetectLanguage);
    EXPECT_FALSE(doclang::TypedDetectionOn());
}

TEST_F(TextInputPageTest, StoreWritesTheTextAndAsksForTheWavFile)
{
    CTextInputPage &page = Open();
    page.SetTimestampSource([] { return platform::WString(u"20070315094502"); });
    Type(QStringLiteral("Hallo Welt! Wie geht es dir?"));
    Take();
    const std::string readBefore = ReadTxt();
    Click(CTextInputPage::IDC_STORE);

    const std::string txt = "/My Documents/99_Narrel/Hallo_Welt__Wie_20070315094502.TXT";
    ASSERT_TRUE(std::filesystem::exists(m_device.Host(txt)));
    EXPECT_EQ(m_device.ReadHostFile(txt), "Hallo Welt! Wie geht es dir?");
    EXPECT_EQ(Take(),
        " <genfile file=\"\\My Documents\\99_Narrel\\Hallo_Welt__Wie_20070315094502.WAV\"> Hallo Welt! "
        "Wie geht es dir? </genfile> <break time=\"1s\"/>  Der vorgelesene Text wurde gespeichert.");
    EXPECT_EQ(ReadTxt(), readBefore) << "store does not write \\read.txt";
    // The last hand-over joined the pending texts: that joined text is the last spoken.
    EXPECT_EQ(page.LastSpoken(), "1, 2, 3 Hallo Welt!  Wie geht es dir?");
}

TEST_F(TextInputPageTest, StoreNamesWithUmlautsAndEnglishConfirmation)
{
    Install(kInstalledSpeak | kEnglish, 1, 10);
    CTextInputPage &page = Open();
    page.SetTimestampSource([] { return platform::WString(u"20240101000000"); });
    Type(QString::fromUtf8("Grüße aus Köln"));
    Take();
    Click(CTextInputPage::IDC_STORE);
    const std::string txt = "/My Documents/99_Narrel/Gr__e_aus_K_ln_20240101000000.TXT";
    EXPECT_EQ(m_device.ReadHostFile(txt),
        "Gr\xFC\xDF"
        "e aus K\xF6ln");
    const std::string handOver = Take();
    EXPECT_NE(handOver.find("> Gr\xFC\xDF"
                            "e aus K\xF6ln </genfile>"),
        std::string::npos)
        << handOver;
    EXPECT_EQ(handOver.substr(handOver.size() - 26), "  The read text was saved.");
}

// A store follows ValWavFormat: the hand-over names the file with that
// format's ending, which the engine writes in that format (with the user's own
// recordings, as into a WAV); an unknown format stores a WAV.
TEST_F(TextInputPageTest, StoreNamesTheFileInTheChosenFormat)
{
    Install(kInstalledSpeak | kEnglish, 3 | (2u << 6), 12); // French, English dialog
    const struct
    {
        uint32_t stored;
        const char *ending;
    } cases[] = { { 1, ".MP3" }, { 5, ".M4B" }, { 3, ".OPUS" }, { 4, ".FLAC" }, { 0, ".WAV" }, { 9, ".WAV" } };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
        platform::RegSetValueEx(
            key, u"ValWavFormat", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&c.stored), 4);
        platform::RegCloseKey(key);
        CTextInputPage &page = Open();
        const std::u16string stamp = u"2024010100000" + std::u16string(1, char16_t(u'0' + n++));
        page.SetTimestampSource([stamp] { return platform::WString(stamp); });
        Take();
        Type(QStringLiteral("Bonjour"));
        Take();
        Click(CTextInputPage::IDC_STORE);
        const std::string base = "Bonjour_" + platform::ToUtf8(stamp);
        EXPECT_EQ(m_device.ReadHostFile("/My Documents/99_Narrel/" + base + ".TXT"), "Bonjour");
        EXPECT_EQ(Take(),
            " <genfile file=\"\\My Documents\\99_Narrel\\" + base + c.ending
                + "\"> Bonjour </genfile> <break time=\"1s\"/>  The read text was saved.");
    }
}

TEST_F(TextInputPageTest, StoreThatCannotWriteHandsNothingOver)
{
    CTextInputPage &page = Open();
    Take();
    // Nothing to store: only the focus moves.
    Click(CTextInputPage::IDC_STORE);
    EXPECT_EQ(Pending(), "");

    // The folder's name is taken by a file.
    m_device.WriteHostFile("/My Documents/99_Narrel", "not a folder");
    page.SetTimestampSource([] { return platform::WString(u"20070315094502"); });
    Type(QStringLiteral("Hallo"));
    Click(CTextInputPage::IDC_STORE);
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(m_device.ReadHostFile("/My Documents/99_Narrel"), "not a folder");

    // A folder the page cannot write into.
    std::filesystem::remove(m_device.Host("/My Documents/99_Narrel"));
    std::filesystem::create_directories(m_device.Host("/My Documents/99_Narrel"));
    std::filesystem::permissions(m_device.Host("/My Documents/99_Narrel"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (geteuid() != 0) { // root writes anyway
        Click(CTextInputPage::IDC_STORE);
        EXPECT_EQ(Pending(), "");
    }
    std::filesystem::permissions(m_device.Host("/My Documents/99_Narrel"), std::filesystem::perms::owner_all);
    Click(CTextInputPage::IDC_STORE);
    EXPECT_NE(Pending(), "");
}

TEST_F(TextInputPageTest, FontFollowsFontSize)
{
    for (auto [fontSize, points] : { std::pair { 12, 12 }, { 0, 8 }, { 9, 8 }, { 14, 14 } }) {
        Install(kInstalledSpeak, 1, fontSize);
        CTextInputPage &page = Open();
        // The setting is the size at scale 1; the dialog scale multiplies it.
        EXPECT_DOUBLE_EQ(page.Edit()->font().pointSizeF(), points * page.Scale()) << fontSize;
        EXPECT_EQ(page.Edit()->font().family(), QStringLiteral("Arial"));
    }
}

TEST_F(TextInputPageTest, ButtonsColoursAndTexts)
{
    CTextInputPage &page = Open();
    const struct
    {
        int id;
        uint32_t text, face;
    } colours[] = { { 1041, 0x000000, 0x80FFFF }, { 1044, 0x000000, 0x40FF00 }, { 1043, 0xFFFFFF, 0x4080FF },
        { 1047, 0x000000, 0xB9B9B9 }, { 1048, 0x000000, 0xFFFF96 } };
    for (const auto &c : colours) {
        ASSERT_NE(Color(c.id), nullptr) << c.id;
        EXPECT_EQ(Color(c.id)->TextColor(), c.text) << c.id;
        EXPECT_EQ(Color(c.id)->FaceColor(), c.face) << c.id;
    }
    const std::pair<int, const char *> german[]
        = { { 1035, "Lö" }, { 1017, "Vorl" }, { 1043, "Wdh" }, { 1044, "Spei" }, { 1047, "My" }, { 1048, "Re" } };
    for (auto [id, text] : german)
        EXPECT_EQ(page.ItemText(id), QString::fromUtf8(text)) << id;

    Install(kInstalledSpeak | kEnglish, 1, 10);
    CTextInputPage &english = Open();
    const std::pair<int, const char *> texts[]
        = { { 1035, "Del" }, { 1017, "Rd" }, { 1043, "Rep" }, { 1044, "Store" }, { 1047, "My" }, { 1048, "Id" } };
    for (auto [id, text] : texts)
        EXPECT_EQ(english.ItemText(id), QString::fromUtf8(text)) << id;
    EXPECT_EQ(Label(1041), QStringLiteral("ge/Sent"));

    // dialogLanguage 2 keeps the template texts.
    Install(kInstalledSpeak | (2u << 22), 1, 10);
    EXPECT_EQ(Open().ItemText(1035), QString::fromUtf8("Lö"));
}

TEST_F(TextInputPageTest, ConfigurationFileEnablesButtons)
{
    const struct
    {
        const char *ini;
        bool phrases, ownVoice;
    } cases[] = {
        { nullptr, false, false },
        { "[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=1\r\nButton_PPC_OwnVoice_Enable=1\r\n", true, true },
        { "[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=2\r\nButton_PPC_OwnVoice_Enable=0\r\n", false, false },
        { "[Button_PPC]\r\nButton_PPC_OwnVoice_Enable=1\r\n", false, true },
        // The key search goes on past the next section header.
        { "[Button_PPC]\r\n[Andere]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n", true, false },
        { "[Andere]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n", false, false },
    };
    for (const auto &c : cases) {
        std::filesystem::remove(m_device.Host(kIniPath));
        if (c.ini)
            WriteIni(c.ini);
        CTextInputPage &page = Open();
        EXPECT_EQ(Button(1048)->isEnabled(), c.phrases) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(Button(1047)->isEnabled(), c.ownVoice) << (c.ini ? c.ini : "no file");
        EXPECT_FALSE(page.OwnVoice().Usable());
    }
}

TEST_F(TextInputPageTest, OwnVoiceMarksUpOnlyTheNewText)
{
    WriteIni("[Button_PPC]\r\nButton_PPC_OwnVoice_Enable=1\r\n[MyOwnVoice_PPC]\r\n"
             "WordPath_PPC=\\My Documents\\Wort\\\r\nSilbePath_PPC=\\My Documents\\Silbe\\\r\n");
    m_device.WriteHostFile("/My Documents/Wort/Hallo.wav", "RIFF");
    m_device.WriteHostFile("/My Documents/Silbe/Son.wav", "RIFF");
    m_device.WriteHostFile("/My Documents/Silbe/ne.wav", "RIFF");
    ASSERT_EQ(SaveOwnVoice(true), 0);
    CTextInputPage &page = Open();
    bool stored = true;
    ASSERT_EQ(LoadOwnVoice(stored), 0);
    EXPECT_FALSE(stored) << "opening switches own voice off";
    EXPECT_FALSE(page.OwnVoiceOn());
    ASSERT_TRUE(page.OwnVoice().Usable());
    Take();

    Click(CTextInputPage::IDC_OWN_VOICE);
    EXPECT_TRUE(page.OwnVoiceOn());
    ASSERT_EQ(LoadOwnVoice(stored), 0);
    EXPECT_TRUE(stored);
    EXPECT_EQ(Color(1047)->FaceColor(), 0xFFFF80u);
    EXPECT_EQ(page.ItemText(1047), QStringLiteral("My"));

    const std::string first = Play(kWord + "Hallo.wav") + " Welt.";
    Type(QStringLiteral("Hallo Welt."));
    EXPECT_EQ(Pending(), first);
    EXPECT_EQ(page.LastSpoken(), "Hallo Welt.");
    Type(QStringLiteral(" Sonne!"));
    EXPECT_EQ(Pending(), first + "  " + Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav") + "!");
    EXPECT_EQ(ReadTxt(), Pending());
    EXPECT_EQ(page.LastSpoken(), " Sonne!");
    Click(CTextInputPage::IDC_REPEAT);
    EXPECT_EQ(Take(), std::string(" ") + Play(kSyllable + "Son.wav") + Play(kSyllable + "ne.wav") + "!");

    // Another program switching the option off is followed at the next hand-over.
    ASSERT_EQ(SaveOwnVoice(false), 0);
    Type(QStringLiteral(" Hallo."));
    EXPECT_EQ(Take(), " Hallo.");
    EXPECT_FALSE(page.OwnVoiceOn());

    Click(CTextInputPage::IDC_OWN_VOICE);
    Click(CTextInputPage::IDC_OWN_VOICE);
    EXPECT_FALSE(page.OwnVoiceOn());
    EXPECT_EQ(Color(1047)->FaceColor(), 0xB9B9B9u);

    // Store with own voice: the TXT file holds the plain text, the WAV file the markup.
    Click(CTextInputPage::IDC_OWN_VOICE);
    page.SetTimestampSource([] { return platform::WString(u"20070315094502"); });
    Click(CTextInputPage::IDC_STORE);
    EXPECT_EQ(m_device.ReadHostFile("/My Documents/99_Narrel/Hallo_Welt__Son_20070315094502.TXT"),
        "Hallo Welt. Sonne! Hallo.");
    EXPECT_NE(Take().find("> " + Play(kWord + "Hallo.wav") + " Welt. "), std::string::npos);
}

TEST_F(TextInputPageTest, OwnVoiceNeedsBothFolders)
{
    WriteIni("[Button_PPC]\r\nButton_PPC_OwnVoice_Enable=1\r\n[MyOwnVoice_PPC]\r\n"
             "WordPath_PPC=\\My Documents\\Wort\\\r\n");
    m_device.WriteHostFile("/My Documents/Wort/Hallo.wav", "RIFF");
    CTextInputPage &page = Open();
    Take();
    Click(CTextInputPage::IDC_OWN_VOICE);
    Type(QStringLiteral("Hallo."));
    EXPECT_EQ(Take(), "Hallo.");
    EXPECT_FALSE(page.OwnVoiceOn());
}

TEST_F(TextInputPageTest, PhraseButtonStartsTheConfiguredProgram)
{
    const std::string marker = (m_device.Root() / "started").string();
    m_device.WriteHostFile("/Programme/phrases.sh", "#!/bin/sh\ntouch \"$NARREL_DEVICE_ROOT/started\"\n");
    std::filesystem::permissions(m_device.Host("/Programme/phrases.sh"), std::filesystem::perms::owner_all);
    WriteIni("[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n[ExePath_PPC]\r\n"
             "ExePath_PPC_Redewendungen=\\Programme\\phrases.sh\r\n");
    Open();
    ASSERT_TRUE(Button(1048)->isEnabled());
    Click(1048);
    bool started = false;
    for (int i = 0; i < 100 && !started; ++i) {
        started = std::filesystem::exists(marker);
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(started);

    // A program that is missing shows nothing and changes nothing.
    WriteIni("[Button_PPC]\r\nExeButton_PPC_Redewendungen_Enable=1\r\n");
    CTextInputPage &page = Open();
    Take();
    Click(1048);
    EXPECT_EQ(Pending(), "");
    EXPECT_TRUE(page.isVisible());
}

} // namespace

namespace {

// A service that starts clears ValRdState and announces it, as SaveReadState
// does: the page that is shown sets it again, and only while it exists.
TEST_F(TextInputPageTest, ReadStateClearedWhileThePageIsShownIsSetAgain)
{
    const auto stored = [] {
        SettingsRecord r {};
        return LoadReadState(r) == 0 ? static_cast<int>(r.ValRdState) : -1;
    };
    const auto settle = [&](int expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stored() != expected && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(10);
        return stored();
    };
    Open();
    SettingsRecord cleared = m_record;
    cleared.ValRdState = 0;
    ASSERT_EQ(SaveReadState(cleared), 0);
    EXPECT_EQ(settle(1), 1) << "the page did not set ValRdState again";

    // Cleared again, set again: every start of a service is heard.
    ASSERT_EQ(SaveReadState(cleared), 0);
    EXPECT_EQ(settle(1), 1);

    // Gone, the page no longer holds the flag up (events are let through, so
    // a call queued by a listener that outlived the page would show).
    m_page.reset();
    ASSERT_EQ(SaveReadState(cleared), 0);
    QTest::qWait(200);
    EXPECT_EQ(stored(), 0);
}

} // namespace
