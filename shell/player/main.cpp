// The device's media player stand-in: "wmplayer "<device path of a WAV file>"".
#include "PlayerWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return RunPlayer(QApplication::arguments());
}
