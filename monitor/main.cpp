// Narrel_Monitor: starts the service after the start-up delay and keeps it running.
#include "MonitorApp.h"
#include "ui/GuiThread.h"

#include <QApplication>
#include <QMetaObject>

#include <thread>

int main(int argc, char *argv[])
{
    // The monitor has no window of its own; without a display its messages go to standard error.
    platform::ui::ChooseHeadlessPlatformIfNeeded();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    // The watch loop runs beside the event loop, which shows its message boxes.
    CMonitorApp monitorApp;
    std::thread watch([&] {
        monitorApp.InitInstance();
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = application.exec();
    watch.join();
    return result;
}
