// The named combo box's accessible interface (see AccessibleComboBox.h).
#include "AccessibleComboBox.h"

#include <QAccessibleWidget>
#include <QComboBox>

#include <mutex>

namespace platform::ui {

namespace {

class CAccessibleComboBox : public QAccessibleWidget
{
public:
    explicit CAccessibleComboBox(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    { }

    QString text(QAccessible::Text t) const override
    {
        auto *combo = static_cast<QComboBox *>(widget());
        if (t == QAccessible::Name)
            return combo->accessibleName();
        if (t == QAccessible::Value)
            return combo->currentText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList { showMenuAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            static_cast<QComboBox *>(widget())->showPopup();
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

} // namespace

void InstallAccessibleComboBox()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(NamedComboBoxFactory); });
}

} // namespace platform::ui
