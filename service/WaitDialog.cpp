// The wait dialog (see WaitDialog.h).
#include "WaitDialog.h"

#include "ColorButton.h"
#include "GuiThread.h"
#include "ToolkitLanguage.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>

static void InitServiceResources()
{
    Q_INIT_RESOURCE(service);
}

namespace {

const QString kTemplatePrefix = QStringLiteral(":/service/dialogs");
constexpr uint32_t kCancelText = 0xFFFFFF;
constexpr uint32_t kCancelFace = 0x9B9BFF;

struct WaitTexts
{
    const char *cancel, *notice, *window;
};
const WaitTexts kGerman { "Abbrechen", "Quillon\n\nBitte warten...\n\nProzess wird initialisiert",
    "Narrel: Vorlesen abbrechen" };
const WaitTexts kEnglish { "Cancel", "Quillon\n\nWait please...\n\nProcess is initialized", "Narrel: Cancel reading" };

} // namespace

CWaitDialog::CWaitDialog(const SettingsRecord &settings, std::function<void()> abortChannel,
    std::atomic<bool> &readingActive, QWidget *parent)
    : CDialog(kTemplatePrefix, TemplateId, parent)
    , m_settings(settings)
    , m_abortChannel(std::move(abortChannel))
    , m_readingActive(readingActive)
{
    InitServiceResources();
    setObjectName(QStringLiteral("narrelWaitDialog"));
    UseControl<CColorButton>(IdCancel);
}

void CWaitDialog::Open()
{
    platform::ui::RunOnGuiThread([this] {
        Create();
        // Never take the focus from the window the user is typing in; the
        // window still accepts it when the user brings it forward.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
    });
}

bool CWaitDialog::OnInitDialog()
{
    m_cancel = Item<CColorButton>(IdCancel);
    m_notice = Item<QLabel>(IdNotice);

    // A failed load keeps the values the service's record held.
    LoadSettings(m_settings);
    ApplyLanguage();

    if (m_cancel) {
        m_cancel->SetColors(kCancelText, kCancelFace);
        // Space presses the focused button; Enter does not (the dialog drops it).
        m_cancel->setFocusPolicy(Qt::StrongFocus);
        m_cancel->setFocus(Qt::OtherFocusReason);
        // White on the light red face reads poorly in the template font; the
        // one large button gets a larger bold caption.
        QFont font = m_cancel->font();
        font.setPixelSize(font.pixelSize() * 3 / 2);
        font.setBold(true);
        m_cancel->setFont(font);
    }
    m_progress.Bind(*this, [this](ReadingCommand command) {
        if (m_commandSink)
            m_commandSink(command);
    });
    OnClicked(IdCancel, [this] { CancelReading(); });
    return false;
}

int CWaitDialog::FilterCommand(int id)
{
    return id == IdCancel ? id : 0;
}

bool CWaitDialog::event(QEvent *event)
{
    // Brought forward by the user: the button takes the keyboard focus.
    if (event->type() == QEvent::WindowActivate && m_cancel && m_cancel->isVisible())
        m_cancel->setFocus(Qt::ActiveWindowFocusReason);
    return CDialog::event(event);
}

void CWaitDialog::ApplyLanguage()
{
    const uint32_t language = settings::speak::dialogLanguage.Get(m_settings.ValSpeak);
    const WaitTexts &texts = language == 1 ? kEnglish : kGerman;
    // The toolkit's texts of the service's message boxes follow as well.
    platform::ui::UseToolkitLanguage(language == 1 ? 1 : 0);
    if (ItemText(IdCancel) != QString::fromUtf8(texts.cancel))
        SetItemText(IdCancel, QString::fromUtf8(texts.cancel));
    if (ItemText(IdNotice) != QString::fromUtf8(texts.notice))
        SetItemText(IdNotice, QString::fromUtf8(texts.notice));
    setAccessibleName(QString::fromUtf8(texts.window));
    if (m_cancel)
        m_cancel->setAccessibleName(QString::fromUtf8(texts.cancel));
    m_progress.SetLanguage(&texts == &kEnglish);
}

void CWaitDialog::SetIdleLook()
{
    platform::ui::RunOnGuiThread([this] {
        if (m_notice)
            m_notice->hide();
        if (m_cancel) {
            m_cancel->show();
            m_cancel->setFocus(Qt::OtherFocusReason);
        }
    });
    HideDialog();
}

void CWaitDialog::ShowOnTop()
{
    platform::ui::RunOnGuiThread([this] {
        // The dialog language may have changed since the last job.
        LoadSettings(m_settings);
        ApplyLanguage();
        // Window switching (Alt+Tab) lists the window by its title, the way
        // to bring it forward without a pointer: the same name as for a
        // screen reader instead of the program's file name.
        setWindowTitle(accessibleName());
        // The screen's room, looked at once: the window stays where the user put it.
        if (const QScreen *screen = this->screen(); screen && m_progress.HeightLimit() == 0)
            m_progress.SetHeightLimit(
                screen->availableGeometry().height() - (frameGeometry().height() - geometry().height()));
        m_progress.SetSentenceShown(ShowSentenceSetting(Scale()));
        const QRect rect = geometry();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        setGeometry(rect);
        show();
        raise();
    });
}

void CWaitDialog::HideDialog()
{
    platform::ui::RunOnGuiThread([this] {
        const QRect rect = geometry();
        m_progress.Clear();
        hide();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        setGeometry(rect);
    });
}

void CWaitDialog::ShowProgress(const ReadingProgressView &view)
{
    // Posted, not waited for: the engine's thread must not wait for the windows.
    QMetaObject::invokeMethod(
        this, [this, view] { m_progress.Show(view); }, Qt::QueuedConnection);
}

void CWaitDialog::ShowWord(uint32_t offset, uint32_t length)
{
    QMetaObject::invokeMethod(
        this, [this, offset, length] { m_progress.ShowWord(offset, length); }, Qt::QueuedConnection);
}

void CWaitDialog::ShowPaused(bool paused)
{
    QMetaObject::invokeMethod(
        this, [this, paused] { m_progress.SetPaused(paused); }, Qt::QueuedConnection);
}

void CWaitDialog::CancelReading()
{
    // The abort may come while the job worker is inside the synthesis; the
    // engine allows that from any thread. Its result is of no interest.
    if (m_abortChannel)
        m_abortChannel();
    HideDialog();
    m_readingActive = false;
}

bool CWaitDialog::CancelIfShown()
{
    bool cancelled = false;
    platform::ui::RunOnGuiThread([this, &cancelled] {
        if (!isVisible() || !m_cancel || !m_cancel->isVisible() || !m_cancel->isEnabled())
            return;
        CancelReading();
        cancelled = true;
    });
    return cancelled;
}
