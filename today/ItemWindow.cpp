// The item's window on the toolkit (see ItemWindow.h).
#include "ItemWindow.h"

#include <QKeyEvent>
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
    // Reached by the keyboard; Enter or Space is a tap.
    setFocusPolicy(Qt::StrongFocus);
    SendMessage(today::WM_CREATE);
}

CItemWindow::~CItemWindow()
{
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
    m_paintDc = nullptr;
    if (hasFocus()) {
        // The keyboard focus, as a dotted frame around the strip.
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CItemWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            SendMessage(today::WM_LBUTTONUP, 0, ((height() / 2) << 16) | ((width() / 2) & 0xFFFF));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CItemWindow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CItemWindow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CItemWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        SendMessage(today::WM_LBUTTONUP, 0,
            (event->position().toPoint().y() << 16) | (event->position().toPoint().x() & 0xFFFF));
}
