// narrel-today: the device's Today screen with the suite's item.
//   narrel-today [<item library>]
// The item library is by default Narrel_Today.so in the suite's home folder.
// On the reload request of the installer the program starts itself again, so
// the item's new code runs.
#include "ChildReaper.h"
#include "TodayHost.h"

#include "Periods.h"
#include "ui/GuiThread.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int RestartCode = 0x52; // returned by the event loop when the item is to be loaded again
constexpr int ReapPeriod = 1000; // ms before scaling between collections of ended programs
} // namespace

int main(int argc, char *argv[])
{
    platform::ui::ChooseHeadlessPlatformIfNeeded();
    // The strip and its item follow the dialog scale themselves (the setting
    // or the screen's default), as the suite's other windows do; a toolkit
    // scale on top would count it twice.
    int code = 0;
    if (!today::BecomeChildReaper())
        std::perror("narrel-today: cannot collect the programs it starts");
    {
        QApplication application(argc, argv);
        QTimer reaper;
        QObject::connect(&reaper, &QTimer::timeout, [] { today::ReapEndedChildren(); });
        reaper.start(platform::Scaled(ReapPeriod));
        today::CTodayHost host(argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path());
        QObject::connect(&host, &today::CTodayHost::reloadRequested, &application,
            [&application] { application.exit(RestartCode); });
        host.Start();
        code = application.exec();
    }
    if (code == RestartCode) {
        // Everything of this run is closed (windows, display connection, event, listener).
        ::execv("/proc/self/exe", argv);
        std::perror("narrel-today: cannot start again");
        return 1;
    }
    return code;
}
