// The item's window on the toolkit (see ItemWindow.h).
#include "ItemWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The strip as a screen reader sees it: a push button whose press is a tap.
// Name and description are the window's accessible name and description.
class CItemWindowAccessible : public QAccessibleWidget
{
public:
    explicit CItemWindowAccessible(CItemWindow *window)
        : QAccessibleWidget(window, QAccessible::Button)
    { }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            static_cast<CItemWindow *>(widget())->Tap();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return { QStringLiteral("Return"), QStringLiteral("Space") };
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface *ItemWindowAccessible(const QString &, QObject *object)
{
    auto *window = dynamic_cast<CItemWindow *>(object);
    return window ? new CItemWindowAccessible(window) : nullptr;
}

// The factory is installed while item windows exist, so that none is left
// behind in the toolkit when the library that holds it goes.
int g_windows = 0;

} // namespace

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
    if (g_windows++ == 0)
        QAccessible::installFactory(ItemWindowAccessible);
    SendMessage(today::WM_CREATE);
}

CItemWindow::~CItemWindow()
{
    SendMessage(today::WM_DESTROY);
    if (--g_windows == 0)
        QAccessible::removeFactory(ItemWindowAccessible);
}

void CItemWindow::Tap()
{
    SendMessage(today::WM_LBUTTONUP, 0, ((height() / 2) << 16) | ((width() / 2) & 0xFFFF));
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
            Tap();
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
    // Packs y high and x low: (10, 20) gives 1310730. The mask keeps a negative x out of y's half.
    if (event->button() == Qt::LeftButton)
        SendMessage(today::WM_LBUTTONUP, 0,
            (event->position().toPoint().y() << 16) | (event->position().toPoint().x() & 0xFFFF));
}
