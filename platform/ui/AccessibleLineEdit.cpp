// The line edit's accessible interface (see AccessibleLineEdit.h).
#include "AccessibleLineEdit.h"

#include "NumberField.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <mutex>

namespace platform::ui {

namespace {

// The toolkit keeps this many pixels between a line edit's frame and its text.
constexpr int kTextMargin = 2;

class CAccessibleLineEdit : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface,
                            public QAccessibleValueInterface
{
public:
    explicit CAccessibleLineEdit(QLineEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    { }

    QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget()); }
    bool Number() const { return IsNumberField(Edit()); }

    QAccessible::Role role() const override { return Number() ? QAccessible::SpinBox : QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit()->isReadOnly();
        state.readOnly = Edit()->isReadOnly();
        state.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : Edit()->displayText();
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Description)
            text = Edit()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!Edit()->isReadOnly())
            Edit()->setText(text);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface && !Edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        if (t == QAccessible::ValueInterface && Number())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text: what the edit shows (masked for a password).
    QString Shown() const { return Edit()->displayText(); }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Edit()->hasSelectedText())
            return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const int length = characterCount();
        startOffset = std::clamp(startOffset, 0, length);
        endOffset = std::clamp(endOffset, 0, length);
        Edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = Shown();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(shown.size()));
        endOffset = endOffset < 0 ? static_cast<int>(shown.size())
                                  : std::clamp(endOffset, startOffset, static_cast<int>(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }

    // The rectangle of the text as the edit lays it out (one line, aligned as
    // the edit is, not scrolled: the suite's edits are wide enough for their
    // text).
    QRect TextRect() const
    {
        const QLineEdit *edit = Edit();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth
            = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        r = r.marginsRemoved(margins).adjusted(kTextMargin, 0, -kTextMargin, 0);
        const QFontMetrics metrics(edit->font());
        const int width = metrics.horizontalAdvance(Shown());
        const Qt::Alignment align = QStyle::visualAlignment(edit->layoutDirection(), edit->alignment());
        int left = r.left();
        if (align & Qt::AlignRight)
            left = r.right() + 1 - width;
        else if (align & Qt::AlignHCenter)
            left = r.left() + (r.width() - width) / 2;
        const int top = r.top() + (r.height() - metrics.height() + 1) / 2;
        return QRect(std::max(r.left(), left), top, width, metrics.height());
    }

    QRect characterRect(int offset) const override
    {
        const QString shown = Shown();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(Edit()->font());
        const QRect text = TextRect();
        const int x = text.left() + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(x, text.top(), metrics.horizontalAdvance(shown.at(offset)), text.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { Edit()->setCursorPosition(startIndex); }

    // One run over the whole text: the edit has a single font and colour.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int length = characterCount();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (Edit()->isReadOnly())
            return;
        QString now = Edit()->text();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(now.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(now.size()));
        now.replace(startOffset, endOffset - startOffset, text);
        Edit()->setText(now);
    }

    QVariant currentValue() const override { return NumberFieldValue(Edit()); }
    void setCurrentValue(const QVariant &value) override
    {
        if (Edit()->isReadOnly())
            return;
        const NumberRange range = NumberFieldRange(Edit());
        Edit()->setText(QString::number(std::clamp(value.toInt(), range.minimum, range.maximum)));
    }
    QVariant maximumValue() const override { return NumberFieldRange(Edit()).maximum; }
    QVariant minimumValue() const override { return NumberFieldRange(Edit()).minimum; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface *LineEditFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLineEdit") || !object || !object->isWidgetType())
        return nullptr;
    auto *edit = qobject_cast<QLineEdit *>(object);
    return edit ? new CAccessibleLineEdit(edit) : nullptr;
}

} // namespace

void InstallAccessibleLineEdit()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(LineEditFactory); });
}

} // namespace platform::ui
