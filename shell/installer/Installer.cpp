// The package installer of the device.
#include "Installer.h"

#include "Device.h"
#include "Files.h"
#include "SettingsStore.h"
#include "SetupHooks.h"

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using platform::WString;
using platform::WStringView;

namespace {

// Where the installer keeps its record of an installation and the setup library
// that removal calls.
constexpr std::u16string_view kRecordFolder = u"\\Windows\\Installed";
// The presence of this file marks the suite as installed: Install passes it to Install_Init as a
// flag, and Remove refuses to run without it.
constexpr std::u16string_view kRecordFile = u"\\Windows\\Installed\\Narrel.txt";
constexpr std::u16string_view kKeptSetup = u"\\Windows\\Installed\\Narrel_Setup.so";
// After Install_Exit, a copied file that is no longer in the install folder is looked for here, so
// that the record names the place where it can be deleted.
constexpr std::u16string_view kHomeFolder = u"\\Korvex-GMBH\\Quillon";
// Tried in this order; the first name found in the package is used.
const char *const kSetupNames[] = { "libNarrel_Setup.so", "Narrel_Setup.so" };

std::string U8(WStringView text)
{
    return platform::ToUtf8(text);
}

WString Join(WStringView folder, WStringView name)
{
    WString path(folder);
    path += u'\\';
    path += name;
    return path;
}

// Creates every folder of a device path that is missing.
bool CreateFolders(WStringView folder)
{
    size_t pos = 0;
    while (pos != WStringView::npos) {
        // Searching from pos + 1 skips the leading backslash. For \Windows\Installed the first hit
        // is at 8, which gives \Windows; the next search finds nothing, so substr takes the whole
        // path and the loop ends after it. Parents therefore exist before their children are
        // created.
        pos = folder.find(u'\\', pos + 1);
        const WStringView part = folder.substr(0, pos);
        if (!part.empty() && !platform::DirectoryExists(part) && !platform::CreateDirectory(part))
            return false;
    }
    return platform::DirectoryExists(folder);
}

bool EndsWithFolded(WStringView name, WStringView ending)
{
    // The length test has to come first: the sizes are unsigned, so a name shorter than the ending
    // would make the subtraction wrap around.
    return name.size() >= ending.size() && platform::EqualsFolded(name.substr(name.size() - ending.size()), ending);
}

// The setup library, loaded from a host file, with its four hooks.
class CSetupLibrary
{
public:
    // Does not throw when loading fails; it leaves a text in m_error instead, so callers must ask
    // Loaded() before they call a hook.
    explicit CSetupLibrary(const fs::path &file)
    {
        // RTLD_NOW makes a library with unresolved functions fail here, not in the middle of an
        // installation at the first call. RTLD_LOCAL keeps its symbols out of the lookup for
        // libraries loaded later.
        m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            // Copied at once, because the text belongs to the loader and a later dl call may
            // replace it.
            m_error = dlerror();
            return;
        }
        installInit = reinterpret_cast<InstallInitFunction>(dlsym(m_handle, "Install_Init"));
        installExit = reinterpret_cast<InstallExitFunction>(dlsym(m_handle, "Install_Exit"));
        uninstallInit = reinterpret_cast<UninstallInitFunction>(dlsym(m_handle, "Uninstall_Init"));
        uninstallExit = reinterpret_cast<UninstallExitFunction>(dlsym(m_handle, "Uninstall_Exit"));
        // One missing hook is enough to refuse the library. The handle stays set in that case, so
        // the destructor still closes it.
        if (!installInit || !installExit || !uninstallInit || !uninstallExit)
            m_error = "it does not export Install_Init, Install_Exit, Uninstall_Init and Uninstall_Exit";
    }
    ~CSetupLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would hold the same handle and close it a second time.
    CSetupLibrary(const CSetupLibrary &) = delete;
    CSetupLibrary &operator=(const CSetupLibrary &) = delete;

    bool Loaded() const { return m_error.empty(); }
    const std::string &Error() const { return m_error; }

    // These point into the loaded library and must not be called once this object is gone.
    InstallInitFunction installInit = nullptr;
    InstallExitFunction installExit = nullptr;
    UninstallInitFunction uninstallInit = nullptr;
    UninstallExitFunction uninstallExit = nullptr;

private:
    void *m_handle = nullptr;
    std::string m_error;
};

// What removal has to know: the folder handed to Uninstall_Init, and the full device path of each
// file to delete.
struct Record
{
    WString folder;
    std::vector<WString> files;
};

// Gives one entry per line in UTF-8, for example folder=\Apps followed by file=\Apps\a.txt.
// ParseRecord reads the same prefixes, so the two must change together.
std::string RecordText(const Record &record)
{
    std::string text = "folder=" + U8(record.folder) + "\n";
    for (const WString &file : record.files)
        text += "file=" + U8(file) + "\n";
    return text;
}

// Lines with other prefixes are skipped and the order of lines does not matter. A record without
// files is accepted, one without a folder line is not. Entries are added to whatever the record
// already holds, so pass an empty one.
bool ParseRecord(const std::string &text, Record &record)
{
    std::istringstream in(text);
    std::string line;
    bool haveFolder = false;
    while (std::getline(in, line)) {
        if (line.rfind("folder=", 0) == 0) {
            // 7 is the length of "folder=", as 5 is that of "file=" below.
            record.folder = platform::FromUtf8(line.substr(7));
            haveFolder = true;
        } else if (line.rfind("file=", 0) == 0) {
            record.files.push_back(platform::FromUtf8(line.substr(5)));
        }
    }
    return haveFolder;
}

// Where each copied file ended up: voice files in their voice folders,
// programs in the install folder or moved to the home folder.
Record RecordOfInstalled(const WString &installFolder, const std::vector<WString> &names)
{
    Record record { installFolder, {} };
    for (const WString &name : names) {
        const WString inFolder = Join(installFolder, name);
        const WString atHome = Join(kHomeFolder, name);
        const bool voiceFile = EndsWithFolded(name, u".vdf") && name.size() > 4;
        const WString voice
            = voiceFile ? Join(Join(installFolder, name.substr(0, name.size() - 4)), u"voice.vdf") : WString();
        if (voiceFile && !platform::FileExists(inFolder) && platform::FileExists(voice))
            record.files.push_back(voice);
        else if (platform::FileExists(inFolder))
            record.files.push_back(inFolder);
        else if (platform::FileExists(atHome))
            record.files.push_back(atHome);
    }
    return record;
}

} // namespace

CInstaller::CInstaller(std::ostream &out, std::ostream &err)
    : m_out(out)
    , m_err(err)
{ }

bool CInstaller::DeviceRootExists()
{
    const fs::path root = platform::DeviceRoot();
    std::error_code ec;
    if (fs::is_directory(root, ec))
        return true;
    m_err << "narrel-install: the device folder " << root.string()
          << " does not exist. Provision it first (narrel-provision) or set NARREL_DEVICE_ROOT.\n";
    return false;
}

// Writes the file under a temporary name beside its target and renames it into place.
bool CInstaller::CopyIntoDevice(const fs::path &from, const WString &to)
{
    const std::optional<fs::path> target = platform::HostPath(to, platform::Resolve::ForCreate);
    if (!target) {
        m_err << "narrel-install: cannot place " << U8(to) << " on the device.\n";
        return false;
    }
    // The device's listings pass over the temporary name, so nobody picks up a half-written file.
    std::error_code ec;
    const auto permissions = static_cast<unsigned>(fs::status(from, ec).permissions()) & 07777;
    if (ec || !platform::CopyHostFileInto(from, to, permissions)) {
        m_err << "narrel-install: cannot write " << U8(to) << "\n";
        return false;
    }
    return true;
}

// The install folder without trailing backslashes, when it is a device path
// short enough to be recorded as the suite's data folder.
std::optional<WString> CInstaller::CheckedInstallFolder(WStringView argument)
{
    WString installFolder(argument);
    while (installFolder.size() > 1 && installFolder.back() == u'\\')
        installFolder.pop_back();
    if (installFolder.empty() || installFolder.front() != u'\\') {
        m_err << "narrel-install: the install folder must be a device path such as \\Korvex-GMBH\\Quillon.\n";
        return std::nullopt;
    }
    // The programs find their data through StrLangPath: the folder and a backslash in 255 characters.
    if (installFolder.size() + 1 > static_cast<size_t>(settings::DataRootLength - 1)) {
        m_err << "narrel-install: the install folder is longer than the " << settings::DataRootLength - 2
              << " characters the suite can record as its data folder; choose a shorter one.\n";
        return std::nullopt;
    }
    return installFolder;
}

// The package folder's files in name order and its setup library.
std::optional<CInstaller::PackageContents> CInstaller::ReadPackage(const fs::path &package)
{
    std::error_code ec;
    if (!fs::is_directory(package, ec)) {
        m_err << "narrel-install: the package folder " << package.string()
              << " does not exist. Build it first (cmake --build <build folder> --target narrel_package).\n";
        return std::nullopt;
    }
    PackageContents contents;
    for (const fs::directory_entry &entry : fs::directory_iterator(package, ec)) {
        if (entry.is_regular_file())
            contents.files.push_back(entry.path());
    }
    std::sort(contents.files.begin(), contents.files.end());
    for (const char *name : kSetupNames) {
        if (fs::is_regular_file(package / name, ec)) {
            contents.setupFile = package / name;
            break;
        }
    }
    if (contents.setupFile.empty()) {
        m_err << "narrel-install: the package " << package.string() << " holds no setup library (Narrel_Setup).\n";
        return std::nullopt;
    }
    return contents;
}

// Copies each file into the install folder; returns the names of those copied.
std::vector<WString> CInstaller::CopyFiles(const std::vector<fs::path> &files, const WString &installFolder)
{
    std::vector<WString> names;
    for (const fs::path &file : files) {
        const WString name = platform::FromUtf8(file.filename().string());
        if (CopyIntoDevice(file, Join(installFolder, name))) {
            names.push_back(name);
            m_out << "  copied " << file.filename().string() << "\n";
        }
    }
    return names;
}

// Whether the setup library recorded the install folder as the data folder.
bool CInstaller::DataRootRecorded(const WString &installFolder)
{
    SettingsRecord settingsRecord {};
    const WString expectedRoot = installFolder + u"\\";
    if (LoadDataRoot(settingsRecord) == 0 && WString(settingsRecord.StrLangPath) == expectedRoot)
        return true;
    m_err << "narrel-install: the setup did not record the data folder " << U8(expectedRoot)
          << "; the suite will not find its voices and documents.\n";
    return false;
}

bool CInstaller::Install(const fs::path &package, WStringView installFolderArgument)
{
    const std::optional<WString> installFolder = CheckedInstallFolder(installFolderArgument);
    if (!installFolder || !DeviceRootExists())
        return false;
    const std::optional<PackageContents> contents = ReadPackage(package);
    if (!contents)
        return false;
    CSetupLibrary setup(contents->setupFile);
    if (!setup.Loaded()) {
        m_err << "narrel-install: cannot load the setup library " << contents->setupFile.string() << ": "
              << setup.Error() << "\n";
        return false;
    }

    m_out << "Installing " << contents->files.size() << " files from " << package.string() << " into "
          << U8(*installFolder) << " on the device " << platform::DeviceRoot().string() << "\n";
    const bool previouslyInstalled = platform::FileExists(kRecordFile);
    setup.installInit(nullptr, 1, previouslyInstalled ? 1 : 0, installFolder->c_str());
    m_out << "  stopped the running programs of the suite\n";

    if (!CreateFolders(*installFolder) || !CreateFolders(kRecordFolder)) {
        m_err << "narrel-install: cannot create the folder " << U8(*installFolder) << " on the device.\n";
        return false;
    }
    const std::vector<WString> names = CopyFiles(contents->files, *installFolder);
    const auto failedFiles = static_cast<uint16_t>(contents->files.size() - names.size());
    // Removal needs the setup library after the package folder is gone.
    CopyIntoDevice(contents->setupFile, WString(kKeptSetup));

    setup.installExit(nullptr, installFolder->c_str(), 0, failedFiles, 0, 0, 0);
    m_out << "  set up the settings, the data folders and the voice files\n";

    const Record record = RecordOfInstalled(*installFolder, names);
    if (!platform::WriteWholeFile(kRecordFile, RecordText(record)))
        m_err << "narrel-install: cannot write the installation record; removal will not find the files.\n";

    bool ok = failedFiles == 0;
    if (!ok)
        m_err << "narrel-install: " << failedFiles << " files of the package could not be installed.\n";
    if (!DataRootRecorded(*installFolder))
        ok = false;
    if (ok) {
        m_out << "Installed " << record.files.size() << " files; programs in " << U8(kHomeFolder) << ", data folder "
              << U8(*installFolder + u"\\") << "\n";
    }
    return ok;
}

bool CInstaller::Remove()
{
    if (!DeviceRootExists())
        return false;
    std::string text;
    Record record;
    // An unreadable record and one without a folder line are both treated as no installation.
    if (!platform::ReadWholeFile(kRecordFile, text) || !ParseRecord(text, record)) {
        m_err << "narrel-install: the suite is not installed on the device " << platform::DeviceRoot().string()
              << " (no installation record).\n";
        return false;
    }
    const std::optional<fs::path> keptSetup = platform::HostPath(kKeptSetup);
    if (!keptSetup) {
        m_err << "narrel-install: the setup library of the installation is missing.\n";
        return false;
    }
    // The copy kept on the device is used, so removal works without the package.
    CSetupLibrary setup(*keptSetup);
    if (!setup.Loaded()) {
        m_err << "narrel-install: cannot load the setup library: " << setup.Error() << "\n";
        return false;
    }
    m_out << "Removing the suite installed into " << U8(record.folder) << "\n";
    // Comes before the deletions so that the suite's programs are stopped when their files go.
    setup.uninstallInit(nullptr, record.folder.c_str());
    m_out << "  stopped the running programs of the suite\n";
    bool ok = true;
    for (const WString &file : record.files) {
        // A file that is already gone counts as removed and does not spoil the result.
        if (!platform::FileExists(file))
            continue;
        if (platform::DeleteFile(file)) {
            m_out << "  removed " << U8(file) << "\n";
        } else {
            m_err << "narrel-install: cannot remove " << U8(file) << "\n";
            // The loop goes on with the remaining files, and the result reports the failure.
            ok = false;
        }
    }
    setup.uninstallExit(nullptr);
    platform::DeleteFile(kRecordFile);
    // Deleted only after the last hook has run, as the hooks are code from this file.
    platform::DeleteFile(kKeptSetup);
    m_out << (ok ? "Removed the suite; documents, voice folders and settings stay on the device.\n"
                 : "The suite was removed in part.\n");
    return ok;
}
