// Narrel_Phrases: the phrase program.
#include "PhrasesApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
            "Narrel_Phrases: there is no display to show the phrases on (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set); phrases can be spoken with narrel-clip.\n");
        return 1;
    }
    QApplication app(argc, argv);
    CPhrasesApp theApp;
    if (!theApp.InitInstance())
        return 0;
    return theApp.Run();
}
