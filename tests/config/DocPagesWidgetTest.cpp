// The document selection and WAV files pages offscreen on a temporary device:
// the lists, the requests written on a tap, the player started with its one
// argument and the message when it cannot be started. Also writes screenshots
// of both pages in German and English into the build folder.
#include "AboutPage.h"
#include "ConfigPage.h"
#include "DocumentPage.h"
#include "JobFileWriter.h"
#include "JobRecord.h"
#include "MainDialog.h"
#include "PageTabCtrl.h"
#include "SettingsStore.h"
#include "TempDevice.h"
#include "WavFilesPage.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using platform::WString;

namespace {

constexpr char kHome[] = "Korvex-GMBH/Quillon/";
constexpr char kDocuments[] = "Korvex-GMBH/Quillon/NarrelData/";
constexpr char16_t kDataRoot[] = u"\\Korvex-GMBH\\Quillon\\";
constexpr uint32_t kInstalledSpeak = settings::DefaultValSpeak;
constexpr char16_t kStamp[] = u"20070314153007";

uint32_t SpeakWithLanguage(uint32_t dialogLanguage)
{
    uint32_t speak = kInstalledSpeak;
    settings::speak::dialogLanguage.Set(speak, dialogLanguage);
    return speak;
}

QStringList Entries(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

int SelectedCount(const QListWidget *list)
{
    return static_cast<int>(list->selectedItems().size());
}

// Taps an entry as a person would.
void Tap(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void Tap(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

class PagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config::InitResources();
        fs::create_directories(m_device.Host(kDocuments));
        Store(SpeakWithLanguage(0), 1);
        m_record = Stored();
        m_texts.SetLanguage(0);
    }

    static void Store(uint32_t speak, uint32_t usedLang)
    {
        SettingsRecord r {};
        r.ValSpeak = speak;
        r.ValUsedLang = usedLang;
        r.ValWaitStart = 50;
        r.FontSize = 10;
        std::copy(std::begin(kDataRoot), std::end(kDataRoot), r.StrLangPath);
        ASSERT_EQ(SaveSettings(r), 0);
        ASSERT_EQ(SaveDataRoot(r), 0);
    }

    static SettingsRecord Stored()
    {
        SettingsRecord r {};
        EXPECT_EQ(LoadSettings(r), 0);
        EXPECT_EQ(LoadDataRoot(r), 0);
        return r;
    }

    void Document(const std::string &name) { m_device.WriteHostFile(kDocuments + name, "Guten Tag."); }

    std::vector<fs::path> JobFiles() const
    {
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(m_device.Host(kHome))) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::vector<JobRecord> Records(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.size() % JobRecordSize, 0u);
        std::vector<JobRecord> records;
        for (size_t offset = 0; offset + JobRecordSize <= bytes.size(); offset += JobRecordSize) {
            JobRecord r;
            EXPECT_TRUE(ParseJobRecord(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, r));
            records.push_back(r);
        }
        return records;
    }

    std::unique_ptr<CDocumentPage> OpenDocuments()
    {
        auto page = std::make_unique<CDocumentPage>(m_record, m_texts, m_writer, nullptr);
        EXPECT_TRUE(page->Create());
        page->show();
        return page;
    }

    std::unique_ptr<CWavFilesPage> OpenWavFiles()
    {
        auto page = std::make_unique<CWavFilesPage>(m_record, m_texts, nullptr);
        EXPECT_TRUE(page->Create());
        page->show();
        return page;
    }

    // A stand-in player at "\WINDOWS\wmplayer.exe" that writes its arguments, one a line, into a file.
    fs::path InstallRecordingPlayer()
    {
        const fs::path marker = m_device.Root() / "player-arguments";
        m_device.WriteHostFile("WINDOWS/wmplayer.exe",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + marker.string() + ".part\"\nmv \""
                + marker.string() + ".part\" \"" + marker.string() + "\"\n");
        fs::permissions(m_device.Host("WINDOWS/wmplayer.exe"), fs::perms::owner_all);
        return marker;
    }

    static bool WaitForFile(const fs::path &file)
    {
        for (int i = 0; i < 100 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(file);
    }

    CTempDevice m_device;
    SettingsRecord m_record {};
    CLanguageTexts m_texts;
    CJobFileWriter m_writer { [] { return WString(kStamp); } };
};

} // namespace

TEST_F(PagesTest, DocumentListShowsTheListedTypesSortedAndEnabled)
{
    for (const char *name : { "e.f.txt", "d.doc", "c.html", "B.Htm", "a.txt", ".txt" })
        Document(name);
    fs::create_directories(m_device.Host(std::string(kDocuments) + "dir.txt"));
    auto page = OpenDocuments();
    auto *list = page->Item<QListWidget>(CDocumentPage::IDC_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Entries(list), (QStringList { "A\tTXT", "B\tHTM", "C\tHTML", "E.F\tTXT" }));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
    // German template texts for dialog language 0.
    EXPECT_EQ(page->ItemText(CDocumentPage::IDC_READ), QStringLiteral("Auswahl vorlesen"));
    EXPECT_EQ(page->ItemText(CDocumentPage::IDC_CONVERT), QStringLiteral("Auswahl in WAV-Format wandeln"));
    EXPECT_EQ(page->ItemText(CDocumentPage::IDC_FILE_HEAD), QStringLiteral("Datei"));
    EXPECT_EQ(page->ItemText(CDocumentPage::IDC_TYPE_HEAD), QStringLiteral("Typ"));
}

TEST_F(PagesTest, ScreenReaderReadsEntriesAsWordsWithTheirPosition)
{
    for (const char *name : { "e.f.txt", "brief.txt", "first.wav", "zweite.wav" })
        Document(name);
    const struct
    {
        uint32_t language;
        QStringList documents, wavFiles; // name and description of each entry, as read out
        QString empty;
    } cases[] = {
        { 0, { "BRIEF, TXT", "1 von 2", "E.F, TXT", "2 von 2" }, { "FIRST", "1 von 2", "ZWEITE", "2 von 2" }, "leer" },
        { 1, { "BRIEF, TXT", "1 of 2", "E.F, TXT", "2 of 2" }, { "FIRST", "1 of 2", "ZWEITE", "2 of 2" }, "empty" },
    };
    const auto readOut = [](QListWidget *list) {
        QStringList texts;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child && child->role() == QAccessible::ListItem)
                texts << child->text(QAccessible::Name) << child->text(QAccessible::Description);
        }
        return texts;
    };
    for (const auto &c : cases) {
        settings::speak::dialogLanguage.Set(m_record.ValSpeak, c.language);
        auto documents = OpenDocuments();
        auto *documentList = documents->Item<QListWidget>(CDocumentPage::IDC_LIST);
        EXPECT_EQ(readOut(documentList), c.documents) << c.language;
        EXPECT_EQ(Entries(documentList), (QStringList { "BRIEF\tTXT", "E.F\tTXT" })) << "shown in two columns";
        auto wavFiles = OpenWavFiles();
        auto *wavList = wavFiles->Item<QListWidget>(CWavFilesPage::IDC_LIST);
        EXPECT_EQ(readOut(wavList), c.wavFiles) << c.language;
        fs::remove(m_device.Host(std::string(kDocuments) + "first.wav"));
        fs::remove(m_device.Host(std::string(kDocuments) + "zweite.wav"));
        Tap(wavFiles->Item<QPushButton>(CWavFilesPage::IDC_UPDATE));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(wavList)->text(QAccessible::Description), c.empty);
        Document("first.wav");
        Document("zweite.wav");
    }
}

TEST_F(PagesTest, EnglishTextsOnlyForDialogLanguageOne)
{
    const struct
    {
        uint32_t language;
        const char *read, *convert, *file, *type, *play, *update;
    } cases[] = {
        { 1, "Read selected files", "Convert to WAV-Format", "File", "Type", "Play", "Update list" },
        { 2, "Auswahl vorlesen", "Auswahl in WAV-Format wandeln", "Datei", "Typ", "Datei abspielen",
            "Anzeige aktualisieren" },
        { 3, "Auswahl vorlesen", "Auswahl in WAV-Format wandeln", "Datei", "Typ", "Datei abspielen",
            "Anzeige aktualisieren" },
    };
    for (const auto &c : cases) {
        settings::speak::dialogLanguage.Set(m_record.ValSpeak, c.language);
        auto documents = OpenDocuments();
        EXPECT_EQ(documents->ItemText(CDocumentPage::IDC_READ), QString::fromUtf8(c.read)) << c.language;
        EXPECT_EQ(documents->ItemText(CDocumentPage::IDC_CONVERT), QString::fromUtf8(c.convert)) << c.language;
        EXPECT_EQ(documents->ItemText(CDocumentPage::IDC_FILE_HEAD), QString::fromUtf8(c.file)) << c.language;
        EXPECT_EQ(documents->ItemText(CDocumentPage::IDC_TYPE_HEAD), QString::fromUtf8(c.type)) << c.language;
        auto wav = OpenWavFiles();
        EXPECT_EQ(wav->ItemText(CWavFilesPage::IDC_PLAY), QString::fromUtf8(c.play)) << c.language;
        EXPECT_EQ(wav->ItemText(CWavFilesPage::IDC_UPDATE), QString::fromUtf8(c.update)) << c.language;
    }
}

TEST_F(PagesTest, ReadingThreeSelectedWritesOneFileOfThreeRecordsAndRefillsTheList)
{
    for (const char *name : { "zebra.txt", "Apfel.htm", "mitte.html", "d.doc" })
        Document(name);
    // The store's language is the one written, whatever the shared record says.
    Store(SpeakWithLanguage(0), 3 | (2u << 6));
    auto page = OpenDocuments();
    auto *list = page->Item<QListWidget>(CDocumentPage::IDC_LIST);
    ASSERT_EQ(list->count(), 3);
    // Tapped out of order; a second tap on an entry takes it back.
    Tap(list, 2);
    Tap(list, 0);
    Tap(list, 1);
    Tap(list, 1);
    EXPECT_EQ(SelectedCount(list), 2);
    Tap(list, 1);
    ASSERT_EQ(SelectedCount(list), 3);

    Tap(page->Item<QPushButton>(CDocumentPage::IDC_READ));
    const auto files = JobFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), "20070314153007.tdf");
    const auto records = Records(files[0]);
    ASSERT_EQ(records.size(), 3u);
    const char16_t *bases[] = { u"APFEL", u"MITTE", u"ZEBRA" };
    const char16_t *extensions[] = { u"HTM", u"HTML", u"TXT" };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].type, JobTypeRead);
        EXPECT_EQ(records[i].language, 3u | (2u << 6));
        EXPECT_EQ(JobField(records[i].folder), platform::WStringView(u"\\Korvex-GMBH\\Quillon\\NarrelData\\"));
        EXPECT_EQ(JobField(records[i].baseName), platform::WStringView(bases[i]));
        EXPECT_EQ(JobField(records[i].extension), platform::WStringView(extensions[i]));
    }
    // The documents stay; the list shows them again, none selected, and the buttons are back.
    EXPECT_EQ(Entries(list), (QStringList { "APFEL\tHTM", "MITTE\tHTML", "ZEBRA\tTXT" }));
    EXPECT_EQ(SelectedCount(list), 0);
    EXPECT_TRUE(page->Item<QPushButton>(CDocumentPage::IDC_READ)->isEnabled());
    EXPECT_TRUE(page->Item<QPushButton>(CDocumentPage::IDC_CONVERT)->isEnabled());
    EXPECT_TRUE(fs::exists(m_device.Host(std::string(kDocuments) + "zebra.txt")));

    // Converting one in the same second: a second file, type 4; the first stays.
    Tap(list, 0);
    Tap(page->Item<QPushButton>(CDocumentPage::IDC_CONVERT));
    const auto after = JobFiles();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Records(after[0]).size(), 3u);
    const auto converted = Records(after[1]);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].type, JobTypeConvert);
    EXPECT_EQ(JobField(converted[0].baseName), platform::WStringView(u"APFEL"));
}

TEST_F(PagesTest, EmptyFolderLeavesTheListFocusableSayingEmptyAndButtonsWriteNothing)
{
    fs::remove_all(m_device.Host(kDocuments)); // missing folder first
    for (int round = 0; round < 2; ++round) {
        auto page = OpenDocuments();
        auto *list = page->Item<QListWidget>(CDocumentPage::IDC_LIST);
        EXPECT_EQ(list->count(), 0);
        EXPECT_TRUE(list->isEnabled());
        EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
        EXPECT_EQ(list->accessibleDescription(), QStringLiteral("leer"));
        auto *read = page->Item<QPushButton>(CDocumentPage::IDC_READ);
        auto *convert = page->Item<QPushButton>(CDocumentPage::IDC_CONVERT);
        EXPECT_TRUE(read->isEnabled());
        EXPECT_TRUE(convert->isEnabled());
        Tap(read);
        Tap(convert);
        EXPECT_TRUE(JobFiles().empty());
        fs::create_directories(m_device.Host(kDocuments));
    }
    // A document is there at the next refill (choosing the tab again).
    Document("neu.txt");
    auto page = OpenDocuments();
    auto *list = page->Item<QListWidget>(CDocumentPage::IDC_LIST);
    EXPECT_EQ(Entries(list), QStringList { "NEU\tTXT" });
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->accessibleDescription(), QString()) << "no longer empty";
    // Nothing selected: still no file.
    Tap(page->Item<QPushButton>(CDocumentPage::IDC_READ));
    EXPECT_TRUE(JobFiles().empty());
}

TEST_F(PagesTest, ExtensionsStandInTheirColumnAtTheTabStop)
{
    Document("a.txt");
    Document("wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.txt");
    auto page = OpenDocuments();
    auto *list = page->Item<QListWidget>(CDocumentPage::IDC_LIST);
    ASSERT_EQ(list->count(), 2);
    const QImage image = list->viewport()->grab().toImage();
    const int tabStop = page->Builder().ToPixels(QSize(CDocumentPage::kTabStop, 0)).width();
    const QColor background = image.pixelColor(image.width() - 2, image.height() - 2);
    // Columns of the first row that hold ink.
    const QRect row = list->visualItemRect(list->item(0));
    auto inkIn = [&](int left, int right) {
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 80)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inkIn(0, tabStop / 4)) << "base name at the left";
    EXPECT_FALSE(inkIn(tabStop / 3, tabStop)) << "nothing between a short name and the tab stop";
    EXPECT_TRUE(inkIn(tabStop, tabStop + tabStop / 4)) << "extension at the tab stop";
    // A long base name is cut before the extension column.
    const QRect second = list->visualItemRect(list->item(1));
    bool gapBeforeColumn = false;
    for (int x = tabStop - 4; x < tabStop; ++x) {
        bool ink = false;
        for (int y = second.top(); y <= second.bottom(); ++y)
            ink = ink || std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 80;
        gapBeforeColumn = gapBeforeColumn || !ink;
    }
    EXPECT_TRUE(gapBeforeColumn);
}

TEST_F(PagesTest, WavListHidesUnfinishedFilesAndDirectoriesAndUpdates)
{
    for (const char *name : { "first.wav", "$~$second.WAV", "notes.txt" })
        Document(name);
    fs::create_directories(m_device.Host(std::string(kDocuments) + "third.WAV"));
    auto page = OpenWavFiles();
    auto *list = page->Item<QListWidget>(CWavFilesPage::IDC_LIST);
    EXPECT_EQ(Entries(list), QStringList { "FIRST" });
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);

    // The service finishes a file while the page is open: listed after "Update list".
    fs::rename(m_device.Host(std::string(kDocuments) + "$~$second.WAV"),
        m_device.Host(std::string(kDocuments) + "SECOND.WAV"));
    EXPECT_EQ(Entries(list), QStringList { "FIRST" });
    Tap(page->Item<QPushButton>(CWavFilesPage::IDC_UPDATE));
    EXPECT_EQ(Entries(list), (QStringList { "FIRST", "SECOND" }));

    // An emptied folder leaves the list enabled, saying it is empty; the buttons stay.
    fs::remove(m_device.Host(std::string(kDocuments) + "first.wav"));
    fs::remove(m_device.Host(std::string(kDocuments) + "SECOND.WAV"));
    Tap(page->Item<QPushButton>(CWavFilesPage::IDC_UPDATE));
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->accessibleDescription(), QStringLiteral("leer"));
    EXPECT_TRUE(page->Item<QPushButton>(CWavFilesPage::IDC_PLAY)->isEnabled());
    EXPECT_TRUE(page->Item<QPushButton>(CWavFilesPage::IDC_UPDATE)->isEnabled());
}

TEST_F(PagesTest, PlayStartsThePlayerWithTheQuotedPathOnlyWhenSomethingIsSelected)
{
    Document("first.wav");
    Document("zweite.wav");
    const fs::path marker = InstallRecordingPlayer();
    auto page = OpenWavFiles();
    auto *list = page->Item<QListWidget>(CWavFilesPage::IDC_LIST);
    auto *play = page->Item<QPushButton>(CWavFilesPage::IDC_PLAY);

    testing::internal::CaptureStderr();
    Tap(play);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)) << "nothing selected, nothing started";
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("could not be started"), std::string::npos);

    Tap(list, 1);
    Tap(play);
    ASSERT_TRUE(WaitForFile(marker));
    std::ifstream in(marker);
    const std::string arguments((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(arguments, "\"\\Korvex-GMBH\\Quillon\\NarrelData\\ZWEITE.WAV\"\n") << "one argument, quoted";
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(SelectedCount(list), 1);
}

TEST_F(PagesTest, EachRowPlaysItsOwnFileWhateverItsFormat)
{
    // The list sorts the compressed file in between the WAV files.
    Document("bericht.wav");
    Document("hoerbuch.mp3");
    Document("wetter.wav");
    const fs::path marker = InstallRecordingPlayer();
    auto page = OpenWavFiles();
    auto *list = page->Item<QListWidget>(CWavFilesPage::IDC_LIST);
    ASSERT_EQ(list->count(), 3);
    const struct
    {
        const char *row;
        const char *file;
    } cases[] = { { "WETTER", "WETTER.WAV" }, { "HOERBUCH.MP3", "HOERBUCH.MP3" } };
    for (const auto &c : cases) {
        fs::remove(marker);
        const auto found = list->findItems(QString::fromLatin1(c.row), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << c.row;
        Tap(list, list->row(found.front()));
        Tap(page->Item<QPushButton>(CWavFilesPage::IDC_PLAY));
        ASSERT_TRUE(WaitForFile(marker)) << c.row;
        std::ifstream in(marker);
        const std::string arguments((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(arguments, std::string("\"\\Korvex-GMBH\\Quillon\\NarrelData\\") + c.file + "\"\n") << c.row;
    }
}

TEST_F(PagesTest, PlayerThatCannotStartGivesTheMessageInTheStoredLanguage)
{
    Document("first.wav");
    const struct
    {
        uint32_t stored; // dialog language in the store
        uint32_t record; // in the shared record when the page opened
        const char *message; // what the message box says
        const char *play; // the button's text meanwhile
    } cases[] = {
        { 2, 2, "The program for playing could not be started.", "Datei abspielen" },
        { 0, 0, "Das Abspielprogramm konnte nicht gestartet werden.", "Datei abspielen" },
        { 1, 0, "The program for playing could not be started.", "Datei abspielen" },
    };
    for (const auto &c : cases) {
        Store(SpeakWithLanguage(c.stored), 1);
        m_record = Stored();
        settings::speak::dialogLanguage.Set(m_record.ValSpeak, c.record);
        m_record.ValWaitStart = 77; // a change of this run, not stored yet
        auto page = OpenWavFiles();
        auto *list = page->Item<QListWidget>(CWavFilesPage::IDC_LIST);
        Tap(list, 0);
        testing::internal::CaptureStderr();
        Tap(page->Item<QPushButton>(CWavFilesPage::IDC_PLAY));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Narrel: ") + c.message), std::string::npos) << c.stored << err;
        EXPECT_EQ(page->ItemText(CWavFilesPage::IDC_PLAY), QString::fromUtf8(c.play));
        EXPECT_EQ(m_record.ValWaitStart, 50u) << "the record holds the stored values again";
        EXPECT_EQ(settings::speak::dialogLanguage.Get(m_record.ValSpeak), c.stored);
        EXPECT_EQ(SelectedCount(list), 1) << "the list and its selection stay";
        EXPECT_TRUE(page->Item<QPushButton>(CWavFilesPage::IDC_PLAY)->isEnabled());
    }
}

TEST_F(PagesTest, ScreenshotsOfBothPagesInBothLanguages)
{
    for (const char *name : { "bericht.txt", "Brief an Anna.htm", "einladung.html", "wetter.txt", "notizen.txt" })
        Document(name);
    for (const char *name : { "BERICHT.WAV", "WETTER.WAV", "$~$EINLADUNG.WAV", "HOERBUCH.MP3" })
        Document(name);
    const QByteArray buildDir = qgetenv("NARREL_BUILD_DIR");
    const QString folder = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
        + QStringLiteral("/screenshots/docpages");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (uint32_t language : { 0u, 1u }) {
        SettingsRecord record = m_record;
        settings::speak::dialogLanguage.Set(record.ValSpeak, language);
        CLanguageTexts texts;
        texts.SetLanguage(language);
        CMainDialog dialog(record, texts);
        ASSERT_TRUE(dialog.Create());
        dialog.show();
        for (int tab : { 1, 2 }) {
            dialog.TabCtrl()->setCurrentIndex(tab);
            QWidget *page = dialog.TabCtrl()->CurrentPage();
            ASSERT_NE(page, nullptr);
            if (auto *list = page->findChild<QListWidget *>())
                list->item(0)->setSelected(true);
            const QString name = QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, language ? "en" : "de", tab == 1 ? "selection" : "wavfiles");
            EXPECT_TRUE(dialog.grab().save(name)) << name.toStdString();
            for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(page->rect().contains(child->geometry())) << tab;
            // Every caption fits its control at the font it is drawn in.
            for (auto *button : page->findChildren<QPushButton *>())
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4)
                    << button->text().toStdString();
            for (auto *label : page->findChildren<QLabel *>())
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << label->text().toStdString();
        }
        dialog.EndDialog(2);
    }
}

TEST_F(PagesTest, MainDialogTellsItsKeysAndIgnoresTheReleaseOfAKeyPressedElsewhere)
{
    for (uint32_t language : { 0u, 1u }) {
        SettingsRecord record = m_record;
        settings::speak::dialogLanguage.Set(record.ValSpeak, language);
        CLanguageTexts texts;
        texts.SetLanguage(language);
        CMainDialog dialog(record, texts);
        ASSERT_TRUE(dialog.Create());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(dialog.accessibleDescription(),
            language ? QStringLiteral("Escape closes the program and discards the changes, OK saves them.")
                     : QStringLiteral("Escape schließt das Programm und verwirft die Änderungen, OK speichert sie."));

        // Space pressed in another window (the player's Stop) and released here, on OK: nothing happens.
        QPushButton *ok = dialog.OkButton();
        ok->setFocus();
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        QTest::keyRelease(dialog.windowHandle(), Qt::Key_Space);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(ok->hasFocus());
        // Pressed and released here, it does.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Space);
        EXPECT_EQ(result, CMainDialog::IDOK);
    }
}

TEST_F(PagesTest, PageChangeFromTheRowKeepsTheFocusThereAndFromAPageMovesItIntoTheNewPage)
{
    CMainDialog dialog(m_record, m_texts);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    CPageTabCtrl *tabs = dialog.TabCtrl();

    // Along the row with the arrow keys: the row keeps the focus.
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->CurrentIndex(), 1);
    EXPECT_TRUE(tabs->hasFocus());

    // Ctrl+Tab inside a page, whose control goes with it: the next page's first control.
    QWidget *list = tabs->CurrentPage()->Item(CDocumentPage::IDC_LIST);
    list->setFocus();
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(tabs->CurrentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), tabs->CurrentPage()->Item(CWavFilesPage::IDC_LIST));

    // From OK to the About page: its text takes the focus, read as one line.
    dialog.OkButton()->setFocus();
    tabs->setCurrentIndex(6);
    const auto *about = qobject_cast<CAboutPage *>(tabs->CurrentPage());
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->Text(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), about->Text())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(about->Text()->accessibleName(), QStringLiteral("Quillon Version 1.8.0"));
    dialog.EndDialog(2);
}
