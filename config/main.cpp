// Narrel_Config: the configuration program.
#include "ConfigApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Every page is a window: without a screen there is nothing to do, and the
    // toolkit would abort. NARREL_HEADLESS does not change that.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
            "Narrel_Config: there is no display to show the configuration on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); settings can be changed with narrel-reg.\n");
        return 1;
    }
    QApplication app(argc, argv);
    CConfigApp theApp;
    theApp.InitInstance();
    return 0;
}
