// Lists that say their current entry on focus (see AccessibleList.h).
#include "AccessibleList.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>

namespace platform::ui {

namespace {

class CEntryOnFocus : public QObject
{
public:
    explicit CEntryOnFocus(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::FocusIn) {
            // After the toolkit's own report of the list taking the focus.
            QMetaObject::invokeMethod(this, &CEntryOnFocus::Report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report()
    {
        QAbstractItemView *view = m_view;
        if (!view || !view->hasFocus() || !view->model() || !view->selectionModel())
            return;
        QModelIndex current = view->currentIndex();
        if (!current.isValid()) {
            const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
            if (!first.isValid())
                return;
            view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            current = first;
        }
        ReportEntryFocus(view, current);
    }

    QPointer<QAbstractItemView> m_view;
};

} // namespace

void ReportEntryFocusAfterList(QAbstractItemView *view)
{
    view->installEventFilter(new CEntryOnFocus(view));
}

void ReportEntryFocus(QAbstractItemView *view, const QModelIndex &entry)
{
    if (!QAccessible::isActive() || !entry.isValid())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(entry.row(), entry.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace platform::ui
