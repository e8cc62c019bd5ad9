// Narrel_Config: the configuration program.
#include "ConfigApp.h"

#include <QApplication>

// Creates the QApplication first, then returns 0 once InitInstance has returned.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    CConfigApp theApp;
    theApp.InitInstance();
    return 0;
}
