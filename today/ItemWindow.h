// CItemWindow: the item's window. It turns the toolkit's events into the
// item's window messages: window-message events from the screen, painting
// (background erase, then paint, with the painter of the paint event as the
// device context), a released mouse button (and Enter or Space while it has
// the focus, as a tap), creation and destruction.
// To assistive technology the window is a push button whose press action is
// a tap, named and described by its accessible name and description.
// GUI thread only.
#pragma once

#include "TodayContract.h"

#include <QWidget>

#include <functional>

class QPainter;

class CItemWindow : public QWidget
{
public:
    using WindowProcedure = std::function<intptr_t(CItemWindow *, uint32_t, uintptr_t, intptr_t)>;

    CItemWindow(const QString &className, QWidget *parent, WindowProcedure procedure);
    ~CItemWindow() override;

    // Installs the window procedure (SetWindowLong's GWL_WNDPROC).
    void SetWindowProcedure(WindowProcedure procedure) { m_procedure = std::move(procedure); }
    // Sends a message to the window procedure and returns its result.
    intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // A tap in the middle of the window (a released button there).
    void Tap();

    // The painter of the paint in progress, or null outside a paint.
    QPainter *BeginPaint() const { return m_paintDc; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    WindowProcedure m_procedure;
    QPainter *m_paintDc = nullptr;
};
