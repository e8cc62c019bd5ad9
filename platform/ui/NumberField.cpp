// Number fields (see NumberField.h).
#include "NumberField.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace platform::ui {

namespace {

constexpr int kSmallStep = 1;
constexpr int kLargeStep = 10;

class CNumberFieldKeys : public QObject
{
public:
    explicit CNumberFieldKeys(QLineEdit *edit)
        : QObject(edit)
        , m_edit(edit)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
                return false;
            // The edit would select its whole text for these reasons; it gets
            // the focus for another reason, and its caret stays where it is.
            // Nothing else changes: the edit reports a caret move or a change
            // of selection before the toolkit reports the focus, and a reader
            // takes that for the arrival and then says nothing of the field.
            m_replaceOnDigit = true;
            if (m_edit->hasSelectedText())
                m_edit->deselect();
            QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(m_edit, &plain);
            return true;
        }
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            m_replaceOnDigit = false;
            return false;
        case QEvent::KeyPress:
            return KeyPress(static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    bool KeyPress(QKeyEvent *key)
    {
        const bool replace = std::exchange(m_replaceOnDigit, false);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier)
            return false;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Up:
            step = kSmallStep;
            break;
        case Qt::Key_Down:
            step = -kSmallStep;
            break;
        case Qt::Key_PageUp:
            step = kLargeStep;
            break;
        case Qt::Key_PageDown:
            step = -kLargeStep;
            break;
        default:
            if (replace && !m_edit->isReadOnly() && key->text().size() == 1 && key->text()[0].isDigit())
                m_edit->clear(); // the digit itself is typed by the edit
            return false;
        }
        if (m_edit->isReadOnly())
            return true;
        const NumberRange range = NumberFieldRange(m_edit);
        const int value = std::clamp(NumberFieldValue(m_edit) + step, range.minimum, range.maximum);
        const QString text = QString::number(value);
        if (text != m_edit->text())
            m_edit->setText(text);
        return true;
    }

    QLineEdit *m_edit;
    bool m_replaceOnDigit = false;
};

} // namespace

void MakeNumberField(QLineEdit *edit, NumberRange range)
{
    if (!edit)
        return;
    const bool already = IsNumberField(edit);
    edit->setProperty(kNumberMinimumProperty, range.minimum);
    edit->setProperty(kNumberMaximumProperty, std::max(range.minimum, range.maximum));
    if (already)
        return;
    edit->installEventFilter(new CNumberFieldKeys(edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        if (!QAccessible::isActive())
            return;
        QAccessibleValueChangeEvent change(edit, NumberFieldValue(edit));
        QAccessible::updateAccessibility(&change);
    });
}

bool IsNumberField(const QLineEdit *edit)
{
    return edit && edit->property(kNumberMinimumProperty).isValid();
}

NumberRange NumberFieldRange(const QLineEdit *edit)
{
    return { edit->property(kNumberMinimumProperty).toInt(), edit->property(kNumberMaximumProperty).toInt() };
}

int NumberFieldValue(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    if (digits == 0)
        return NumberFieldRange(edit).minimum;
    return text.left(digits).toInt();
}

} // namespace platform::ui
