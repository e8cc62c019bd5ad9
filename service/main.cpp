// Narrel_Service: the background speech service.
#include "ServiceApp.h"

#include "GuiThread.h"
#include "ttsengine.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    platform::ui::ChooseHeadlessPlatformIfNeeded();
    // The engine's library is set up before any other thread starts.
    TTS_API api = 0;
    TTS_InitAPI(&api);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CServiceApp service;
    if (!service.InitInstance())
        return 0;
    return app.exec();
}
