// CInstaller: the device's package installer as far as the suite needs it.
//
// Install copies every file of a package folder (a host folder: the built
// deliverables and the voice data files) into an install folder of the device,
// with the package's setup library called around the copy as the device's
// installer calls it (Install_Init before, Install_Exit after). Each file is
// written under a temporary name and renamed into place, so a program that is
// still running keeps its old file. The installer keeps a record of what it
// installed and a copy of the setup library, so Remove can call Uninstall_Init,
// delete the installed files and call Uninstall_Exit.
//
// Progress goes to `out`, failures to `err`; both methods return false on a
// failure the user must know of.
#pragma once

#include "WideText.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <vector>

class CInstaller
{
public:
    static constexpr std::u16string_view kDefaultFolder = u"\\Korvex-GMBH\\Quillon";

    CInstaller(std::ostream &out, std::ostream &err);

    bool Install(const std::filesystem::path &package, platform::WStringView installFolder);
    bool Remove();

private:
    struct PackageContents
    {
        std::vector<std::filesystem::path> files;
        std::filesystem::path setupFile;
    };

    std::optional<platform::WString> CheckedInstallFolder(platform::WStringView argument);
    std::optional<PackageContents> ReadPackage(const std::filesystem::path &package);
    std::vector<platform::WString> CopyFiles(
        const std::vector<std::filesystem::path> &files, const platform::WString &installFolder);
    bool DataRootRecorded(const platform::WString &installFolder);
    bool DeviceRootExists();
    bool CopyIntoDevice(const std::filesystem::path &from, const platform::WString &to);

    std::ostream &m_out;
    std::ostream &m_err;
};
