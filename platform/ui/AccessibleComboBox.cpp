// The named combo box's accessible interface (see AccessibleComboBox.h).
#include "AccessibleComboBox.h"

#include "SpokenText.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <mutex>

namespace platform::ui {

namespace {

class CAccessibleComboBox : public QAccessibleWidget
{
public:
    explicit CAccessibleComboBox(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    { }

    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return Combo()->accessibleName();
        if (t == QAccessible::Value) {
            if (Combo()->lineEdit())
                return Combo()->lineEdit()->text();
            return Combo()->currentIndex() >= 0 ? SpokenText(Combo()->currentText())
                                                : SpokenText(Combo()->placeholderText());
        }
        return QAccessibleWidget::text(t);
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

} // namespace

void InstallAccessibleComboBox()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(NamedComboBoxFactory); });
}

void FollowCurrentEntry(QComboBox *combo)
{
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int index) {
        // While the list is open the user moves in it himself.
        if (!combo->view()->isVisible())
            MoveListTo(combo, index);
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
