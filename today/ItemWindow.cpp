// The item's window on the toolkit (see ItemWindow.h).
#include "ItemWindow.h"

#include <QMouseEvent>
#include <QPainter>

CItemWindow::CItemWindow(const QString &className, QWidget *parent, WindowProcedure procedure)
    : QWidget(parent)
    , m_procedure(std::move(procedure))
{
    setObjectName(className);
    setWindowTitle(className);
    // The background is the screen's, painted on request (WM_ERASEBKGND); the
    // toolkit fills nothing itself.
    setAutoFillBackground(false);
    // The initialiser list has already stored the procedure, so this reaches it; the creator does
    // not hold the window's pointer yet.
    SendMessage(today::WM_CREATE);
}

CItemWindow::~CItemWindow()
{
    // Members outlive the destructor body, so the procedure is still callable here and can clear
    // the module's pointer to this window.
    SendMessage(today::WM_DESTROY);
}

intptr_t CItemWindow::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return m_procedure ? m_procedure(this, message, wParam, lParam) : 0;
}

bool CItemWindow::event(QEvent *event)
{
    if (event->type() == today::WindowMessageEventType) {
        auto *message = static_cast<today::CWindowMessageEvent *>(event);
        // The result travels back inside the event, where a sendEvent caller can read it.
        message->result = SendMessage(message->message, message->wParam, message->lParam);
        return true;
    }
    return QWidget::event(event);
}

void CItemWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_paintDc = &painter;
    SendMessage(today::WM_ERASEBKGND, reinterpret_cast<uintptr_t>(&painter));
    SendMessage(today::WM_PAINT);
    // Cleared before the local painter dies, so BeginPaint never returns a dangling pointer.
    m_paintDc = nullptr;
}

void CItemWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Packs y high and x low: (10, 20) gives 1310730. The mask keeps a negative x out of y's half.
    if (event->button() == Qt::LeftButton)
        SendMessage(today::WM_LBUTTONUP, 0,
            (event->position().toPoint().y() << 16) | (event->position().toPoint().x() & 0xFFFF));
}
