// Resources of the configuration program and the pages' lists.
#include "ConfigPage.h"

#include "DocumentListing.h"

#include <QListWidget>

static void InitConfigQrc()
{
    Q_INIT_RESOURCE(config);
}

namespace {

QString ToQString(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

namespace config {

QString DialogPrefix()
{
    return QStringLiteral(":/config/dialogs");
}

void InitResources()
{
    InitConfigQrc();
}

} // namespace config

void config::FillList(QListWidget &list, const std::vector<platform::WString> &entries, bool english)
{
    list.clear();
    for (const platform::WString &entry : entries) {
        auto *item = new QListWidgetItem(ToQString(entry));
        item->setData(Qt::AccessibleTextRole, ToQString(SpokenEntry(entry)));
        list.addItem(item);
    }
    // The positions once the list has sorted its entries.
    const int count = list.count();
    for (int row = 0; row < count; ++row) {
        list.item(row)->setData(Qt::AccessibleDescriptionRole,
            ToQString(EntryPosition(static_cast<size_t>(row), static_cast<size_t>(count), english)));
    }
    list.setEnabled(true);
    list.setAccessibleDescription(count == 0 ? ToQString(EmptyListText(english)) : QString());
}
