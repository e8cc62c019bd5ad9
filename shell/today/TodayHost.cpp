// The Today screen stand-in (see TodayHost.h).
#include "TodayHost.h"

#include "Broadcast.h"
#include "Device.h"
#include "NamedEvent.h"
#include "Periods.h"
#include "SettingsStore.h"
#include "ui/DialogBuilder.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

// Loads one item library, hosts its window and passes messages between the two. Start subscribes
// to the reload broadcast, loads the item, lays out and shows the strip, sets the ready event and
// then starts the timer that drives Refresh. Calls into the item are counted in m_calls; while the
// count is above zero, Refresh and Tap do nothing and OnReloadBroadcast postpones its request. The
// item answers through the message result and by writing m_item.cyp, which Layout turns into the
// height. In the other direction the item asks for its background through event().
Q_LOGGING_CATEGORY(lcTodayHost, "narrel.today.host", QtWarningMsg)

namespace today {

namespace {

// The strip's width and its height before the item has set its own, at scale 1.
constexpr int StripWidth = 240;
constexpr int EmptyStripHeight = 30;
// Where the item draws its book at scale 1, for the tray icon.
constexpr QRect BookRect(22, 2, 16, 16);

int ScaledLength(int length, double scale)
{
    return static_cast<int>(std::lround(length * scale));
}

// The screen's background ("theme picture"): a soft vertical gradient.
const QColor WatermarkTop(0xFF, 0xFF, 0xFF);
const QColor WatermarkBottom(0xD8, 0xE6, 0xF8);

} // namespace

CTodayHost::CTodayHost(std::filesystem::path library)
    : m_libraryPath(std::move(library))
{
    ApplyLanguage();
    setObjectName(QStringLiteral("narrelToday"));
    m_scale = platform::ui::DialogScale();
    setFixedSize(ScaledLength(StripWidth, m_scale), ScaledLength(EmptyStripHeight, m_scale));
    // The strip's tooltip (its reading state) in the scale's font, as the suite's message boxes.
    if (m_scale != 1.0) {
        QFont tip = QApplication::font("QTipLabel");
        if (tip.pixelSize() > 0)
            tip.setPixelSize(std::max(1, ScaledLength(tip.pixelSize(), m_scale)));
        else if (tip.pointSizeF() > 0)
            tip.setPointSizeF(tip.pointSizeF() * m_scale);
        QApplication::setFont(tip, "QTipLabel");
    }
    m_timer.setInterval(static_cast<int>(platform::Scaled(RefreshPeriod).count()));
    connect(&m_timer, &QTimer::timeout, this, &CTodayHost::Refresh);
}

CTodayHost::~CTodayHost()
{
    // Timer and listener stop first, so neither a refresh query nor a reload request starts while
    // the item window is being deleted.
    m_timer.stop();
    m_listener.reset();
    m_ready.reset();
    // The screen owns the item window; it goes before the library's code would.
    delete m_window;
    m_window = nullptr;
    // The library stays loaded: the process ends or starts itself again next.
}

// Stops at the first failing step and leaves m_window null, the state in which SendToItem and
// Refresh do nothing.
bool CTodayHost::LoadItem()
{
    if (m_libraryPath.empty()) {
        auto host = platform::HostPath(ItemLibrary);
        if (!host) {
            std::fprintf(stderr, "narrel-today: no item library %s in the device %s\n",
                platform::ToUtf8(ItemLibrary).c_str(), platform::DeviceRoot().c_str());
            return false;
        }
        m_libraryPath = *host;
    }
    // RTLD_NOW resolves the library's functions here, so a missing symbol fails with a reason from
    // dlerror and not in a later call.
    m_library = ::dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        std::fprintf(stderr, "narrel-today: cannot load the item %s: %s\n", m_libraryPath.c_str(), ::dlerror());
        return false;
    }
    auto entry = reinterpret_cast<InitializeCustomItemFunction>(::dlsym(m_library, InitializeCustomItemName));
    if (!entry) {
        std::fprintf(stderr, "narrel-today: %s has no entry %s\n", m_libraryPath.c_str(), InitializeCustomItemName);
        return false;
    }
    m_item = TODAYLISTITEM {};
    const std::u16string name = u"Narrel";
    // Copies the six letters without a terminator; the zeroed entry above supplies it.
    std::copy(name.begin(), name.end(), m_item.szName);
    m_item.hinstDLL = m_library;
    // Counted like a message, because a box opened inside the entry runs an event loop in which
    // taps and reload requests can arrive.
    ++m_calls;
    m_window = entry(&m_item, this);
    --m_calls;
    if (!m_window) {
        std::fprintf(stderr, "narrel-today: the item %s gave no window\n", m_libraryPath.c_str());
        return false;
    }
    m_item.hwndCustom = m_window;
    m_window->installEventFilter(this);
    std::printf("narrel-today: process %d shows the item %s\n", static_cast<int>(::getpid()), m_libraryPath.c_str());
    std::fflush(stdout);
    return true;
}

bool CTodayHost::Start()
{
    // Subscribed before the item is loaded, so a request during loading is not lost. The queued
    // call runs from the event loop of this object's thread, outside the listener's callback.
    m_listener = std::make_unique<platform::CBroadcastListener>([this](const platform::BroadcastMessage &message) {
        if (message.message == WM_WININICHANGE && message.wParam == TodayReloadWParam)
            QMetaObject::invokeMethod(this, "OnReloadBroadcast", Qt::QueuedConnection);
    });
    const bool loaded = LoadItem();
    Layout();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());
    show();
    // Set after show(), so a program that finds the event set can count on the screen being up.
    m_ready = std::make_unique<CNamedEvent>(ShellReadyEventName);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Narrel"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                Tap();
        });
    }
    if (loaded) {
        Refresh();
        m_timer.start();
    }
    // Refresh draws the icon only on answer 1; this gives the first icon after any other answer
    // too.
    UpdateTrayIcon();
    return loaded;
}

intptr_t CTodayHost::SendToItem(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_window)
        return 0;
    CWindowMessageEvent event(message, wParam, lParam);
    ++m_calls;
    QCoreApplication::sendEvent(m_window, &event);
    --m_calls;
    // Only the outermost call releases a postponed reload: going from 2 to 1 leaves it pending,
    // from 1 to 0 queues it once.
    if (m_calls == 0 && m_reloadPending) {
        m_reloadPending = false;
        QMetaObject::invokeMethod(this, "OnReloadBroadcast", Qt::QueuedConnection);
    }
    return event.result;
}

void CTodayHost::ApplyLanguage()
{
    SettingsRecord record {};
    const bool loaded = LoadSpeechWord(record) == 0;
    // Settings that cannot be read leave the language as it was (German at first).
    if (!loaded && !windowTitle().isEmpty())
        return;
    const uint32_t language = loaded ? settings::speak::dialogLanguage.Get(record.ValSpeak) : 0;
    const QString title = QString::fromUtf16(language == 0 ? WindowTitleGerman : WindowTitleEnglish);
    if (windowTitle() != title) {
        setWindowTitle(title);
        platform::ui::UseToolkitLanguage(language == 0 ? 0 : 1);
    }
}

void CTodayHost::Refresh()
{
    ApplyLanguage();
    if (!m_window)
        return;
    if (m_calls > 0 || QApplication::activeModalWidget()) {
        qCDebug(lcTodayHost) << "a window of the item is open; no refresh query";
        return;
    }
    const int height = m_item.cyp;
    const intptr_t answer = SendToItem(WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<uintptr_t>(&m_item));
    qCDebug(lcTodayHost) << "refresh query answered" << answer;
    if (m_item.cyp != height)
        Layout();
    if (answer == 1 && m_window) {
        m_window->update();
        UpdateTrayIcon();
    }
}

void CTodayHost::Tap()
{
    if (m_calls > 0 || QApplication::activeModalWidget())
        return;
    SendToItem(WM_LBUTTONUP);
}

void CTodayHost::Layout()
{
    const int width = ScaledLength(StripWidth, m_scale);
    const int height = m_item.cyp > 0 ? m_item.cyp : ScaledLength(EmptyStripHeight, m_scale);
    setFixedSize(width, height);
    if (m_window)
        m_window->setGeometry(0, 0, width, m_item.cyp);
    update();
}

void CTodayHost::PaintWatermark(QPainter &painter, const QRect &rect, QWidget *window)
{
    // The gradient spans the screen's window; an item gets the part behind it.
    const QPoint offset = window && window != this ? window->mapTo(this, QPoint(0, 0)) : QPoint(0, 0);
    // In the window's own coordinates: an item 10 below the top of a strip 40 high gets a gradient
    // from -10 to 30, which continues the strip's colours without a seam.
    QLinearGradient gradient(0, -offset.y(), 0, height() - offset.y());
    gradient.setColorAt(0, WatermarkTop);
    gradient.setColorAt(1, WatermarkBottom);
    painter.fillRect(rect, gradient);
}

bool CTodayHost::event(QEvent *event)
{
    if (event->type() == WindowMessageEventType) {
        auto *message = static_cast<CWindowMessageEvent *>(event);
        if (message->message == TODAYM_DRAWWATERMARK && message->wParam) {
            auto *info = reinterpret_cast<TODAYDRAWWATERMARKINFO *>(message->wParam);
            if (info->hdc)
                PaintWatermark(*info->hdc, info->rc, info->hwnd);
            message->result = 1;
        }
        return true;
    }
    return QWidget::event(event);
}

bool CTodayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The release is consumed here, so the item learns of the tap through WM_LBUTTONUP
            // alone.
            Tap();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CTodayHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintWatermark(painter, rect(), this);
}

QImage CTodayHost::Render(qreal devicePixelRatio)
{
    QImage image(size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    render(&image);
    return image;
}

void CTodayHost::UpdateTrayIcon()
{
    if (!m_tray)
        return;
    const qreal ratio = devicePixelRatioF() > 1 ? 2.0 : 1.0;
    const QImage strip = Render(ratio);
    const QRect book(BookRect.topLeft() * m_scale * ratio, BookRect.size() * m_scale * ratio);
    m_tray->setIcon(QIcon(QPixmap::fromImage(strip.copy(book))));
    m_tray->show();
}

void CTodayHost::OnReloadBroadcast()
{
    if (m_calls > 0) {
        m_reloadPending = true; // once the item's call (and its message box) is over
        return;
    }
    std::printf("narrel-today: the item is loaded again after a change of the installation\n");
    // Flushed now because the restart through execv would drop text still in the buffer.
    std::fflush(stdout);
    emit reloadRequested();
}

} // namespace today
