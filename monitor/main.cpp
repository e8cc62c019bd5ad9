// Narrel_Monitor: starts the service after the start-up delay and keeps it running.
#include "MonitorApp.h"

#include <QApplication>
#include <QMetaObject>

#include <cstdlib>
#include <thread>

int main(int argc, char *argv[])
{
    // The monitor shows no window of its own; without a display its messages go to standard error.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    CMonitorApp monitorApp;
    std::thread watch([&] {
        monitorApp.InitInstance();
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = application.exec();
    watch.join();
    return result;
}
