// The dialog language for the toolkit and assistive technology (see ToolkitLanguage.h).
#include "ToolkitLanguage.h"

#include "UiLog.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

// Called by Qt's D-Bus module for every method call it receives, on the GUI
// thread and before the call is dispatched to its object.
using DBusSpyHook = void (*)(const QDBusMessage &);
void qDBusAddSpyHook(DBusSpyHook);

namespace platform::ui {

namespace {

// The connection on which the toolkit's AT-SPI bridge publishes the tree.
const char *const kAccessibilityConnection = "a11y";
const char *const kObjectPathPrefix = "/org/a11y/atspi/accessible/";

QWidget *WidgetOf(QAccessibleInterface *iface)
{
    // List entries and tabs have no widget of their own: their list's or tab row's counts.
    for (int depth = 0; iface && depth < 64; ++depth, iface = iface->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(iface->object()))
            return widget;
    }
    return nullptr;
}

// Qt 6.4's AT-SPI bridge answers an object's Locale property with an error
// (only the application object has a GetLocale of its own), so a screen
// reader reads every object as being in no language. The answer is given
// here, from the object's window; the bridge's error that follows for the
// same call is dropped by the caller, which has its reply already.
void AnswerLocale(const QDBusMessage &call)
{
    if (call.type() != QDBusMessage::MethodCallMessage
        || call.interface() != QLatin1String("org.freedesktop.DBus.Properties") || call.member() != QLatin1String("Get")
        || !call.path().startsWith(QLatin1String(kObjectPathPrefix)))
        return;
    const QList<QVariant> arguments = call.arguments();
    if (arguments.size() != 2 || arguments.at(0).toString() != QLatin1String("org.a11y.atspi.Accessible")
        || arguments.at(1).toString() != QLatin1String("Locale"))
        return;
    QDBusConnection connection(QString::fromLatin1(kAccessibilityConnection));
    if (!connection.isConnected())
        return;
    bool isId = false;
    const QAccessible::Id id = call.path().mid(static_cast<qsizetype>(qstrlen(kObjectPathPrefix))).toUInt(&isId);
    QWidget *widget = isId ? WidgetOf(QAccessible::accessibleInterface(id)) : nullptr;
    connection.send(call.createReply(QVariant::fromValue(QDBusVariant(AccessibleLocaleName(widget)))));
}

} // namespace

void ReportAccessibleLocales()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    qDBusAddSpyHook(AnswerLocale);
}

QLocale DialogLocale(uint32_t dialogLanguage)
{
    return dialogLanguage == 0 ? QLocale(QLocale::German, QLocale::Germany)
                               : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString AccessibleLocaleName(QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (window && window->testAttribute(Qt::WA_SetLocale))
        return window->locale().name();
    return QLocale().name();
}

void SetWindowLanguage(QWidget *window, uint32_t dialogLanguage)
{
    if (!window)
        return;
    ReportAccessibleLocales();
    window->setLocale(DialogLocale(dialogLanguage));
}

bool UseToolkitLanguage(uint32_t dialogLanguage)
{
    static QTranslator *german = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QLocale::setDefault(DialogLocale(dialogLanguage));
    ReportAccessibleLocales();
    if (dialogLanguage != 0) {
        if (german)
            QCoreApplication::removeTranslator(german);
        return true;
    }
    if (!german) {
        auto *translator = new QTranslator(app);
        if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            qCDebug(lcUi) << "the toolkit's German texts are not installed; they stay English";
            delete translator;
            return false;
        }
        german = translator;
    }
    // Installing an installed translator again moves it to the front only.
    QCoreApplication::installTranslator(german);
    return true;
}

} // namespace platform::ui
