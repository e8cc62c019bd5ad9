// Desktop notifications of narrel-open.
#include "DesktopNotice.h"

#include "SettingsStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr int CallTimeoutMs = 2000;
constexpr int ShowForMs = 10000;

} // namespace

void ShowDesktopNotice(const std::vector<std::string> &lines, bool failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    SettingsRecord record {};
    const bool english = LoadSpeechWord(record) == 0 && settings::speak::dialogLanguage.Get(record.ValSpeak) == 1;
    const QString summary = failed
        ? (english ? QStringLiteral("Narrel could not take the document")
                   : QStringLiteral("Narrel konnte das Dokument nicht übernehmen"))
        : (english ? QStringLiteral("Narrel took the document") : QStringLiteral("Narrel hat das Dokument übernommen"));
    QString body;
    for (const std::string &line : lines)
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    call << QStringLiteral("Narrel") << uint(0) << QString() << summary << body.toHtmlEscaped() << QStringList()
         << QVariantMap() << ShowForMs;
    bus.call(call, QDBus::Block, CallTimeoutMs);
}
