// narrel-install: installs the suite's package into a device, or removes it.
#include "Installer.h"

#include <cstring>
#include <iostream>

namespace {

void Usage(std::ostream &out = std::cerr)
{
    out << "usage: narrel-install install <package folder> [<install folder>]\n"
           "       narrel-install remove\n"
           "The device is $NARREL_DEVICE_ROOT; the install folder is a device path, by default "
           "\\Korvex-GMBH\\Quillon.\n";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(std::cout);
        return 0;
    }
    CInstaller installer(std::cout, std::cerr);
    if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "install") == 0) {
        const platform::WString folder
            = argc == 4 ? platform::FromUtf8(argv[3]) : platform::WString(CInstaller::kDefaultFolder);
        return installer.Install(argv[2], folder) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "remove") == 0)
        return installer.Remove() ? 0 : 1;
    Usage();
    return 2;
}
