// The GUI-thread bridge and headless detection (see GuiThread.h).
#include "GuiThread.h"

#include "Dialog.h"
#include "UiLog.h"

#include <QApplication>
#include <QPointer>

#include <atomic>

namespace platform::ui {

// Without an application object every thread counts as the GUI thread, which makes callers run
// their work directly instead of queueing it.
bool IsGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool IsHeadless()
{
    const QByteArray forced = qgetenv("NARREL_HEADLESS");
    // Only the exact values 1 and 0 override; any other value falls through to the detection.
    if (forced == "1")
        return true;
    if (forced == "0")
        return false;
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return true;
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }
    return true; // no application object: nothing can be shown
}

void ChooseHeadlessPlatformIfNeeded()
{
    // A platform already chosen in the environment is kept. Otherwise either display variable is
    // enough to stay with a real display, and an empty one counts as unset.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace {

// A template-built dialog whose template cannot be loaded is not shown.
QDialog *Ready(QDialog *dialog)
{
    // Other dialogs, such as a QMessageBox, give null here and pass through unchanged, as does a
    // null dialog.
    auto *templated = qobject_cast<CDialog *>(dialog);
    if (templated && !templated->Create()) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

// The answer of one request, fulfilled exactly once.
struct Answer
{
    std::promise<int> promise;
    std::atomic<bool> given { false };
    void Give(int result)
    {
        // Setting a promise twice throws, so the first caller wins and later results are ignored.
        if (!given.exchange(true))
            promise.set_value(result);
    }
};

} // namespace

int RunModal(std::function<QDialog *()> create)
{
    if (IsGuiThread()) {
        QDialog *dialog = create ? Ready(create()) : nullptr;
        if (!dialog)
            return -1;
        QPointer<QDialog> guard(dialog);
        const int result = dialog->exec();
        if (guard)
            delete dialog;
        return result;
    }

    auto answer = std::make_shared<Answer>();
    std::future<int> future = answer->promise.get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [create = std::move(create), answer] {
            QDialog *dialog = create ? Ready(create()) : nullptr;
            if (!dialog) {
                answer->Give(-1);
                return;
            }
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
                answer->Give(result);
                dialog->deleteLater();
            });
            QObject::connect(dialog, &QObject::destroyed, [answer] { answer->Give(-1); });
            dialog->show();
            dialog->raise();
            // A dialog made to appear without the focus waits for the user to bring it forward.
            if (!dialog->testAttribute(Qt::WA_ShowWithoutActivating))
                dialog->activateWindow();
        },
        Qt::QueuedConnection);
    return future.get();
}

} // namespace platform::ui
