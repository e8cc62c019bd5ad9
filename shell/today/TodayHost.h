// CTodayHost: the Today screen as far as the suite needs it. A small window at
// the top of the screen that holds the strip of one item: it loads the item
// library, calls its entry with itself as the parent window, sets the
// shell-ready event once it is shown, sends the item the refresh query every
// 2 s (scaled period) and draws it again when the answer is 1, passes taps on
// the strip to the item and paints its own background behind it on the item's
// request. A settings-change broadcast with the Today reload request asks for
// the item to be loaded again (reloadRequested: the program restarts itself, so
// a reinstalled library's new code runs). Where a system tray exists the book of
// the strip is also shown there as a tray icon. The strip's size and the
// tooltip's font follow the dialog scale, as the item's icons do.
//
// While a call into the item is under way (a message box of the item may be
// open in it) or any modal window is open, no refresh query is sent, so boxes
// of failed program starts never stack. GUI thread only.
#pragma once

#include "TodayContract.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>

class QSystemTrayIcon;
namespace platform {
class CBroadcastListener;
}

namespace today {

class CNamedEvent;

class CTodayHost : public QWidget
{
    Q_OBJECT
public:
    // The refresh query's period before scaling, in ms.
    static constexpr int RefreshPeriod = 2000;
    // The item library in the suite's home folder (resolved without regard to case).
    static constexpr char16_t ItemLibrary[] = u"\\Korvex-GMBH\\Quillon\\Narrel_Today.so";
    // The window's title in the suite's dialog language (German, English).
    static constexpr char16_t WindowTitleGerman[] = u"Heute";
    static constexpr char16_t WindowTitleEnglish[] = u"Today";

    // library: a host path; empty for ItemLibrary of the device.
    explicit CTodayHost(std::filesystem::path library = {});
    ~CTodayHost() override;

    // Loads and initialises the item, shows the window, sets the shell-ready
    // event, sends the first refresh query and starts the refresh timer. False
    // when the item cannot be loaded (the strip then stays empty; the reason
    // goes to standard error); the host still listens for the reload request.
    bool Start();

    // One refresh query (skipped while the item is busy or a modal window is open).
    void Refresh();
    // A tap on the strip.
    void Tap();
    QWidget *ItemWindow() const { return m_window; }
    const TODAYLISTITEM &Item() const { return m_item; }
    // The window's content as the screen shows it, at a device pixel ratio.
    QImage Render(qreal devicePixelRatio = 1.0);

signals:
    void reloadRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The title and the language that assistive technology reads, after the
    // suite's dialog language (read again at each refresh, as the item does).
    void ApplyLanguage();
    bool LoadItem();
    intptr_t SendToItem(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    void Layout();
    void PaintWatermark(QPainter &painter, const QRect &rect, QWidget *window);
    void UpdateTrayIcon();
    Q_INVOKABLE void OnReloadBroadcast();

    std::filesystem::path m_libraryPath;
    void *m_library = nullptr;
    TODAYLISTITEM m_item;
    QPointer<QWidget> m_window;
    int m_calls = 0; // calls into the item under way
    bool m_reloadPending = false;
    QTimer m_timer;
    std::unique_ptr<CNamedEvent> m_ready;
    std::unique_ptr<platform::CBroadcastListener> m_listener;
    QSystemTrayIcon *m_tray = nullptr;
    double m_scale = 1.0; // the dialog scale: the strip is 240 x 30 at 1
};

} // namespace today
