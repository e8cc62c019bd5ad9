// The focus ring (see FocusRing.h).
#include "FocusRing.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>

#include <cmath>
#include <mutex>

namespace platform::ui {

namespace {

double Luminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The colour a control mostly shows: a coloured button its face, an edit or a
// list its base, a check box or radio button the window behind it.
QColor ControlColor(const QWidget *widget)
{
    const QVariant face = widget->property("narrelFaceColor");
    if (face.canConvert<QColor>() && face.value<QColor>().isValid())
        return face.value<QColor>();
    if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget)
        || qobject_cast<const QTabBar *>(widget))
        return widget->palette().color(QPalette::Window);
    if (qobject_cast<const QAbstractButton *>(widget))
        return widget->palette().color(QPalette::Button);
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget))
        return widget->palette().color(QPalette::Base);
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable() ? widget->palette().color(QPalette::Base)
                                   : widget->palette().color(QPalette::Button);
    return widget->palette().color(QPalette::Window);
}

// A QFocusFrame only for its place in the toolkit: the accessibility tree
// leaves such frames out. Its own tracking is not used (no widget is set).
class CFocusRing : public QFocusFrame
{
public:
    using QFocusFrame::QFocusFrame;

    void Follow(QWidget *control)
    {
        if (m_control)
            m_control->removeEventFilter(this);
        m_control = control;
        if (!control) {
            hide();
            return;
        }
        control->installEventFilter(this);
        Place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
            case QEvent::ParentChange:
                Place();
                break;
            default:
                break;
            }
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        // QFocusFrame's own handling follows a widget set on it; there is none.
        if (event->type() == QEvent::Paint) {
            paintEvent(static_cast<QPaintEvent *>(event));
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_control)
            return;
        QPainter painter(this);
        const QRect all = rect();
        const QColor outer = RingColorAgainst(parentWidget()->palette().color(QPalette::Window));
        const int w = kFocusRingWidth;
        Band(painter, all, outer);
        if (!m_control->property(kOwnFocusRingProperty).toBool())
            Band(painter, all.adjusted(w, w, -w, -w), RingColorAgainst(ControlColor(m_control)));
    }

private:
    static void Band(QPainter &painter, const QRect &r, const QColor &color)
    {
        const int w = kFocusRingWidth;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), color);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
        painter.fillRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w), color);
        painter.fillRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), color);
    }

    void Place()
    {
        QWidget *control = m_control;
        QWidget *parent = control ? control->parentWidget() : nullptr;
        if (!control || !parent || control->isWindow() || !control->isVisible()) {
            hide();
            return;
        }
        if (parentWidget() != parent)
            setParent(parent);
        const int w = kFocusRingWidth;
        const QRect around = control->geometry().adjusted(-w, -w, w, w);
        setGeometry(around);
        // Only the ring is drawn; the control stays visible and usable inside it.
        const QRect inner = QRect(QPoint(0, 0), around.size()).adjusted(2 * w, 2 * w, -2 * w, -2 * w);
        setMask(QRegion(rect()).subtracted(QRegion(inner)));
        raise();
        show();
        update();
    }

    QPointer<QWidget> m_control;
};

// The control that shows the focus of the given widget: the combo box of its
// edit, and none inside a popup (an open list shows its own current entry).
QWidget *RingedControl(QWidget *focus)
{
    if (!focus || (focus->window()->windowFlags() & Qt::Popup) == Qt::Popup)
        return nullptr;
    QWidget *control = focus;
    while (control->parentWidget() && !control->isWindow() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    if (auto *combo = qobject_cast<QComboBox *>(control->parentWidget()); combo && combo->lineEdit() == control)
        control = combo;
    return control->isWindow() ? nullptr : control;
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor RingColorAgainst(const QColor &color)
{
    return ContrastRatio(Qt::black, color) >= ContrastRatio(Qt::white, color) ? QColor(Qt::black) : QColor(Qt::white);
}

void InstallFocusRing()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        // One ring; it moves between windows with the focus and is owned by
        // the window it is in (made again after that window is gone).
        QObject::connect(app, &QApplication::focusChanged, app, [](QWidget *, QWidget *now) {
            static QPointer<CFocusRing> ring;
            QWidget *control = RingedControl(now);
            if (!ring) {
                if (!control)
                    return;
                ring = new CFocusRing(control->parentWidget());
            }
            ring->Follow(control);
        });
    });
}

} // namespace platform::ui
