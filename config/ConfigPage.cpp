// Resources and template list entries of the configuration program.
#include "ConfigPage.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

static void InitConfigQrc()
{
    Q_INIT_RESOURCE(config);
}

namespace config {

QString DialogPrefix()
{
    return QStringLiteral(":/config/dialogs");
}

void InitResources()
{
    InitConfigQrc();
}

void FillListsFromTemplate(platform::ui::CDialog &dialog)
{
    QFile file(QStringLiteral("%1/%2.json").arg(DialogPrefix()).arg(dialog.TemplateId()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray controls = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("controls")).toArray();
    for (const QJsonValue &value : controls) {
        const QJsonObject control = value.toObject();
        auto *combo = dialog.Item<QComboBox>(control.value(QLatin1String("id")).toInt());
        if (!combo || combo->count() != 0)
            continue;
        for (const QJsonValue &item : control.value(QLatin1String("items")).toArray())
            combo->addItem(item.toString());
        // Only an entry chosen from the list counts; typed text is never added.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCurrentIndex(-1);
    }
}

} // namespace config
