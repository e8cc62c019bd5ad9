// The named combo box's accessible interface (see AccessibleComboBox.h).
#include "AccessibleComboBox.h"

#include "AccessibleList.h"
#include "SpokenText.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <mutex>

namespace platform::ui {

namespace {

class CAccessibleComboBox : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CAccessibleComboBox(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    { }

    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }

    QString Value() const
    {
        if (Combo()->lineEdit())
            return Combo()->lineEdit()->text();
        return Combo()->currentIndex() >= 0 ? SpokenText(Combo()->currentText())
                                            : SpokenText(Combo()->placeholderText());
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return Combo()->accessibleName();
        if (t == QAccessible::Value)
            return Value();
        return QAccessibleWidget::text(t);
    }

    // A box without an edit shows its value as read-only text: a reader that
    // finds no selected entry reads the box's text as its value.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && !Combo()->lineEdit())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override
    {
        const QString value = Value();
        const int length = static_cast<int>(value.size());
        startOffset = std::clamp(startOffset, 0, length);
        endOffset = endOffset < 0 ? length : std::clamp(endOffset, startOffset, length);
        return value.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Value().size()); }
    QRect characterRect(int offset) const override
    {
        // The box's face stands for every character: its text is not laid out
        // character by character anywhere a reader could point at.
        return offset >= 0 && offset < characterCount() ? rect() : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override { return rect().contains(point) ? 0 : -1; }
    void scrollToSubstring(int, int) override { }
    // One run over the whole text.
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

    // The list first, then the edit of an editable box.
    int childCount() const override { return Combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Combo()->lineEdit())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        if (Combo()->lineEdit() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        // The open list has the keyboard; closed, the box itself.
        if (Combo()->view()->isVisible())
            return QAccessible::queryAccessibleInterface(Combo()->view())->focusChild();
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList { showMenuAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            Combo()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *NamedComboBoxFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    // The interface may be made before the name is given (while the combo box
    // is built), so every combo box gets it; without a name it says nothing else.
    auto *combo = qobject_cast<QComboBox *>(object);
    return combo ? new CAccessibleComboBox(combo) : nullptr;
}

void MoveListTo(QComboBox *combo, int index)
{
    QAbstractItemView *view = combo->view();
    QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return;
    const QModelIndex item = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    // Quietly: the box would take a move of the list's current item for the
    // user's highlighting of an entry. The hidden list needs no repaint.
    const QSignalBlocker quiet(selection);
    if (item.isValid())
        selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
}

// A reader takes the closed box's change of entry from the entry taking the
// focus: the toolkit reports the change only as a selection change of the
// box, which the reader can follow only through a selection interface the
// toolkit does not offer.
void AnnounceEntry(QComboBox *combo, int index)
{
    if (!combo->hasFocus() || combo->lineEdit() || index < 0)
        return;
    ReportEntryFocus(combo->view(), combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
}

// An editable box entered with the keyboard leaves its edit's text unselected:
// the edit would select it before the box's focus is reported, and a reader
// says a bare "selected" for it (and "unselected" on leaving).
class CEnterWithoutSelection : public QObject
{
public:
    explicit CEnterWithoutSelection(QComboBox *combo)
        : QObject(combo)
        , m_combo(combo)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_combo || event->type() != QEvent::FocusIn || !m_combo->lineEdit())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_combo, &plain);
        return true;
    }

private:
    QComboBox *m_combo;
};

} // namespace

void InstallAccessibleComboBox()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(NamedComboBoxFactory); });
}

void FollowCurrentEntry(QComboBox *combo)
{
    combo->installEventFilter(new CEnterWithoutSelection(combo));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int index) {
        // While the list is open the user moves in it himself.
        if (!combo->view()->isVisible()) {
            MoveListTo(combo, index);
            AnnounceEntry(combo, index);
        }
    });
    // Entries are spoken as every other name is (no blank at either end,
    // abbreviations written out), also those a page adds later; the list shows
    // them as they are.
    const auto speak = [combo](int first, int last) {
        for (int row = first; row <= last; ++row)
            combo->setItemData(row, SpokenText(combo->itemText(row)), Qt::AccessibleTextRole);
    };
    speak(0, combo->count() - 1);
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, combo,
        [speak](const QModelIndex &, int first, int last) { speak(first, last); });
}

} // namespace platform::ui
