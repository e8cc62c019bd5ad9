// The configuration program's window offscreen: the start-up routine, the page
// tabs and ValRdState, and the settings pages with their range rules, against
// a temporary device with a provisioned registry. Also writes screenshots of
// every page in both languages into the build folder.
#include "ConfigApp.h"
#include "ConfigPage.h"
#include "Device.h"
#include "DocumentLanguage.h"
#include "GeneralPage.h"
#include "MainDialog.h"
#include "PageTabCtrl.h"
#include "ReadingPage.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "SpeechPage.h"
#include "TempDevice.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#include <cstring>
#include <fstream>
#include <functional>

namespace {

// Drives the configuration dialog and its pages inside the test process and compares the record in
// memory with what reaches the registry. ConfigTest gives each test a temporary device with a
// complete installation. Its RunProgram starts the program and hands the open modal dialog to a
// callback, which has to close it before the run can go on. PageTest loads a record from that
// registry and opens single pages on it without the main dialog. Controls are found by their
// numeric ids and tabs by their position.
constexpr uint32_t kInstalledSpeak = 0x0A323232;
// The value 1 in the two-bit dialog language field, which starts at bit 22; 0 there is German.
constexpr uint32_t kEnglish = 1u << 22;

// A device whose registry holds a complete installation.
class ConfigTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        // The installed word holds 50 for speed, pitch and volume, each shown as 100, has bits 25
        // and 27 set and selects German.
        Install(kInstalledSpeak, 1, 50, 10);
    }

    void Install(uint32_t speak, uint32_t usedLang, uint32_t waitStart, int32_t fontSize)
    {
        SettingsRecord r {};
        r.ValSpeak = speak;
        r.ValUsedLang = usedLang;
        r.ValWaitStart = waitStart;
        r.FontSize = fontSize;
        const char16_t root[] = u"\\Korvex-GMBH\\Quillon\\";
        std::memcpy(r.StrLangPath, root, sizeof root);
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(SaveDataRoot(r), 0);
    }

    static SettingsRecord Stored()
    {
        SettingsRecord r {};
        EXPECT_EQ(LoadSettings(r), 0);
        return r;
    }

    static uint32_t StoredReadState()
    {
        platform::HKEY key = nullptr;
        // Returned when the key cannot be opened; no test expects this value, so a missing key
        // cannot pass for state 0 or 1.
        uint32_t value = 0xFFFFFFFF;
        uint32_t size = sizeof value;
        if (platform::RegOpenKeyEx(settings::ProductKey, &key) != platform::ERROR_SUCCESS)
            return value;
        platform::RegQueryValueEx(key, settings::ValRdStateName, nullptr, reinterpret_cast<uint8_t *>(&value), &size);
        platform::RegCloseKey(key);
        return value;
    }

    static void SetStoredReadState(uint32_t value)
    {
        SettingsRecord r {};
        r.ValRdState = value;
        ASSERT_EQ(SaveReadState(r), 0);
    }

    // Runs the program; while its dialog is open, act(dialog) runs and ends it.
    static std::string RunProgram(const std::function<void(CMainDialog &)> &act)
    {
        bool shown = false;
        // A timer of this call only: without a window it never fires, and it
        // must not fire later inside another test.
        QTimer timer;
        timer.setSingleShot(true);
        // An interval of 0 fires on the first pass of an event loop, which is the dialog's own
        // once it is open.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<CMainDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            act(*dialog);
        });
        // Started before InitInstance, because that call does not return while the dialog is open.
        timer.start();
        testing::internal::CaptureStderr();
        CConfigApp app;
        // False is expected after a normal run as well as after a refused start, so it does not
        // tell the two apart; the marker added below does.
        EXPECT_FALSE(app.InitInstance());
        std::string err = testing::internal::GetCapturedStderr();
        if (!shown)
            err += "[no window]";
        return err;
    }

    static QString Tab(CMainDialog &dialog, int index) { return dialog.TabCtrl()->tabText(index); }
    // Changes the page through the tab control's own signal; choosing the tab already shown emits
    // none.
    static void Choose(CMainDialog &dialog, int index) { dialog.TabCtrl()->setCurrentIndex(index); }

    CTempDevice m_device;
};

// Types text into an edit key by key, as a person would.
void Type(QLineEdit *edit, const QString &text)
{
    // Real key events pass the edit's length limit and validator and report a change after each
    // digit, which setText would not reproduce.
    for (QChar c : text)
        QTest::keyClick(edit, c.toLatin1());
}

void Clear(QLineEdit *edit)
{
    // Deleting the selection is itself an edit, so the page applies its rule for empty text before
    // anything new is typed. An edit that is already empty reports no change.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
}

} // namespace

TEST_F(ConfigTest, StartsOnInputWithReadStateOneAndOkStoresTheRecord)
{
    // Starts from 5, so that the 1 read later must come from the program.
    SetStoredReadState(5);
    uint32_t readStateWhileShown = 0;
    const std::string err = RunProgram([&](CMainDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  Narrel"));
        EXPECT_EQ(dialog.TabCtrl()->currentIndex(), 0);
        EXPECT_EQ(dialog.TabCtrl()->CurrentTemplateId(), 140);
        // Read while the dialog is open, since closing it sets the state to 0.
        readStateWhileShown = StoredReadState();
        Choose(dialog, 5);
        auto *speed = qobject_cast<CSpeechPage *>(dialog.TabCtrl()->CurrentPage())->Item<QLineEdit>(1007);
        Clear(speed);
        Type(speed, QStringLiteral("240"));
        dialog.OkButton()->click();
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(readStateWhileShown, 1u);
    EXPECT_EQ(StoredReadState(), 0u);
    // 240 is stored as 120 in the low eight bits; all other bits must equal the installed word.
    EXPECT_EQ(Stored().ValSpeak, (kInstalledSpeak & ~0xFFu) | 120u); // bit 27 and the rest kept
}

TEST_F(ConfigTest, EscapeLeavesTheStoreAndTheTitleBarCloseIsOk)
{
    RunProgram([&](CMainDialog &dialog) {
        Choose(dialog, 4);
        // Clears bit 25 in the record, so there is a change that Escape has to discard.
        dialog.TabCtrl()->CurrentPage()->Item<QCheckBox>(1000)->click();
        // The key goes to the check box and not to the dialog, as it would for a user whose focus
        // is there.
        QTest::keyClick(dialog.TabCtrl()->CurrentPage()->Item<QCheckBox>(1000), Qt::Key_Escape);
    });
    EXPECT_EQ(Stored().ValSpeak, kInstalledSpeak);
    EXPECT_EQ(StoredReadState(), 0u);

    RunProgram([&](CMainDialog &dialog) {
        Choose(dialog, 4);
        dialog.TabCtrl()->CurrentPage()->Item<QCheckBox>(1000)->click();
        // The same change as in the first run, but closing from the title bar counts as OK, so bit
        // 25 is now cleared in the store.
        dialog.close();
    });
    EXPECT_EQ(Stored().ValSpeak, kInstalledSpeak & ~(1u << 25));
}

TEST_F(ConfigTest, EnterInTheInputFieldBreaksTheLineAndOkStaysOnTheOkKey)
{
    RunProgram([&](CMainDialog &dialog) {
        Choose(dialog, 5);
        QLineEdit *speed = dialog.TabCtrl()->CurrentPage()->Item<QLineEdit>(1007);
        Clear(speed);
        Type(speed, QStringLiteral("300"));
        Choose(dialog, 0);
        auto *input = dialog.TabCtrl()->CurrentPage()->Item<QPlainTextEdit>(1034);
        ASSERT_TRUE(input);
        input->setFocus();
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(input->toPlainText(), QStringLiteral("\n")) << "a line break";
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the field ended the program";
        // OK is the OK key's: it ends the program and stores the record.
        dialog.Command(platform::ui::CDialog::IDOK);
    });
    EXPECT_EQ(settings::speak::speedHalf.Get(Stored().ValSpeak), 150u) << "OK stores the record";
}

TEST_F(ConfigTest, ReadStateFollowsTheInputPageOnly)
{
    RunProgram([&](CMainDialog &dialog) {
        CPageTabCtrl &tabs = *dialog.TabCtrl();
        QWidget *inputPage = tabs.CurrentPage();
        // Selecting the shown tab again must keep the same page object.
        tabs.ShowSelectedPage(false); // the shown tab again: nothing happens
        EXPECT_EQ(tabs.CurrentPage(), inputPage);

        Choose(dialog, 5);
        // Leaving the input page writes 0 at once, not only when the program closes.
        EXPECT_EQ(StoredReadState(), 0u);
        EXPECT_EQ(tabs.CurrentTemplateId(), 133);
        // A planted 7 survives if no page switch writes; the three switches that follow neither
        // leave nor enter the input page.
        SetStoredReadState(7);
        Choose(dialog, 3);
        Choose(dialog, 6);
        Choose(dialog, 1);
        EXPECT_EQ(StoredReadState(), 7u) << "switching between other pages writes nothing";
        Choose(dialog, 0);
        EXPECT_EQ(StoredReadState(), 1u);
        EXPECT_EQ(tabs.CurrentTemplateId(), 140);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // The state was 1 on the input page, so this 0 was written while closing.
    EXPECT_EQ(StoredReadState(), 0u);
}

TEST_F(ConfigTest, TabCaptionsFollowTheStartUpLanguage)
{
    const QStringList german = { "Texteingabe", "Auswahl", "WAV-Dateien", "Allgemein", "Vorlesen", "Sprechen", "Info" };
    const QStringList english = { "Input", "Selection", "WAV-Files", "General", "Read", "Speak", "About" };
    for (uint32_t language : { 0u, 1u }) {
        Install((kInstalledSpeak & ~(3u << 22)) | (language << 22), 1, 50, 10);
        RunProgram([&](CMainDialog &dialog) {
            ASSERT_EQ(dialog.TabCtrl()->count(), 7);
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(Tab(dialog, i), (language ? english : german)[i]);
            dialog.EndDialog(platform::ui::CDialog::IDCANCEL);
        });
    }
}

TEST_F(ConfigTest, MissingSettingsGiveTheMessageInTheirLanguageAndNoWindow)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), platform::ERROR_SUCCESS);
    const uint32_t speak = kInstalledSpeak | kEnglish;
    platform::RegSetValueEx(
        key, settings::ValSpeakName, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&speak), 4);
    platform::RegDeleteValue(key, settings::ValWaitStartName);
    platform::RegCloseKey(key);
    const std::string english = RunProgram([](CMainDialog &dialog) { dialog.EndDialog(2); });
    EXPECT_NE(english.find("Necessary Registry entries are missing.\n(ValWaitStart is missing)"), std::string::npos)
        << english;
    EXPECT_NE(english.find("[no window]"), std::string::npos);

    platform::RegDeleteKey(settings::ProductKey);
    const std::string german = RunProgram([](CMainDialog &dialog) { dialog.EndDialog(2); });
    EXPECT_NE(german.find("Notwendige Registry-Einträge fehlen.\n(der Schlüssel SOFTWARE\\Korvex-GMBH\\Narrel fehlt)"),
        std::string::npos)
        << german;
    EXPECT_NE(german.find("[no window]"), std::string::npos);
    EXPECT_NE(platform::RegOpenKeyEx(settings::ProductKey, &key), platform::ERROR_SUCCESS) << "nothing written";
}

TEST_F(ConfigTest, SaveFailureIsReportedInTheRecordsLanguage)
{
    QStringList captions;
    const std::string err = RunProgram([&](CMainDialog &dialog) {
        Choose(dialog, 3);
        dialog.TabCtrl()->CurrentPage()->Item<QComboBox>(1027)->setCurrentIndex(1); // English
        for (int i = 0; i < 7; ++i)
            captions << Tab(dialog, i);
        // The registry becomes unusable while the window is open.
        const std::filesystem::path db = platform::DeviceRoot() / "registry.db";
        std::error_code ec;
        for (const char *suffix : { "-wal", "-shm" })
            std::filesystem::remove(db.string() + suffix, ec);
        std::ofstream(db, std::ios::trunc) << "this is not a database, only some text of a user";
        dialog.OkButton()->click();
    });
    EXPECT_NE(err.find("Changes cannot be stored."), std::string::npos) << err;
    EXPECT_EQ(captions.value(0), QStringLiteral("Texteingabe"));
    EXPECT_EQ(captions.value(3), QStringLiteral("Allgemein"));
}

// The pages on their own, on a record in memory.
class PageTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // A copy of the stored record. Pages change this copy, and the registry changes only when
        // a page saves it.
        m_record = Stored();
    }
    // Opens a page without a parent, so the returned pointer owns it. A page fills its controls
    // from m_record when it is created; a test that changes the record afterwards has to open the
    // page again to see it. m_texts keeps its initial language, German, throughout.
    template <class Page> std::unique_ptr<Page> Open()
    {
        auto page = std::make_unique<Page>(m_record, m_texts, nullptr);
        EXPECT_TRUE(page->Create());
        return page;
    }
    // The three readers return the stored halves: 75 stands for a speed of 150.
    uint32_t Speed() const { return settings::speak::speedHalf.Get(m_record.ValSpeak); }
    uint32_t Pitch() const { return settings::speak::pitchHalf.Get(m_record.ValSpeak); }
    uint32_t Volume() const { return settings::speak::volumeHalf.Get(m_record.ValSpeak); }

    SettingsRecord m_record {};
    CLanguageTexts m_texts;
};

TEST_F(PageTest, SentencePauseAndLargeSentenceAreRegistryValuesWrittenAsChanged)
{
    auto dword = [](const char16_t *name) {
        uint32_t value = 99999;
        platform::RegQueryDword(settings::ProductKey, name, value);
        return value;
    };
    auto page = Open<CSpeechPage>();
    QLineEdit *pause = page->Item<QLineEdit>(CSpeechPage::IDC_SENTENCE_PAUSE);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), QStringLiteral("0"));
    EXPECT_EQ(dword(u"ValSentencePause"), 99999u) << "opening the page writes nothing";
    Clear(pause);
    Type(pause, QStringLiteral("750"));
    EXPECT_EQ(dword(u"ValSentencePause"), 750u);
    Type(pause, QStringLiteral("0")); // 7500: beyond 2000 ms, not stored
    EXPECT_EQ(dword(u"ValSentencePause"), 750u);

    auto reading = Open<CReadingPage>();
    auto *show = reading->Item<QCheckBox>(CReadingPage::IDC_SHOW_SENTENCE);
    ASSERT_NE(show, nullptr);
    const bool before = show->isChecked();
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
    EXPECT_EQ(show->isChecked(), !before);
    EXPECT_EQ(dword(u"ShowSentence"), before ? 0u : 1u);
}

TEST_F(PageTest, SpeedIsStoredDigitByDigit)
{
    auto page = Open<CSpeechPage>();
    QLineEdit *speed = page->Item<QLineEdit>(1007);
    Clear(speed);
    const struct
    {
        char key;
        uint32_t half;
    } steps[] = { { '1', 50 }, { '5', 50 }, { '0', 75 } };
    for (const auto &step : steps) {
        Type(speed, QString(QChar(step.key)));
        EXPECT_EQ(Speed(), step.half) << speed->text().toStdString();
    }
    Type(speed, QStringLiteral("9"));
    EXPECT_EQ(speed->text(), QStringLiteral("150")) << "a fourth digit cannot be typed";
    Type(speed, QStringLiteral("x"));
    EXPECT_EQ(speed->text(), QStringLiteral("150"));
}

TEST_F(PageTest, SpeechEditsOutOfRangeStoreTheReplacementAndKeepTheText)
{
    auto page = Open<CSpeechPage>();
    const struct
    {
        int edit;
        const char *text;
        uint32_t half;
    } cases[] = {
        { 1012, "0", 0 },
        { 1012, "100", 50 },
        { 1012, "101", 50 },
        { 1012, "", 0 },
        { 1007, "19", 50 },
        { 1007, "501", 50 },
        { 1007, "", 50 },
        { 1010, "", 50 },
        { 1010, "49", 50 },
        { 1010, "200", 100 },
        { 1007, "151", 75 },
    };
    for (const auto &c : cases) {
        QLineEdit *edit = page->Item<QLineEdit>(c.edit);
        m_record.ValSpeak = 0xFFFFFFFFu; // every field off its value, to see each write
        Clear(edit);
        Type(edit, QString::fromLatin1(c.text));
        const uint32_t half = c.edit == 1007 ? Speed() : c.edit == 1010 ? Pitch() : Volume();
        EXPECT_EQ(half, c.half) << c.edit << " '" << c.text << "'";
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
    }
    // 151 was typed last into the speed edit: the reopened page shows 150.
    page.reset();
    page = Open<CSpeechPage>();
    EXPECT_EQ(page->Item<QLineEdit>(1007)->text(), QStringLiteral("150"));
}

TEST_F(PageTest, OpeningReplacesAStoredValueOutOfRange)
{
    // A half of 5 means a speed of 10, below the minimum of 20. The edit shows that 10, while the
    // record already holds 50.
    settings::speak::speedHalf.Set(m_record.ValSpeak, 5);
    // 63 is the most the six-bit field can hold; it shows as 126, above the limit of 100.
    settings::speak::volumeHalf.Set(m_record.ValSpeak, 63);
    auto page = Open<CSpeechPage>();
    EXPECT_EQ(page->Item<QLineEdit>(1007)->text(), QStringLiteral("10"));
    EXPECT_EQ(Speed(), 50u);
    EXPECT_EQ(page->Item<QLineEdit>(1012)->text(), QStringLiteral("126"));
    EXPECT_EQ(Volume(), 50u);
    EXPECT_EQ(Pitch(), 50u);
}

TEST_F(PageTest, LanguageChoiceStoresTheWholeRecordAtOnce)
{
    auto page = Open<CSpeechPage>();
    QComboBox *list = page->Item<QComboBox>(1014);
    ASSERT_EQ(list->count(), 15);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->itemText(11), QStringLiteral("Deutsch/Englisch"));

    // This page has no controls for these two values, so finding them in the registry later proves
    // that the whole record was written.
    m_record.ValWaitStart = 17; // pending changes of other pages
    m_record.FontSize = 14;
    Type(page->Item<QLineEdit>(1007), QStringLiteral("")); // no change
    Clear(page->Item<QLineEdit>(1007));
    Type(page->Item<QLineEdit>(1007), QStringLiteral("300"));
    // Typing a speed changes just the record; the language choice below is what saves it along
    // with the rest.
    EXPECT_EQ(Stored().ValWaitStart, 50u) << "nothing stored before the language changes";

    list->setCurrentIndex(10);
    // Position 10 is row 10: 11 in the low six bits plus 10 * 64 gives 651.
    EXPECT_EQ(m_record.ValUsedLang, 651u);
    const SettingsRecord stored = Stored();
    EXPECT_EQ(stored.ValUsedLang, 651u);
    EXPECT_EQ(stored.ValWaitStart, 17u);
    EXPECT_EQ(stored.FontSize, 14);
    EXPECT_EQ(settings::speak::speedHalf.Get(stored.ValSpeak), 150u);

    list->setCurrentIndex(11);
    EXPECT_EQ(Stored().ValUsedLang, 721u);

    page.reset();
    page = Open<CSpeechPage>();
    EXPECT_EQ(page->Item<QComboBox>(1014)->currentIndex(), 11);
    // Position 15 is one past the last of the 15 entries, so the list opens with no selection and
    // not with a wrong language.
    m_record.ValUsedLang = 1 | (15u << 6); // a position past the list
    page.reset();
    page = Open<CSpeechPage>();
    EXPECT_EQ(page->Item<QComboBox>(1014)->currentIndex(), -1);
}

TEST_F(PageTest, LabelsFollowTheRecordAndNamesTheStartUpLanguage)
{
    m_record.ValSpeak |= kEnglish; // changed on the general page; start-up language German
    auto page = Open<CSpeechPage>();
    EXPECT_EQ(page->ItemText(1023), QStringLiteral("Speed (20..500)"));
    EXPECT_EQ(page->ItemText(1026), QStringLiteral(" Standard language"));
    EXPECT_EQ(page->ItemText(1005), QStringLiteral(" German masculine voice"));
    EXPECT_EQ(page->Item<QComboBox>(1014)->itemText(2), QStringLiteral("Französisch"));

    for (uint32_t language : { 2u, 3u }) {
        settings::speak::dialogLanguage.Set(m_record.ValSpeak, language);
        auto german = Open<CSpeechPage>();
        EXPECT_EQ(german->ItemText(1024), QStringLiteral("Tonhöhe (50..200)"));
        auto reading = Open<CReadingPage>();
        EXPECT_EQ(reading->ItemText(1000), QStringLiteral(" Vorlesen aktivieren"));
    }
}

TEST_F(PageTest, MaleVoiceAndReadingSwitchesAreIndependentBits)
{
    auto speech = Open<CSpeechPage>();
    speech->Item<QCheckBox>(1005)->click();
    EXPECT_EQ(settings::speak::maleVoice.Get(m_record.ValSpeak), 1u);

    auto page = Open<CReadingPage>();
    QCheckBox *on = page->Item<QCheckBox>(1000);
    QCheckBox *withoutAsking = page->Item<QCheckBox>(1001);
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(withoutAsking->isChecked());
    // Set before reading is switched off, to show that switching it off neither disables nor
    // clears this choice.
    withoutAsking->click();
    on->click();
    EXPECT_TRUE(withoutAsking->isEnabled());
    EXPECT_EQ(settings::speak::readingOn.Get(m_record.ValSpeak), 0u);
    EXPECT_EQ(settings::speak::readWithoutAsking.Get(m_record.ValSpeak), 1u);
    // Leaves out the three switch bits 24 to 26; everything else must still equal the installed
    // word.
    EXPECT_EQ(m_record.ValSpeak & ~((1u << 24) | (1u << 25) | (1u << 26)), kInstalledSpeak & ~(1u << 25));

    page.reset();
    page = Open<CReadingPage>();
    EXPECT_FALSE(page->Item<QCheckBox>(1000)->isChecked());
    EXPECT_TRUE(page->Item<QCheckBox>(1001)->isChecked());
}

TEST_F(PageTest, DetectLanguageBoxStoresTheSwitchAsItIsTicked)
{
    ASSERT_TRUE(doclang::SaveDetection(false));
    auto page = Open<CReadingPage>();
    QCheckBox *detect = page->Item<QCheckBox>(CReadingPage::IDC_DETECT_LANGUAGE);
    ASSERT_NE(detect, nullptr);
    EXPECT_FALSE(detect->isChecked());
    detect->click();
    EXPECT_TRUE(doclang::DetectionOn());
    page.reset();
    page = Open<CReadingPage>();
    EXPECT_TRUE(page->Item<QCheckBox>(CReadingPage::IDC_DETECT_LANGUAGE)->isChecked());
    page->Item<QCheckBox>(CReadingPage::IDC_DETECT_LANGUAGE)->click();
    EXPECT_FALSE(doclang::DetectionOn());
}

TEST_F(PageTest, WaitTimeAndFontSize)
{
    m_record.ValWaitStart = 0;
    m_record.FontSize = 9;
    auto page = Open<CGeneralPage>();
    QLineEdit *wait = page->Item<QLineEdit>(1038);
    EXPECT_EQ(wait->text(), QStringLiteral("0"));
    EXPECT_EQ(m_record.ValWaitStart, 3u) << "a stored 0 becomes 3 as the page opens";
    QComboBox *fonts = page->Item<QComboBox>(1045);
    ASSERT_EQ(fonts->count(), 4);
    EXPECT_EQ(fonts->itemText(0), QStringLiteral(" 8"));
    EXPECT_EQ(fonts->currentIndex(), -1);
    EXPECT_EQ(m_record.FontSize, 9);
    fonts->setCurrentIndex(0);
    EXPECT_EQ(m_record.FontSize, 8);

    const struct
    {
        const char *typed;
        const char *shown;
        uint32_t stored;
    } cases[] = { { "0", "0", 3 }, { "", "", 3 }, { "99", "99", 99 }, { "123", "12", 12 }, { "7", "7", 7 } };
    for (const auto &c : cases) {
        Clear(wait);
        Type(wait, QString::fromLatin1(c.typed));
        EXPECT_EQ(wait->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(m_record.ValWaitStart, c.stored) << c.typed;
    }

    m_record.ValWaitStart = 120;
    page.reset();
    page = Open<CGeneralPage>();
    EXPECT_EQ(page->Item<QLineEdit>(1038)->text(), QStringLiteral("120"));
    EXPECT_EQ(m_record.ValWaitStart, 120u);
    EXPECT_EQ(page->Item<QComboBox>(1045)->currentIndex(), 0);

    QComboBox *language = page->Item<QComboBox>(1027);
    ASSERT_EQ(language->count(), 2);
    EXPECT_EQ(language->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(language->itemText(1), QStringLiteral("English"));
    EXPECT_EQ(language->currentIndex(), 0);
    // Typed text, completed to an entry and confirmed, changes nothing.
    for (const QString &typed : { QStringLiteral("E"), QStringLiteral("English") }) {
        language->lineEdit()->selectAll();
        QTest::keyClicks(language->lineEdit(), typed);
        emit language->lineEdit()->editingFinished();
        EXPECT_EQ(settings::speak::dialogLanguage.Get(m_record.ValSpeak), 0u) << typed.toStdString();
        EXPECT_EQ(language->currentIndex(), 0) << typed.toStdString();
    }
    // An entry chosen from the list does, also after text that matched nothing.
    QTest::keyClicks(language->lineEdit(), QStringLiteral("xy"));
    emit language->lineEdit()->editingFinished();
    language->setCurrentIndex(1);
    EXPECT_EQ(settings::speak::dialogLanguage.Get(m_record.ValSpeak), 1u);
    auto reading = Open<CReadingPage>();
    EXPECT_EQ(reading->ItemText(1001), QStringLiteral(" Read without demand"));
}

TEST_F(ConfigTest, TypedTextAndTabCaptionsFollowTheDialogScale)
{
    // The device (240 x 320, scale 1) and a desktop (1280 x 1024, scale 2).
    const QByteArray buildDir = qgetenv("NARREL_BUILD_DIR");
    const QString folder = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
        + QStringLiteral("/screenshots/config");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray oldScale = qgetenv("NARREL_DIALOG_SCALE");
    struct Measured
    {
        int text = 0, tabs = 0;
        QSize window;
    };
    std::map<std::pair<int, uint32_t>, Measured> measured;
    for (const int scale : { 1, 2 }) {
        qputenv("NARREL_DIALOG_SCALE", QByteArray::number(scale));
        for (uint32_t language : { 0u, 1u }) {
            Install((kInstalledSpeak & ~(3u << 22)) | (language << 22), 1, 50, 10);
            RunProgram([&](CMainDialog &dialog) {
                Choose(dialog, 0);
                auto *input = dialog.TabCtrl()->CurrentPage()->Item<QPlainTextEdit>(1034);
                ASSERT_TRUE(input);
                input->setFocus();
                QTest::keyClicks(input, QStringLiteral("Guten Tag, wie geht es Ihnen heute?"));
                Measured &m = measured[{ scale, language }];
                m.text = QFontInfo(input->font()).pixelSize();
                m.tabs = QFontInfo(dialog.TabCtrl()->font()).pixelSize();
                m.window = dialog.size();
                const QString name
                    = QStringLiteral("%1/input-scale%2-%3.png").arg(folder).arg(scale).arg(language ? "en" : "de");
                EXPECT_TRUE(dialog.grab().save(name)) << name.toStdString();
                dialog.EndDialog(2);
            });
        }
    }
    oldScale.isNull() ? qunsetenv("NARREL_DIALOG_SCALE") : qputenv("NARREL_DIALOG_SCALE", oldScale);
    for (uint32_t language : { 0u, 1u }) {
        const Measured &device = measured[{ 1, language }];
        const Measured &desktop = measured[{ 2, language }];
        EXPECT_LE(device.window.width(), 240) << language;
        EXPECT_LE(device.window.height(), 320) << language;
        EXPECT_GE(desktop.text, 2 * device.text) << "typed text, language " << language;
        EXPECT_GE(desktop.tabs, 2 * device.tabs) << "tab captions, language " << language;
    }
}

TEST_F(ConfigTest, ScreenshotsOfEveryPage)
{
    const QByteArray buildDir = qgetenv("NARREL_BUILD_DIR");
    const QString folder = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
        + QStringLiteral("/screenshots/config");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (uint32_t language : { 0u, 1u }) {
        Install((kInstalledSpeak & ~(3u << 22)) | (language << 22), 1, 50, 10);
        RunProgram([&](CMainDialog &dialog) {
            for (int i = 0; i < 7; ++i) {
                Choose(dialog, i);
                const QString name = QStringLiteral("%1/%2-%3.png").arg(folder, language ? "en" : "de").arg(i);
                EXPECT_TRUE(dialog.grab().save(name)) << name.toStdString();
                // Every control lies inside its page, and the page inside the window.
                QWidget *page = dialog.TabCtrl()->CurrentPage();
                EXPECT_TRUE(dialog.rect().contains(page->geometry())) << i;
                const QList<QWidget *> children = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
                for (QWidget *child : children) {
                    EXPECT_TRUE(page->rect().contains(child->geometry())) << i;
                    // Every label's text is shown whole, and no label covers another control.
                    auto *label = qobject_cast<QLabel *>(child);
                    if (!label || label->text().isEmpty())
                        continue;
                    const QRect inner = label->contentsRect();
                    const QRect needed
                        = QFontMetrics(label->font())
                              .boundingRect(QRect(0, 0, inner.width(), 100000), Qt::TextWordWrap, label->text());
                    EXPECT_LE(needed.height(), inner.height()) << i << " " << label->text().toStdString();
                    EXPECT_LE(needed.width(), inner.width()) << i << " " << label->text().toStdString();
                    for (QWidget *other : children) {
                        if (other != label && !other->inherits("QGroupBox") && other->isVisible()) {
                            EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                                << i << " " << label->text().toStdString();
                        }
                    }
                }
            }
            dialog.EndDialog(2);
        });
    }
}

TEST_F(PageTest, GeneralPageOffersTheAudioFormatAndStoresItOnlyOnOk)
{
    const auto setFormat = [](uint32_t format) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
        platform::RegSetValueEx(
            key, u"ValWavFormat", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&format), sizeof format);
        platform::RegCloseKey(key);
    };
    const auto stored = [] {
        uint32_t format = 99;
        platform::RegQueryDword(settings::ProductKey, u"ValWavFormat", format);
        return format;
    };
    setFormat(3);
    auto page = Open<CGeneralPage>();
    QComboBox *format = page->Item<QComboBox>(CGeneralPage::IDC_AUDIO_FORMAT);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->count(), 6);
    EXPECT_EQ(format->itemText(1), QStringLiteral("MP3"));
    EXPECT_EQ(format->itemText(5), QStringLiteral("M4B"));
    EXPECT_EQ(format->currentIndex(), 3);
    format->setCurrentIndex(1);
    static_cast<QDialog *>(page.get())->reject();
    EXPECT_EQ(stored(), 3u) << "Cancel keeps the stored format";
    page.reset();
    page = Open<CGeneralPage>();
    format = page->Item<QComboBox>(CGeneralPage::IDC_AUDIO_FORMAT);
    format->setCurrentIndex(5);
    static_cast<QDialog *>(page.get())->accept();
    EXPECT_EQ(stored(), 5u);
}

TEST_F(PageTest, NumberFieldsStepInsideTheirRangeByArrowAndPageKeys)
{
    auto speech = Open<CSpeechPage>();
    auto general = Open<CGeneralPage>();
    const struct
    {
        CSpeechPage *speechPage; // else the general page
        int edit;
        const char *start;
        Qt::Key key;
        const char *shown;
    } cases[] = {
        { speech.get(), 1007, "100", Qt::Key_Up, "101" },
        { speech.get(), 1007, "100", Qt::Key_Down, "99" },
        { speech.get(), 1007, "495", Qt::Key_PageUp, "500" },
        { speech.get(), 1007, "25", Qt::Key_PageDown, "20" },
        { speech.get(), 1007, "10", Qt::Key_Up, "20" }, // below the range: into it
        { speech.get(), 1010, "200", Qt::Key_Up, "200" },
        { speech.get(), 1010, "", Qt::Key_Up, "51" },
        { speech.get(), 1012, "0", Qt::Key_Down, "0" },
        { speech.get(), 1012, "90", Qt::Key_PageUp, "100" },
        { nullptr, 1038, "120", Qt::Key_Down, "99" },
        { nullptr, 1038, "1", Qt::Key_Down, "1" },
        { nullptr, 1038, "3", Qt::Key_PageUp, "13" },
    };
    for (const auto &c : cases) {
        platform::ui::CDialog *page = c.speechPage ? static_cast<platform::ui::CDialog *>(c.speechPage) : general.get();
        auto *edit = page->Item<QLineEdit>(c.edit);
        ASSERT_TRUE(edit);
        edit->setText(QString::fromLatin1(c.start));
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.edit << " " << c.start;
    }
    // A stepped number goes through the page's rules like a typed one.
    auto *speed = speech->Item<QLineEdit>(1007);
    speed->setText(QStringLiteral("100"));
    QTest::keyClick(speed, Qt::Key_PageUp);
    EXPECT_EQ(Speed(), 55u);
    auto *wait = general->Item<QLineEdit>(1038);
    wait->setText(QStringLiteral("40"));
    QTest::keyClick(wait, Qt::Key_Up);
    EXPECT_EQ(m_record.ValWaitStart, 41u);
}

TEST_F(PageTest, EnteringANumberFieldByTabSelectsNothingAndAFirstDigitReplacesTheNumber)
{
    auto page = Open<CSpeechPage>();
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QLineEdit *speed = page->Item<QLineEdit>(1007);
    QLineEdit *pitch = page->Item<QLineEdit>(1010);
    ASSERT_EQ(speed->text(), QStringLiteral("100"));
    // The dialog's first field, focused when it opens, is not selected either.
    ASSERT_TRUE(speed->hasFocus());
    EXPECT_FALSE(speed->hasSelectedText());
    for (Qt::FocusReason reason : { Qt::TabFocusReason, Qt::BacktabFocusReason }) {
        pitch->setFocus(Qt::OtherFocusReason);
        speed->setFocus(reason);
        ASSERT_TRUE(speed->hasFocus());
        EXPECT_FALSE(speed->hasSelectedText()) << reason;
        EXPECT_EQ(speed->cursorPosition(), 3) << reason;
    }
    Type(speed, QStringLiteral("240"));
    EXPECT_EQ(speed->text(), QStringLiteral("240"));
    EXPECT_EQ(Speed(), 120u);
    // Only the first key after entering replaces: a moved cursor edits in place.
    pitch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pitch, Qt::Key_Backspace);
    Type(pitch, QStringLiteral("5"));
    EXPECT_EQ(pitch->text(), QStringLiteral("105"));
    page->hide();
}

TEST_F(PageTest, ScreenReadersSeeSpinButtonsWithValuesAndTextRunsOverTheWholeText)
{
    auto page = Open<CSpeechPage>();
    QLineEdit *speed = page->Item<QLineEdit>(1007);
    speed->setText(QStringLiteral("150"));
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(speed);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role(), QAccessible::SpinBox);
    QAccessibleValueInterface *value = field->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toInt(), 150);
    EXPECT_EQ(value->minimumValue().toInt(), 20);
    EXPECT_EQ(value->maximumValue().toInt(), 500);
    value->setCurrentValue(600);
    EXPECT_EQ(speed->text(), QStringLiteral("500"));
    EXPECT_EQ(Speed(), 250u);

    // Every line edit, a number field or the service's read-only file name
    // alike, answers each offset with one run over its text.
    QLineEdit name(QStringLiteral("FUENF.TXT"));
    name.setReadOnly(true);
    for (QLineEdit *edit : { speed, &name }) {
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(edit)->textInterface();
        ASSERT_TRUE(text);
        const int length = static_cast<int>(edit->text().size());
        for (int offset : { 0, length - 1, length }) {
            int start = -2, end = -2;
            text->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << edit->text().toStdString() << " at " << offset;
            EXPECT_EQ(end, length) << edit->text().toStdString() << " at " << offset;
        }
        EXPECT_EQ(text->text(0, length), edit->text());
    }
    QAccessibleInterface *file = QAccessible::queryAccessibleInterface(&name);
    EXPECT_EQ(file->role(), QAccessible::EditableText);
    EXPECT_TRUE(file->state().readOnly);
    EXPECT_FALSE(file->valueInterface()) << "a text, not a number";
}

TEST_F(PageTest, ComboBoxesShowTheirCurrentEntryAsValueAndTheirListAsChildren)
{
    auto page = Open<CSpeechPage>();
    QComboBox *languages = page->Item<QComboBox>(1014);
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(languages);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Sprache"));
    ASSERT_GE(combo->childCount(), 1);
    QAccessibleInterface *list = combo->child(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 15);
    const auto selected = [&] {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->state().selected)
                names << list->child(i)->text(QAccessible::Name);
        }
        return names;
    };
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Deutsch"));
    EXPECT_EQ(selected(), QStringList { QStringLiteral("Deutsch") });
    // Down on the closed box (and any other change) moves the list along.
    languages->setFocus();
    QTest::keyClick(languages, Qt::Key_Down);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Englisch"));
    EXPECT_EQ(selected(), QStringList { QStringLiteral("Englisch") });
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);

    // A font size that is not offered (none after a fresh installation): no
    // entry chosen, the record kept, and the size in use shown and told.
    for (int32_t stored : { 0, 9 }) {
        m_record.FontSize = stored;
        auto general = Open<CGeneralPage>();
        QComboBox *fonts = general->Item<QComboBox>(1045);
        EXPECT_EQ(fonts->currentIndex(), -1);
        EXPECT_EQ(fonts->placeholderText(), QStringLiteral("8"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(fonts)->text(QAccessible::Value), QStringLiteral("8"));
        EXPECT_EQ(m_record.FontSize, stored);
    }
    m_record.FontSize = 12;
    auto general = Open<CGeneralPage>();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(general->Item<QComboBox>(1045))->text(QAccessible::Value),
        QStringLiteral("12"));
}

TEST_F(ConfigTest, AtDesktopScaleAllSevenTabsFitTheWindow)
{
    for (uint32_t language : { 0u, 1u }) {
        Install((kInstalledSpeak & ~(3u << 22)) | (language << 22), 1, 50, 10);
        qputenv("NARREL_DIALOG_SCALE", "2");
        SettingsRecord record = Stored();
        CLanguageTexts texts;
        CMainDialog dialog(record, texts);
        ASSERT_TRUE(dialog.Create());
        qunsetenv("NARREL_DIALOG_SCALE");
        CPageTabCtrl *tabs = dialog.TabCtrl();
        ASSERT_EQ(tabs->count(), 7);
        EXPECT_LE(tabs->geometry().right(), dialog.width() - 1);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_LE(tabs->tabRect(i).right(), tabs->width() - 1) << language << " " << Tab(dialog, i).toStdString();
        EXPECT_LE(dialog.OkButton()->geometry().right(), dialog.width() - 1);
    }
}
