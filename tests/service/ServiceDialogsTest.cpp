// The service's ask and wait dialogs in both dialog languages, their answers,
// the Cancel window's behaviour, and screenshots for a person to look at.
#include "AskDialog.h"
#include "ColorButton.h"
#include "GuiThread.h"
#include "MessageBox.h"
#include "SettingsStore.h"
#include "SharedSettings.h"
#include "TempDevice.h"
#include "WaitDialog.h"

#include "Registry.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

constexpr uint32_t kEnglish = 1u << 22; // dialogLanguage 1 in ValSpeak

class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        value ? qputenv(name, value) : qunsetenv(name);
    }
    ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Drops the activation of the window it filters.
class WithoutActivation : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::WindowActivate; }
};

// A steady clock that only moves when told.
struct FakeClock
{
    std::shared_ptr<std::chrono::steady_clock::time_point> now
        = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1000));
    SteadyClock Get() const
    {
        return [now = now] { return *now; };
    }
    void Advance(std::chrono::milliseconds by) const { *now += by; }
};

QColor Face(CColorButton *b)
{
    return CColorButton::ToQColor(b->FaceColor());
}

// The window's content with its caption above it, as the user sees it.
QImage Shot(QWidget *window)
{
    const QImage content = window->grab().toImage();
    QFont font = window->font();
    const int bar = QFontMetrics(font).height() + 8;
    QImage image(content.width() + 2, content.height() + bar + 1, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, content.width(), bar - 1), QColor(0x10, 0x3C, 0x8C));
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QRect(6, 1, content.width() - 6, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawImage(1, bar, content);
    return image;
}

void SaveShot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("NARREL_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(Shot(window).save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

// The dialogs read the real settings store of a temporary device; each test
// starts with German dialogs and German as the standard language.
class ServiceDialogs : public testing::Test
{
protected:
    void SetUp() override { Store(0, 1); }
    // Writes the settings the dialogs load when they are created.
    static void Store(uint32_t valSpeak, uint32_t valUsedLang)
    {
        SettingsRecord stored;
        stored.ValSpeak = valSpeak;
        stored.ValUsedLang = valUsedLang;
        stored.ValWaitStart = settings::DefaultValWaitStart;
        stored.FontSize = settings::MissingFontSize;
        ASSERT_EQ(SaveSettings(stored), 0);
    }
    CTempDevice m_device;
    SettingsRecord m_record;
    CSharedSettings m_shared;
};

struct AskCase
{
    const char *what;
    uint32_t valSpeak;
    const char *caption, *yes, *no, *file, *question, *german, *english, *french, *spanish, *italian;
};

const AskCase kAskLanguages[] = {
    { "German", 0, "Vorlesen", "JA", "NEIN", "Datei", "Soll der Text vorgelesen werden ?", "Deutsch", "Englisch",
        "Französ.", "Spanisch", "Italien." },
    { "English", kEnglish, "Reading aloud", "YES", "NO", "File", "Would you like to listen to the text ?", "German",
        "English", "French", "Spanish", "Italian" },
    { "dialogLanguage 2 keeps German", 2u << 22, "Vorlesen", "JA", "NEIN", "Datei", "Soll der Text vorgelesen werden ?",
        "Deutsch", "Englisch", "Französ.", "Spanisch", "Italien." },
};

TEST_F(ServiceDialogs, AskDialogTextsInBothLanguages)
{
    for (const AskCase &c : kAskLanguages) {
        Store(c.valSpeak, 1);
        CAskDialog dialog(m_record, nullptr, u"REPORT.TXT");
        ASSERT_TRUE(dialog.Create()) << c.what;
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption)) << c.what;
        const std::pair<int, const char *> texts[]
            = { { 1, c.yes }, { 2, c.no }, { 1005, c.file }, { 1007, c.question }, { 1001, c.german },
                  { 1008, c.english }, { 1009, c.french }, { 1010, c.spanish }, { 1011, c.italian } };
        for (const auto &[id, text] : texts)
            EXPECT_EQ(dialog.ItemText(id), QString::fromUtf8(text)) << c.what << " " << id;
        EXPECT_EQ(dialog.ItemText(1002), QStringLiteral("REPORT.TXT"));
    }
}

// The dialog's own load goes into the service's record: a speed, voice or
// volume changed in the configuration program while the document waited is
// the one the document is read with.
TEST_F(ServiceDialogs, AskDialogLoadsIntoTheServicesRecord)
{
    CSharedSettings shared;
    ASSERT_EQ(shared.Load(), 0);
    EXPECT_EQ(shared.Copy().ValSpeak, 0u);
    const uint32_t changed = 0x0E643219; // other speed, pitch and volume, English dialogs
    Store(changed, 2);
    CAskDialog dialog(shared.Copy(), nullptr, u"A.TXT", nullptr, &shared);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(shared.Copy().ValSpeak, changed);
    EXPECT_EQ(shared.Copy().ValUsedLang, 2u);
    // Its texts follow the loaded record too.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reading aloud"));
}

TEST_F(ServiceDialogs, AskDialogColoursAndStandardLanguageHighlight)
{
    const QColor yellow(0xFF, 0xFF, 0x80), blue(0x00, 0x00, 0xFF), germanBlue(0x46, 0x46, 0xFA);
    const struct
    {
        uint32_t usedLang;
        int highlighted;
    } cases[] = { { 1, 1001 }, { 2, 1008 }, { 3, 1009 }, { 4, 1010 }, { 5, 1011 }, { 7, 0 }, { 0, 0 },
        { 3 | (4u << 6), 1009 } /* list position bits do not matter */ };
    for (const auto &c : cases) {
        Store(0, c.usedLang);
        CAskDialog dialog(m_record, nullptr, u"A.TXT");
        ASSERT_TRUE(dialog.Create());
        auto *yes = dialog.Item<CColorButton>(1);
        auto *no = dialog.Item<CColorButton>(2);
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(Face(yes), QColor(0xA4, 0xFF, 0xA4));
        EXPECT_EQ(Face(no), QColor(0xFF, 0x9B, 0x9B));
        EXPECT_EQ(yes->TextColor(), 0u);
        for (int id : { 1001, 1008, 1009, 1010, 1011 }) {
            auto *b = dialog.Item<CColorButton>(id);
            ASSERT_TRUE(b) << id;
            if (id == c.highlighted) {
                EXPECT_EQ(Face(b), id == 1001 ? germanBlue : blue) << c.usedLang;
                EXPECT_EQ(b->TextColor(), 0xFFFFFFu);
            } else {
                EXPECT_EQ(Face(b), yellow) << c.usedLang << " " << id;
                EXPECT_EQ(b->TextColor(), 0u);
            }
        }
    }
}

TEST_F(ServiceDialogs, AskDialogAnswers)
{
    const struct
    {
        const char *what;
        std::function<void(CAskDialog &)> act;
        int result;
        int language; // 0: SetCurrentLanguage not called
    } cases[] = {
        { "yes", [](CAskDialog &d) { QTest::mouseClick(d.Item(1), Qt::LeftButton); }, 1, 0 },
        { "no", [](CAskDialog &d) { QTest::mouseClick(d.Item(2), Qt::LeftButton); }, 2, 0 },
        { "Enter", [](CAskDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }, 1, 0 },
        { "Enter in the name field", [](CAskDialog &d) { QTest::keyClick(d.Item(1002), Qt::Key_Return); }, 1, 0 },
        { "Escape", [](CAskDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2, 0 },
        { "German", [](CAskDialog &d) { QTest::mouseClick(d.Item(1001), Qt::LeftButton); }, 1, 1 },
        { "English", [](CAskDialog &d) { QTest::mouseClick(d.Item(1008), Qt::LeftButton); }, 1, 2 },
        { "French", [](CAskDialog &d) { QTest::mouseClick(d.Item(1009), Qt::LeftButton); }, 1, 3 },
        { "Spanish", [](CAskDialog &d) { QTest::mouseClick(d.Item(1010), Qt::LeftButton); }, 1, 4 },
        { "Italian", [](CAskDialog &d) { QTest::mouseClick(d.Item(1011), Qt::LeftButton); }, 1, 5 },
        { "Space on a language button",
            [](CAskDialog &d) {
                d.Item(1009)->setFocus();
                QTest::keyClick(d.Item(1009), Qt::Key_Space);
            },
            1, 3 },
    };
    for (uint32_t valSpeak : { 0u, kEnglish }) {
        for (const auto &c : cases) {
            Store(valSpeak, 1); // standard German; a job in French is answered by its buttons alike
            std::vector<uint32_t> set;
            CAskDialog dialog(
                m_record, [&](uint32_t n) { set.push_back(n); }, u"REPORT.TXT");
            const FakeClock clock;
            dialog.UseClock(clock.Get());
            int result = -1;
            QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            clock.Advance(CTypeAheadGuard::Settle); // keys typed ahead are dropped
            c.act(dialog);
            EXPECT_EQ(result, c.result) << c.what << " " << valSpeak;
            if (c.language)
                EXPECT_EQ(set, std::vector<uint32_t> { static_cast<uint32_t>(c.language) }) << c.what;
            else
                EXPECT_TRUE(set.empty()) << c.what;
        }
    }
}

TEST(KeyActivity, TypingMeansAPressWithinTheLastTwoSeconds)
{
    const FakeClock clock;
    CKeyActivity keys(clock.Get());
    EXPECT_FALSE(keys.Typing()) << "no key pressed yet";
    keys.KeysPressed();
    const struct
    {
        std::chrono::milliseconds after;
        bool typing;
    } cases[] = { { std::chrono::milliseconds(0), true }, { std::chrono::milliseconds(1999), true },
        { std::chrono::milliseconds(2000), false }, { std::chrono::milliseconds(60000), false } };
    for (const auto &c : cases) {
        const FakeClock at;
        CKeyActivity pressed(at.Get());
        pressed.KeysPressed();
        at.Advance(c.after);
        EXPECT_EQ(pressed.Typing(), c.typing) << c.after.count() << " ms after the press";
    }
    // A later press starts the two seconds again.
    clock.Advance(std::chrono::milliseconds(1500));
    keys.KeysPressed();
    clock.Advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(keys.Typing());
}

TEST(TypeAheadGuard, DropsEveryKeyForSettleThenTheHeldKeyUntilANewPress)
{
    using Key = CTypeAheadGuard::Key;
    const FakeClock clock;
    CTypeAheadGuard guard(clock.Get());
    EXPECT_FALSE(guard.Discard(Key::Press, false)) << "before the focus nothing is dropped";

    guard.FocusTaken();
    for (Key kind : { Key::Press, Key::Release, Key::ShortcutOverride })
        EXPECT_TRUE(guard.Discard(kind, false)) << "at once";
    clock.Advance(CTypeAheadGuard::Settle - std::chrono::milliseconds(1));
    EXPECT_TRUE(guard.Discard(Key::Press, false)) << "a typed-ahead Enter just before the end";
    clock.Advance(std::chrono::milliseconds(1));
    // Enter held down since before the dialog came: its repeats and its
    // release are no answer.
    EXPECT_TRUE(guard.Discard(Key::ShortcutOverride, true));
    EXPECT_TRUE(guard.Discard(Key::Press, true));
    EXPECT_TRUE(guard.Discard(Key::Release, false));
    // A new press is the user's answer, and so is all that follows.
    EXPECT_FALSE(guard.Discard(Key::Press, false));
    EXPECT_FALSE(guard.Discard(Key::Press, true));
    EXPECT_FALSE(guard.Discard(Key::Release, false));

    // Every time the focus comes back the same holds.
    guard.FocusTaken();
    EXPECT_TRUE(guard.Discard(Key::Press, false));
    clock.Advance(std::chrono::seconds(5));
    EXPECT_FALSE(guard.Discard(Key::Press, false));
}

// Keys that reach the dialog as it takes the focus do not answer it; a key
// pressed after a moment does.
TEST_F(ServiceDialogs, AskDialogDropsTypedAheadKeys)
{
    const FakeClock clock;
    CAskDialog dialog(m_record, nullptr, u"REPORT.TXT");
    dialog.UseClock(clock.Get());
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &activate);

    clock.Advance(std::chrono::milliseconds(100));
    QTest::keyClick(&dialog, Qt::Key_Return);
    dialog.Item(1001)->setFocus();
    QTest::keyClick(dialog.Item(1001), Qt::Key_Space);
    QTest::keyClick(dialog.Item(1002), Qt::Key_Escape);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(dialog.isVisible());

    clock.Advance(CTypeAheadGuard::Settle);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(dialog.Item(1001), &repeat);
    EXPECT_EQ(result, -1) << "the repeat of a key held from before";
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(result, 1);
}

TEST_F(ServiceDialogs, AskDialogLanguageButtonsArePushButtonsWithFullNames)
{
    const struct
    {
        uint32_t valSpeak;
        const char *names[5];
        const char *current;
    } cases[] = {
        { 0, { "Deutsch", "Englisch", "Französisch", "Spanisch", "Italienisch" }, "Aktuelle Sprache des Dokuments" },
        { kEnglish, { "German", "English", "French", "Spanish", "Italian" }, "The document's current language" },
    };
    const int ids[] = { 1001, 1008, 1009, 1010, 1011 };
    for (const auto &c : cases) {
        Store(c.valSpeak, 3); // French is the document's language
        CAskDialog dialog(m_record, nullptr, u"A.TXT");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < 5; ++i) {
            auto *button = dialog.Item<CColorButton>(ids[i]);
            ASSERT_TRUE(button) << ids[i];
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->role(), QAccessible::Button) << ids[i];
            EXPECT_FALSE(accessible->state().checkable) << ids[i];
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.names[i]));
            const bool current = ids[i] == 1009;
            EXPECT_EQ(accessible->text(QAccessible::Description), current ? QString::fromUtf8(c.current) : QString())
                << ids[i];
            EXPECT_EQ(button->font().bold(), current) << "the document's language is marked " << ids[i];
        }
    }
}

// Shown while the user types in another window: the dialog does not take the
// focus, stays above that window and announces its question as a
// notification, again once the typing pauses; brought forward it ends the
// announcement and drops the keys of its first moments.
TEST_F(ServiceDialogs, AskDialogWhileTypingElsewhereAnnouncesWithoutTakingTheFocus)
{
    for (const auto &[valSpeak, expected] :
        { std::pair { 0u,
              "Vorlesen: Soll der Text Quartalsbericht_2007_Vertrieb.TXT vorgelesen werden? Zum "
              "Antworten mit Alt+Tab zum Fenster wechseln." },
            std::pair { kEnglish,
                "Reading aloud: Would you like to listen to the text "
                "Quartalsbericht_2007_Vertrieb.TXT? To answer, switch to its window with Alt+Tab." } }) {
        Store(valSpeak, 1);
        const FakeClock clock;
        CKeyActivity keys(clock.Get());
        keys.KeysPressed();
        CAskDialog dialog(m_record, nullptr, u"Quartalsbericht_2007_Vertrieb.TXT");
        dialog.UseClock(clock.Get());
        dialog.ShowWithoutFocus(&keys);
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
        // The offscreen platform activates every window it shows; a window
        // manager does not activate this one, which the filter stands for.
        WithoutActivation windowManager;
        dialog.installEventFilter(&windowManager);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(dialog.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);

        QWidget *announcement = nullptr;
        const auto find = [&] {
            announcement = dialog.findChild<QWidget *>(QStringLiteral("narrelAskAnnouncement"));
            return announcement && announcement->isVisible();
        };
        ASSERT_TRUE(QTest::qWaitFor(find, 2000));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(announcement);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Notification);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(expected));
        EXPECT_FALSE(accessible->state().focusable);

        // Still typing: no second announcement; paused: one more, as a new object.
        const QPointer<QWidget> first = announcement;
        QTest::qWait(600);
        EXPECT_EQ(first.data(), dialog.findChild<QWidget *>(QStringLiteral("narrelAskAnnouncement")));
        clock.Advance(CKeyActivity::TypingPause);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull() && find(); }, 2000));

        // Brought forward by the user.
        dialog.removeEventFilter(&windowManager);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&dialog, &activate);
        EXPECT_EQ(dialog.findChild<QWidget *>(QStringLiteral("narrelAskAnnouncement")), nullptr);
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(result, -1) << "a key typed on as it is brought forward";
        clock.Advance(CTypeAheadGuard::Settle);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(result, 2);
    }
}

// Ask from the job worker decides from the key presses as the dialog appears.
TEST_F(ServiceDialogs, AskFromWorkerTakesTheFocusOnlyWhenNobodyTypes)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    for (const bool typing : { true, false }) {
        const FakeClock clock;
        CKeyActivity keys(clock.Get());
        keys.KeysPressed();
        if (!typing)
            clock.Advance(CKeyActivity::TypingPause);
        std::future<int> answer
            = std::async(std::launch::async, [&] { return CAskDialog::Ask(m_shared, nullptr, u"REPORT.TXT", &keys); });
        CAskDialog *dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && (dialog = qobject_cast<CAskDialog *>(w)))
                        return true;
                return false;
            },
            5000));
        EXPECT_EQ(dialog->testAttribute(Qt::WA_ShowWithoutActivating), typing);
        EXPECT_EQ(bool(dialog->windowFlags() & Qt::WindowStaysOnTopHint), typing);
        QTest::mouseClick(dialog->Item(1), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
        EXPECT_EQ(answer.get(), 1) << "a click answers it either way";
    }
}

TEST_F(ServiceDialogs, AskDialogNameCutAndUnusedButton)
{
    const platform::WString base(40, u'B');
    CAskDialog dialog(m_record, nullptr, base + u".TXT");
    dialog.show();
    EXPECT_EQ(dialog.ItemText(1002), QString(31, QLatin1Char('B')));
    CAskDialog exact(m_record, nullptr, platform::WString(27, u'C') + u".TXT");
    exact.Create();
    EXPECT_EQ(exact.ItemText(1002).size(), 31) << "31 characters are shown whole";
    CAskDialog longer(m_record, nullptr, platform::WString(28, u'C') + u".TXT");
    longer.Create();
    EXPECT_EQ(longer.ItemText(1002), QString(28, QLatin1Char('C')) + QStringLiteral(".TX"));

    QWidget *unused = dialog.Item(1012);
    ASSERT_TRUE(unused);
    EXPECT_FALSE(unused->isVisible());
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.Command(1012);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ServiceDialogs, AskDialogKeepsRecordWhenLoadFails)
{
    const CTempDevice withoutRegistry;
    SettingsRecord record;
    record.ValSpeak = kEnglish;
    record.ValUsedLang = 2;
    CAskDialog dialog(record, nullptr, u"X.TXT");
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reading aloud"));
    EXPECT_EQ(Face(dialog.Item<CColorButton>(1008)), QColor(0, 0, 0xFF));
}

TEST_F(ServiceDialogs, AskFromWorkerWaitsForTheAnswer)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    std::atomic<uint32_t> language { 0 };
    std::future<int> answer = std::async(std::launch::async, [&] {
        return CAskDialog::Ask(
            m_shared, [&](uint32_t n) { language = n; }, u"REPORT.TXT");
    });
    CAskDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (dialog = qobject_cast<CAskDialog *>(w)))
                    return true;
            return false;
        },
        5000));
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    QTest::mouseClick(dialog->Item(1010), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(answer.get(), 1);
    EXPECT_EQ(language.load(), 4u);
    EXPECT_EQ(m_shared.Copy().ValUsedLang, 1u); // the dialog loaded the service's record
}

TEST_F(ServiceDialogs, AskHeadlessAnswersYesInTheJobsLanguage)
{
    ScopedEnv unset("NARREL_HEADLESS", nullptr);
    bool languageSet = false;
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        EXPECT_EQ(CAskDialog::Ask(
                      m_shared, [&](uint32_t) { languageSet = true; }, u"REPORT.TXT"),
            1);
    });
    worker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("REPORT.TXT"), std::string::npos) << err;
    EXPECT_NE(err.find("job's language"), std::string::npos) << err;
    EXPECT_FALSE(languageSet);
}

struct WaitFixture : ServiceDialogs
{
    std::atomic<bool> readingActive { true };
    std::atomic<int> aborts { 0 };
    std::unique_ptr<CWaitDialog> MakeWait()
    {
        auto dialog = std::make_unique<CWaitDialog>(
            m_record, [this] { ++aborts; }, readingActive);
        dialog->Open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
};

TEST_F(WaitFixture, NoticeAndCancelInBothLanguages)
{
    const struct
    {
        uint32_t valSpeak;
        const char *notice, *cancel;
    } cases[] = {
        { 0, "Quillon\n\nBitte warten...\n\nProzess wird initialisiert", "Abbrechen" },
        { kEnglish, "Quillon\n\nWait please...\n\nProcess is initialized", "Cancel" },
    };
    for (const auto &c : cases) {
        Store(c.valSpeak, 1);
        auto dialog = MakeWait();
        EXPECT_TRUE(dialog->Item(1004)->isVisible());
        EXPECT_FALSE(dialog->Item(1000)->isVisible());
        EXPECT_EQ(dialog->ItemText(1004), QString::fromUtf8(c.notice));
        EXPECT_EQ(dialog->ItemText(1000), QString::fromUtf8(c.cancel));
        auto *cancel = dialog->Item<CColorButton>(1000);
        EXPECT_EQ(cancel->TextColor(), 0xFFFFFFu);
        EXPECT_EQ(cancel->FaceColor(), 0x9B9BFFu);
        dialog->SetIdleLook();
        EXPECT_FALSE(dialog->isVisible());
        dialog->ShowOnTop();
        EXPECT_FALSE(dialog->Item(1004)->isVisible());
        EXPECT_TRUE(dialog->Item(1000)->isVisible());
    }
}

TEST_F(WaitFixture, EnterEscapeAndCloseDoNothingTheButtonCancels)
{
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    dialog->ShowOnTop();
    EXPECT_FALSE(dialog->isActiveWindow()) << "shown without taking the focus";
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(readingActive);
    EXPECT_EQ(aborts.load(), 0);

    QTest::mouseClick(dialog->Item(1000), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(readingActive);
    EXPECT_EQ(aborts.load(), 1);

    // The next job shows it again, with the button enabled.
    readingActive = true;
    dialog->ShowOnTop();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Item(1000)->isEnabled());
}

TEST_F(WaitFixture, BroughtForwardTheButtonHasTheFocusAndSpaceCancels)
{
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    dialog->ShowOnTop();
    QWidget *cancel = dialog->Item(1000);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The offscreen platform cannot activate windows: the activation the
    // window manager sends is given directly (the end-to-end test brings the
    // real window forward).
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(dialog.get(), &activate);
    EXPECT_EQ(dialog->focusWidget(), cancel);
    EXPECT_EQ(cancel->focusPolicy(), Qt::StrongFocus);

    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
        QTest::keyClick(cancel, key);
        EXPECT_TRUE(dialog->isVisible()) << key;
        EXPECT_EQ(aborts.load(), 0) << key;
    }
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(readingActive);
    EXPECT_EQ(aborts.load(), 1);
}

TEST_F(WaitFixture, NamedForAssistiveTechnologyAndPressActionCancels)
{
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    dialog->ShowOnTop();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(dialog.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Narrel: Vorlesen abbrechen"));
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(dialog->Item(1000));
    ASSERT_TRUE(button && button->actionInterface());
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(button->state().focusable);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readingActive; }, 2000));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(aborts.load(), 1);
}

TEST_F(WaitFixture, EachJobShowsTheCurrentDialogLanguage)
{
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    const struct
    {
        uint32_t valSpeak;
        const char *cancel, *window;
    } cases[] = { { kEnglish, "Cancel", "Narrel: Cancel reading" }, { 0, "Abbrechen", "Narrel: Vorlesen abbrechen" } };
    for (const auto &c : cases) {
        Store(c.valSpeak, 1);
        dialog->ShowOnTop();
        EXPECT_EQ(dialog->ItemText(1000), QString::fromUtf8(c.cancel));
        EXPECT_EQ(dialog->accessibleName(), QString::fromUtf8(c.window));
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.window));
        EXPECT_EQ(dialog->Item(1000)->accessibleName(), QString::fromUtf8(c.cancel));
        dialog->HideDialog();
    }
}

TEST_F(WaitFixture, ShowAndHideKeepTheRectangleAndTopmostOnlyWhileShown)
{
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    dialog->ShowOnTop();
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    const QRect moved(dialog->geometry().translated(30, 40));
    dialog->setGeometry(moved);
    dialog->HideDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    dialog->ShowOnTop();
    EXPECT_EQ(dialog->geometry(), moved);
}

TEST_F(WaitFixture, CallsFromWorkerAndCancelByWorker)
{
    auto dialog = MakeWait();
    std::future<void> worker = std::async(std::launch::async, [&] {
        dialog->SetIdleLook();
        dialog->ShowOnTop();
    });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_TRUE(dialog->isVisible());
    std::future<void> end = std::async(std::launch::async, [&] { dialog->CancelReading(); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return end.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(readingActive);
    EXPECT_EQ(aborts.load(), 1);
}

TEST_F(WaitFixture, MessageBoxOfAWorkerLeavesCancelClickable)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    auto dialog = MakeWait();
    dialog->SetIdleLook();
    dialog->ShowOnTop();
    std::atomic<bool> boxClosed { false };
    std::thread worker([&] {
        platform::ui::MessageBoxStop(u"Sprachausgabe kann nicht gestartet werden.", u"Narrel");
        boxClosed = true;
    });
    QMessageBox *box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (box = qobject_cast<QMessageBox *>(w)))
                    return true;
            return false;
        },
        5000));
    QTest::mouseClick(dialog->Item(1000), Qt::LeftButton);
    EXPECT_FALSE(readingActive) << "Cancel works while the box is open";
    EXPECT_EQ(aborts.load(), 1);
    EXPECT_FALSE(boxClosed);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxClosed.load(); }, 5000));
    worker.join();
}

TEST_F(WaitFixture, ProgressBelowTheButtonInTheDialogLanguageWithoutTakingTheFocus)
{
    struct Case
    {
        uint32_t valSpeak;
        const char *timeLeft;
        const char *description;
    } cases[] = {
        { 0, "noch etwa 3 min", "Satz 12 von 40" },
        { kEnglish, "about 3 min left", "Sentence 12 of 40" },
    };
    for (const Case &c : cases) {
        Store(c.valSpeak, 1);
        auto wait = MakeWait();
        wait->SetIdleLook();
        wait->ShowOnTop();
        auto *bar = wait->findChild<QProgressBar *>();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible()); // nothing before the reading tells its progress
        wait->ShowProgress(ReadingProgressView { u"Quartalsbericht.TXT", 12, 11, 40, 170, 0, 0, {} });
        QTest::qWait(50); // posted, not waited for
        EXPECT_EQ(wait->ItemText(1005), QStringLiteral("Quartalsbericht.TXT"));
        EXPECT_EQ(wait->ItemText(1007), QString::fromUtf8(c.timeLeft));
        EXPECT_EQ(bar->maximum(), 40);
        EXPECT_EQ(bar->value(), 11); // sentences finished; the twelfth is being spoken
        // Screen readers get its value and what it counts.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(bar);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->valueInterface(), nullptr);
        EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 11);
        EXPECT_EQ(accessible->valueInterface()->maximumValue().toInt(), 40);
        EXPECT_EQ(bar->accessibleDescription(), QString::fromUtf8(c.description));
        // Below the button, which keeps its place; none of it takes the focus.
        QWidget *button = wait->Item(1000);
        for (int id : { 1005, 1006, 1007 }) {
            QWidget *item = wait->Item(id);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible()) << id;
            EXPECT_GE(item->geometry().top(), button->geometry().bottom()) << id;
            EXPECT_EQ(item->focusPolicy(), Qt::NoFocus) << id;
        }
        // Hidden at the end of the job, empty for the next one.
        wait->HideDialog();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(wait->ItemText(1005).isEmpty());
    }
}

TEST_F(WaitFixture, PagesStillBeingRecognisedShowInTheProgressLineUntilTheLastOne)
{
    struct Case
    {
        uint32_t valSpeak;
        const char *line;
        const char *description;
        const char *timeLeft;
    } cases[] = {
        { 0, "Seite 3 von 12 erkannt", "Satz 12 von 40, Seite 3 von 12 erkannt", "noch etwa 3 min" },
        { kEnglish, "page 3 of 12 recognised", "Sentence 12 of 40, page 3 of 12 recognised", "about 3 min left" },
    };
    for (const Case &c : cases) {
        Store(c.valSpeak, 1);
        auto wait = MakeWait();
        wait->SetIdleLook();
        wait->ShowOnTop();
        auto *bar = wait->findChild<QProgressBar *>();
        ASSERT_NE(bar, nullptr);
        ReadingProgressView view { u"SCAN.TXT", 12, 11, 40, 170, 0, 0, {} };
        view.pagesRecognised = 3;
        view.pages = 12;
        wait->ShowProgress(view);
        QTRY_COMPARE(wait->ItemText(CProgressArea::IdTimeLeft), QString::fromUtf8(c.line));
        EXPECT_EQ(bar->accessibleDescription(), QString::fromUtf8(c.description));
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(wait->Item(CProgressArea::IdTimeLeft));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(QAccessible::Name), QString::fromUtf8(c.line));
        // The last page recognised: the time left is shown again.
        view.pagesRecognised = 12;
        wait->ShowProgress(view);
        QTRY_COMPARE(wait->ItemText(CProgressArea::IdTimeLeft), QString::fromUtf8(c.timeLeft));
        EXPECT_EQ(line->text(QAccessible::Name), QString::fromUtf8(c.timeLeft));
        EXPECT_EQ(bar->accessibleDescription().indexOf(QLatin1Char(',')), -1);
        wait->HideDialog();
    }
}

TEST_F(WaitFixture, Screenshots)
{
    for (const auto &[valSpeak, language] : { std::pair { 0u, "de" }, std::pair { kEnglish, "en" } }) {
        Store(valSpeak, 1);
        CAskDialog ask(m_record, nullptr, u"Quartalsbericht_2007_Vertrieb_Nord_Entwurf.TXT");
        ask.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ask));
        SaveShot(&ask, QStringLiteral("ask_%1.png").arg(QLatin1String(language)));

        auto wait = MakeWait();
        SaveShot(wait.get(), QStringLiteral("wait_notice_%1.png").arg(QLatin1String(language)));
        wait->SetIdleLook();
        wait->ShowOnTop();
        SaveShot(wait.get(), QStringLiteral("wait_cancel_%1.png").arg(QLatin1String(language)));
    }
    // The Cancel window with a reading's progress as a 240 x 320 screen shows it.
    qputenv("NARREL_DIALOG_SCALE", "1");
    for (const auto &[valSpeak, language] : { std::pair { 0u, "de" }, std::pair { kEnglish, "en" } }) {
        Store(valSpeak, 1);
        auto wait = MakeWait();
        wait->SetIdleLook();
        wait->ShowOnTop();
        wait->ShowProgress(ReadingProgressView { u"Quartalsbericht_2007.TXT", 12, 11, 40, 170, 0, 0, {} });
        QTest::qWait(50);
        const QImage window = Shot(wait.get());
        QImage screen(240, 320, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter(&screen).drawImage(0, 0, window);
        const QString dir
            = qEnvironmentVariable("NARREL_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
        EXPECT_TRUE(screen.save(dir + QStringLiteral("/wait_progress_240x320_%1.png").arg(QLatin1String(language))));
        EXPECT_LE(window.width(), 240);
        EXPECT_LE(window.height(), 320);
    }
    qunsetenv("NARREL_DIALOG_SCALE");
}

// The reading window below the Cancel button: the sentence in large print
// with the heard word lit up (black on yellow) and the caret on it, switching
// to the next sentence with that sentence's first heard word; the buttons
// named in the dialog language after Cancel in the Tab order; the keys.
struct ReadingWindow : WaitFixture
{
    static void SetShowSentence(uint32_t value)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
        platform::RegSetValueEx(
            key, ShowSentenceName, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), 4);
        platform::RegCloseKey(key);
    }
    static ReadingProgressView View(uint32_t offset, const char *sentence, int number)
    {
        ReadingProgressView view { u"Quartalsbericht_2007.TXT", number, number - 1, 40, 8100, 0, 0, {} };
        view.paragraph = 2;
        view.sentenceOffset = offset;
        view.sentenceText = sentence;
        return view;
    }
    std::unique_ptr<CWaitDialog> Reading(std::vector<ReadingCommand> *commands = nullptr)
    {
        auto wait = std::make_unique<CWaitDialog>(
            m_record, [this] { ++aborts; }, readingActive);
        if (commands)
            wait->SetCommandSink([commands](ReadingCommand c) { commands->push_back(c); });
        wait->Open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wait.get()));
        wait->SetIdleLook();
        wait->ShowOnTop();
        return wait;
    }
    // The word lit up in the sentence: its text, empty when none.
    static QString Lit(QPlainTextEdit *sentence)
    {
        const auto selections = sentence->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    }
};

TEST_F(ReadingWindow, TheHeardWordIsLitAndTheSentenceFollowsTheWords)
{
    SetShowSentence(1);
    auto wait = Reading();
    auto *sentence = wait->Item<QPlainTextEdit>(CProgressArea::IdSentence);
    ASSERT_NE(sentence, nullptr);
    wait->ShowProgress(View(100, "Der erste S\xE4tz hier.", 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentence->isVisible(); }, 2000));
    EXPECT_EQ(sentence->toPlainText(), QString::fromUtf8("Der erste Sätz hier."));
    EXPECT_TRUE(sentence->isReadOnly());
    EXPECT_GE(sentence->font().pixelSize(), 2 * wait->font().pixelSize());
    EXPECT_GE(sentence->geometry().top(), wait->Item(1000)->geometry().bottom());

    wait->ShowWord(110, 5); // "Sätz": the 8-bit byte is one character
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(sentence) == QString::fromUtf8("Sätz "); }, 2000))
        << Lit(sentence).toStdString();
    EXPECT_EQ(sentence->textCursor().position(), 10) << "the caret on the heard word";
    // Black on yellow in the window's pixels.
    const QImage shot = sentence->viewport()->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            yellow += shot.pixelColor(x, y) == QColor::fromRgb(CProgressArea::kHighlight);
    EXPECT_GT(yellow, 50);

    // The engine begins the next sentence before its first word is heard:
    // the heard one stays until then.
    wait->ShowProgress(View(121, "Zweiter Satz.", 13));
    wait->ShowWord(115, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(sentence) == QStringLiteral("hier."); }, 2000));
    EXPECT_EQ(sentence->toPlainText(), QString::fromUtf8("Der erste Sätz hier."));
    wait->ShowWord(121, 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(sentence) == QStringLiteral("Zweiter"); }, 2000));
    EXPECT_EQ(sentence->toPlainText(), QStringLiteral("Zweiter Satz."));
    // A word of neither sentence (a stale one after a jump) changes nothing.
    wait->ShowWord(5, 3);
    QApplication::processEvents();
    EXPECT_EQ(Lit(sentence), QStringLiteral("Zweiter"));
    EXPECT_EQ(wait->ItemText(CProgressArea::IdTimeLeft), QStringLiteral("noch etwa 2 h 15 min"));

    wait->HideDialog();
    EXPECT_TRUE(sentence->toPlainText().isEmpty());
}

TEST_F(ReadingWindow, ButtonsAreNamedAfterCancelInTheTabOrderAndKeysSteer)
{
    SetShowSentence(1);
    for (const auto &[valSpeak, names] : {
             std::pair { 0u,
                 std::vector<const char *> {
                     "Satz zurück", "Pause", "Satz vor", "Langsamer", "Schneller", "Gelesener Satz", "Weiter lesen" } },
             std::pair { kEnglish,
                 std::vector<const char *> { "Sentence back", "Pause", "Sentence forward", "Slower", "Faster",
                     "Sentence being read", "Resume" } },
         }) {
        Store(valSpeak, 1);
        std::vector<ReadingCommand> commands;
        auto wait = Reading(&commands);
        wait->ShowProgress(View(0, "Ein Satz.", 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Item(CProgressArea::IdBack)->isVisible(); }, 2000));
        // Cancel first, then the buttons and the sentence, by Tab.
        QWidget *w = wait->Item(1000);
        const int order[] = { CProgressArea::IdBack, CProgressArea::IdPause, CProgressArea::IdForward,
            CProgressArea::IdSlower, CProgressArea::IdFaster, CProgressArea::IdSentence };
        for (size_t i = 0; i < std::size(order); ++i) {
            w = w->nextInFocusChain();
            while (w && w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
            ASSERT_EQ(w, wait->Item(order[i])) << i;
            EXPECT_EQ(w->accessibleName(), QString::fromUtf8(names[i])) << i;
        }
        wait->ShowPaused(true);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wait->Item(CProgressArea::IdPause)->accessibleName() == QString::fromUtf8(names[6]); }, 2000));

        QTest::mouseClick(wait->Item(CProgressArea::IdForward), Qt::LeftButton);
        QTest::mouseClick(wait->Item(CProgressArea::IdPause), Qt::LeftButton);
        // The keys, also where the sentence's caret would take them.
        QWidget *sentence = wait->Item(CProgressArea::IdSentence);
        const struct
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = { { Qt::Key_Left, Qt::NoModifier }, { Qt::Key_Right, Qt::ControlModifier },
            { Qt::Key_PageUp, Qt::NoModifier }, { Qt::Key_P, Qt::NoModifier }, { Qt::Key_MediaTogglePlayPause, {} },
            { Qt::Key_Up, Qt::NoModifier }, { Qt::Key_Down, Qt::NoModifier }, { Qt::Key_Home, Qt::NoModifier },
            { Qt::Key_W, Qt::NoModifier }, { Qt::Key_A, Qt::NoModifier } };
        for (const auto &k : keys) {
            // Sent as the window system would (the test library has no media keys).
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
            QApplication::sendEvent(sentence, &press);
        }
        EXPECT_EQ(commands,
            (std::vector<ReadingCommand> { ReadingCommand::Next, ReadingCommand::Toggle, ReadingCommand::Previous,
                ReadingCommand::NextParagraph, ReadingCommand::PreviousParagraph, ReadingCommand::Toggle,
                ReadingCommand::Toggle, ReadingCommand::Faster, ReadingCommand::Slower, ReadingCommand::Restart,
                ReadingCommand::Where }));
        EXPECT_EQ(aborts.load(), 0);
        wait->HideDialog();
    }
}

TEST_F(ReadingWindow, WithoutTheSentenceTheWindowIsAsShortAsBefore)
{
    SetShowSentence(0);
    auto wait = Reading();
    const int shortHeight = wait->height();
    wait->ShowProgress(View(0, "Ein Satz.", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Item(CProgressArea::IdBack)->isVisible(); }, 2000));
    EXPECT_FALSE(wait->Item(CProgressArea::IdSentence)->isVisible());
    EXPECT_EQ(wait->height(), shortHeight);
    wait->HideDialog();
    SetShowSentence(1);
    wait->ShowOnTop();
    wait->ShowProgress(View(0, "Ein Satz.", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Item(CProgressArea::IdSentence)->isVisible(); }, 2000));
    EXPECT_GT(wait->height(), shortHeight);
}

TEST_F(ReadingWindow, Screenshots)
{
    SetShowSentence(1);
    const QString dir = qEnvironmentVariable("NARREL_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const char *scale : { "", "1" }) {
        if (*scale)
            qputenv("NARREL_DIALOG_SCALE", scale);
        for (const auto &[valSpeak, language] : { std::pair { 0u, "de" }, std::pair { kEnglish, "en" } }) {
            Store(valSpeak, 1);
            auto wait = Reading();
            auto *sentence = wait->Item<QPlainTextEdit>(CProgressArea::IdSentence);
            const char *text = valSpeak ? "The quarterly report shows that sales in the north rose again."
                                        : "Der Quartalsbericht zeigt, dass der Umsatz im Norden wieder stieg.";
            if (*scale) {
                // The room a 240 x 320 screen leaves below the window's caption.
                wait->ReadingArea().SetHeightLimit(320 - QFontMetrics(wait->font()).height() - 9);
                wait->HideDialog();
                wait->ShowOnTop();
            }
            wait->ShowProgress(View(0, text, 12));
            // The second word is being heard.
            const std::string sentenceText(text);
            const size_t word = sentenceText.find(' ') + 1;
            wait->ShowWord(static_cast<uint32_t>(word), static_cast<uint32_t>(sentenceText.find(' ', word) - word));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Lit(sentence).isEmpty(); }, 2000));
            const QImage window = Shot(wait.get());
            QString name;
            if (*scale) {
                QImage screen(240, 320, QImage::Format_RGB32);
                screen.fill(Qt::white);
                QPainter(&screen).drawImage(0, 0, window);
                name = QStringLiteral("reading_240x320_%1.png").arg(QLatin1String(language));
                EXPECT_TRUE(screen.save(dir + QLatin1Char('/') + name));
                EXPECT_LE(window.width(), 240);
                EXPECT_LE(window.height(), 320);
            } else {
                name = QStringLiteral("reading_desktop_%1.png").arg(QLatin1String(language));
                EXPECT_TRUE(window.save(dir + QLatin1Char('/') + name));
            }
            // A scan whose later pages are still being recognised: the line fits the window.
            ReadingProgressView scan = View(0, text, 12);
            scan.pagesRecognised = 13;
            scan.pages = 120;
            wait->ShowProgress(scan);
            auto *line = wait->Item<QLabel>(CProgressArea::IdTimeLeft);
            ASSERT_TRUE(QTest::qWaitFor([&] { return line->text().contains(QStringLiteral("120")); }, 2000));
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << language << scale;
            const QString scanName = QStringLiteral("reading_scan_%1_%2.png")
                                         .arg(QLatin1String(*scale ? "240x320" : "desktop"), QLatin1String(language));
            EXPECT_TRUE(Shot(wait.get()).save(dir + QLatin1Char('/') + scanName));
            wait->HideDialog();
        }
    }
    qunsetenv("NARREL_DIALOG_SCALE");
}

} // namespace
