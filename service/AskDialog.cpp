// The ask-to-read dialog (see AskDialog.h).
#include "AskDialog.h"

#include "ServiceTexts.h"
#include "ToolkitLanguage.h"

#include "SharedSettings.h"

#include "ColorButton.h"
#include "GuiThread.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>

// The service's templates are compiled into the service's library; a static
// library needs its resources registered by name.
static void InitServiceResources()
{
    // Qt does not allow this macro inside a namespace, which is why the function stands at global
    // scope.
    Q_INIT_RESOURCE(service);
}

namespace {

const QString kTemplatePrefix = QStringLiteral(":/service/dialogs");

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYesFace = 0xA4FFA4;
constexpr uint32_t kNoFace = 0x9B9BFF;
constexpr uint32_t kLanguageFace = 0x80FFFF;
constexpr uint32_t kStandardGermanFace = 0xFA4646;
constexpr uint32_t kStandardOtherFace = 0xFF0000;

// The language buttons in the order of the language numbers 1 to 5.
constexpr int kLanguageButtons[] = { CAskDialog::IdGerman, CAskDialog::IdEnglish, CAskDialog::IdFrench,
    CAskDialog::IdSpanish, CAskDialog::IdItalian };

// How often a dialog shown without the focus looks whether the typing paused.
constexpr int kTypingCheckMs = 250;

const QString kAnnouncementName = QStringLiteral("narrelAskAnnouncement");

QString ToQString(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::chrono::steady_clock::time_point Now(const SteadyClock &clock)
{
    return clock ? clock() : std::chrono::steady_clock::now();
}

// The announcement is a notification for assistive technology: screen
// readers speak a notification that shows, whichever window has the focus.
class CAccessibleAnnouncement : public QAccessibleWidget
{
public:
    explicit CAccessibleAnnouncement(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    { }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *AnnouncementFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QWidget") || !object || object->objectName() != kAnnouncementName
        || !object->isWidgetType())
        return nullptr;
    return new CAccessibleAnnouncement(static_cast<QWidget *>(object));
}

} // namespace

CKeyActivity::CKeyActivity(SteadyClock clock)
    : m_clock(std::move(clock))
    , m_lastPress(std::numeric_limits<int64_t>::min())
{ }

void CKeyActivity::KeysPressed()
{
    m_lastPress = std::chrono::duration_cast<std::chrono::nanoseconds>(Now(m_clock).time_since_epoch()).count();
}

bool CKeyActivity::Typing() const
{
    const int64_t last = m_lastPress;
    if (last == std::numeric_limits<int64_t>::min())
        return false;
    const auto pressed = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(last));
    return Now(m_clock) - pressed < TypingPause;
}

CTypeAheadGuard::CTypeAheadGuard(SteadyClock clock)
    : m_clock(std::move(clock))
{ }

void CTypeAheadGuard::FocusTaken()
{
    m_focused = true;
    m_stale = true;
    m_since = Now(m_clock);
}

bool CTypeAheadGuard::Discard(Key kind, bool autoRepeat)
{
    if (!m_focused)
        return false;
    if (Now(m_clock) - m_since < Settle)
        return true;
    // A key held down since before keeps repeating and is released later;
    // neither is an answer. A new press is.
    if (kind == Key::Press && !autoRepeat)
        m_stale = false;
    return m_stale;
}

CAskDialog::CAskDialog(const SettingsRecord &settings, LanguageSetter setLanguage, platform::WString documentName,
    QWidget *parent, CSharedSettings *shared)
    : CDialog(kTemplatePrefix, TemplateId, parent)
    , m_settings(settings)
    , m_shared(shared)
    , m_setLanguage(std::move(setLanguage))
    , m_documentName(std::move(documentName))
{
    InitServiceResources();
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(AnnouncementFactory); });
    setObjectName(QStringLiteral("narrelAskDialog"));
    for (int id : { IdYes, IdNo, IdSpanish, IdItalian, IdGerman, IdFrench, IdEnglish })
        UseControl<CColorButton>(id);
}

bool CAskDialog::OnInitDialog()
{
    m_name = Item<QLineEdit>(IdName);
    m_yes = Item<CColorButton>(IdYes);
    m_no = Item<CColorButton>(IdNo);
    m_spanish = Item<CColorButton>(IdSpanish);
    m_italian = Item<CColorButton>(IdItalian);
    m_german = Item<CColorButton>(IdGerman);
    m_french = Item<CColorButton>(IdFrench);
    m_english = Item<CColorButton>(IdEnglish);
    m_question = Item<QLabel>(IdQuestion);
    m_fileLabel = Item<QLabel>(IdFileLabel);

    // A failed load keeps the values the service's record held.
    if (m_shared) {
        m_shared->Load();
        m_settings = m_shared->Copy();
    } else {
        LoadSettings(m_settings);
    }

    const bool english = settings::speak::dialogLanguage.Get(m_settings.ValSpeak) == 1;
    // A screen reader speaks the dialog in the job's dialog language.
    platform::ui::SetWindowLanguage(this, english ? 1 : 0);
    if (english) {
        setWindowTitle(QStringLiteral("Reading aloud"));
        SetItemText(IdYes, QStringLiteral("YES"));
        SetItemText(IdNo, QStringLiteral("NO"));
        for (size_t i = 0; i < std::size(kLanguageButtons); ++i)
            SetItemText(kLanguageButtons[i], QString::fromUtf16(texts::ask::LanguageNamesEn[i]));
        SetItemText(IdFileLabel, QStringLiteral("File"));
        SetItemText(IdQuestion, QStringLiteral("Would you like to listen to the text ?"));
    }

    if (m_yes)
        m_yes->SetColors(kBlack, kYesFace);
    if (m_no)
        m_no->SetColors(kBlack, kNoFace);
    const uint32_t standard
        = m_markedLanguage ? m_markedLanguage : settings::usedLang::languageNumber.Get(m_settings.ValUsedLang);
    for (size_t i = 0; i < std::size(kLanguageButtons); ++i) {
        const int id = kLanguageButtons[i];
        const uint32_t number = static_cast<uint32_t>(i + 1);
        auto *button = Item<CColorButton>(id);
        if (!button)
            continue;
        // A push button like the others, by its full name; the captions of
        // the German template are cut to fit.
        button->setAccessibleName(
            QString::fromUtf16(english ? texts::ask::LanguageNamesEn[i] : texts::ask::LanguageNamesDe[i]));
        if (number == standard) {
            // The document's language: its own colours and a bold caption,
            // and said as its description.
            button->SetColors(kWhite, number == 1 ? kStandardGermanFace : kStandardOtherFace);
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
            button->setAccessibleDescription(
                QString::fromUtf16(english ? texts::ask::CurrentLanguageEn : texts::ask::CurrentLanguageDe));
        } else
            button->SetColors(kBlack, kLanguageFace);
        OnClicked(id, [this, number] { ChooseLanguage(number); });
    }

    platform::WString name = m_documentName;
    if (name.size() > static_cast<size_t>(MaxShownName))
        name.resize(MaxShownName);
    if (m_name) {
        m_name->setText(ToQString(name));
        m_name->setCursorPosition(0);
        m_name->setReadOnly(true);
    }
    // What a screen reader announces when the dialog opens: its title and the question.
    if (m_question)
        setAccessibleDescription(platform::ui::CDialogBuilder::AccessibleText(m_question->text()));
    // Control 1012 stays hidden and has no handler.

    // Every key that reaches the dialog passes its guard first.
    qApp->installEventFilter(this);
    return true;
}

void CAskDialog::UseClock(SteadyClock clock)
{
    m_guard = CTypeAheadGuard(std::move(clock));
}

void CAskDialog::ShowWithoutFocus(const CKeyActivity *keys)
{
    m_withoutFocus = true;
    m_keys = keys;
    // Not activated when shown, and kept above the window the user types in,
    // whose window manager would otherwise stack it below.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QString CAskDialog::AnnouncementText() const
{
    if (!Template())
        return {};
    const bool english = settings::speak::dialogLanguage.Get(m_settings.ValSpeak) == 1;
    return QString::fromUtf16(english ? texts::ask::AnnouncementEn : texts::ask::AnnouncementDe)
        .arg(ToQString(m_documentName));
}

void CAskDialog::Announce()
{
    if (!m_withoutFocus || !isVisible())
        return;
    // A new object each time: what a screen reader speaks is a notification
    // that becomes visible. It is never hidden while the dialog is up, so its
    // end is not heard as another one.
    delete m_announcement;
    m_announcement = new QWidget(this);
    m_announcement->setObjectName(kAnnouncementName);
    m_announcement->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_announcement->setFocusPolicy(Qt::NoFocus);
    m_announcement->setAccessibleName(AnnouncementText());
    m_announcement->setGeometry(0, 0, 1, 1);
    m_announcement->lower();
    m_announcement->show();
}

void CAskDialog::EndAnnouncement()
{
    m_withoutFocus = false;
    delete m_announcement;
    m_announcement = nullptr;
}

bool CAskDialog::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (m_withoutFocus) {
            QTimer::singleShot(0, this, [this] { Announce(); });
            // Once more when the typing has paused, for a user who did not
            // hear it over the echo of the keys.
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this, timer] {
                if (!m_withoutFocus || m_announcedAgain) {
                    timer->deleteLater();
                    return;
                }
                if (m_keys && !m_keys->Typing()) {
                    m_announcedAgain = true;
                    Announce();
                }
            });
            timer->start(kTypingCheckMs);
        }
        break;
    case QEvent::WindowActivate:
        m_guard.FocusTaken();
        EndAnnouncement();
        break;
    default:
        break;
    }
    return CDialog::event(event);
}

bool CAskDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto kind = type == QEvent::KeyPress ? CTypeAheadGuard::Key::Press
        : type == QEvent::KeyRelease           ? CTypeAheadGuard::Key::Release
                                               : CTypeAheadGuard::Key::ShortcutOverride;
    if (!m_guard.Discard(kind, static_cast<QKeyEvent *>(event)->isAutoRepeat()))
        return false;
    // An accepted override keeps the key from any shortcut; the press itself is dropped next.
    event->accept();
    return true;
}

void CAskDialog::done(int result)
{
    // Gone before the window hides, so its hiding is not announced.
    EndAnnouncement();
    CDialog::done(result);
}

// Picking a language also answers yes. The setter runs before EndDialog, so the new language is in
// place by the time Ask returns; an empty setter is skipped.
void CAskDialog::ChooseLanguage(uint32_t languageNumber)
{
    if (m_setLanguage)
        m_setLanguage(languageNumber);
    EndDialog(ResultRead);
}

int CAskDialog::Ask(CSharedSettings &settings, LanguageSetter setLanguage, const platform::WString &documentName,
    const CKeyActivity *keys, uint32_t jobLanguage)
{
    if (platform::ui::IsHeadless()) {
        const QByteArray name = ToQString(documentName).toUtf8();
        std::fprintf(
            stderr, "Narrel: no display to ask on; reading \"%s\" aloud in the job's language.\n", name.constData());
        std::fflush(stderr);
        return ResultRead;
    }
    const int result = platform::ui::RunModal([&]() -> QDialog * {
        auto *dialog = new CAskDialog(settings.Copy(), setLanguage, documentName, nullptr, &settings);
        dialog->MarkLanguage(jobLanguage);
        // Decided as it appears: keys typed in another window within the
        // last moments would land in this one.
        if (keys && keys->Typing())
            dialog->ShowWithoutFocus(keys);
        return dialog;
    });
    // Only the no button and Escape skip the document; a dialog that could not
    // be shown counts as yes, so no document is dropped unasked.
    return result == ResultSkip ? ResultSkip : ResultRead;
}
