// The wait dialog (see WaitDialog.h).
#include "WaitDialog.h"

#include "ColorButton.h"
#include "GuiThread.h"

#include <QLabel>

static void InitServiceResources()
{
    Q_INIT_RESOURCE(service);
}

namespace {

const QString kTemplatePrefix = QStringLiteral(":/service/dialogs");
constexpr uint32_t kCancelText = 0xFFFFFF;
constexpr uint32_t kCancelFace = 0x9B9BFF;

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
        // Never take the focus from the window the user is typing in.
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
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

    if (settings::speak::dialogLanguage.Get(m_settings.ValSpeak) == 1) {
        SetItemText(IdCancel, QStringLiteral("Cancel"));
        SetItemText(IdNotice, QStringLiteral("Quillon\n\nWait please...\n\nProcess is initialized"));
    }
    if (m_cancel) {
        m_cancel->SetColors(kCancelText, kCancelFace);
        m_cancel->setFocusPolicy(Qt::NoFocus);
        // White on the light red face reads poorly in the template font; the
        // one large button gets a larger bold caption.
        QFont font = m_cancel->font();
        font.setPixelSize(font.pixelSize() * 3 / 2);
        font.setBold(true);
        m_cancel->setFont(font);
    }
    OnClicked(IdCancel, [this] { CancelReading(); });
    return false;
}

int CWaitDialog::FilterCommand(int id)
{
    return id == IdCancel ? id : 0;
}

void CWaitDialog::SetIdleLook()
{
    platform::ui::RunOnGuiThread([this] {
        if (m_notice)
            m_notice->hide();
        if (m_cancel)
            m_cancel->show();
    });
    HideDialog();
}

void CWaitDialog::ShowOnTop()
{
    platform::ui::RunOnGuiThread([this] {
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
        hide();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        setGeometry(rect);
    });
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
