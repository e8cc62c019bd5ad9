// narrel-provision: prepares a new device root, or checks an existing one.
// Creates the root when missing, the registry (WAL mode) and the folders a new
// device has, and puts the device's own programs in place from the build the
// tool belongs to (its bin folder): the media player as "\WINDOWS\wmplayer.exe"
// with the speech engine library beside it, and the Today screen as
// "\WINDOWS\narrel-today". Running it again changes nothing (a program is
// replaced only when the build has a different one); it prints what it did.
#include "Device.h"
#include "Files.h"
#include "Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The folders of a new device, in device form.
constexpr const char16_t *DeviceFolders[] = { u"\\My Documents", u"\\Storage Card", u"\\WINDOWS", u"\\Korvex-GMBH" };

// Programs of the device: the built file (in the bin folder) and its device path.
struct DeviceProgram
{
    const char *built;
    const char16_t *devicePath;
    const char *what;
};
constexpr DeviceProgram DevicePrograms[] = {
    { "wmplayer", u"\\WINDOWS\\wmplayer.exe", "media player" },
    { "narrel-today", u"\\WINDOWS\\narrel-today", "Today screen" },
};
// The media player links the speech engine; a copy beside it keeps it
// working whatever else is installed.
constexpr const char16_t *EngineFolder = u"\\WINDOWS";
constexpr std::string_view EngineLibraryPrefix = "libttsengine.so";

bool SameContent(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    if (!fs::is_regular_file(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec))
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
        std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

enum class Placed { Created, Replaced, UpToDate, Failed };

// Copies from into the device path under a temporary name and renames it into
// place, so a program that runs from the old file keeps it.
Placed PlaceFile(const fs::path &from, WStringView devicePath, bool executable)
{
    auto target = HostPath(devicePath, Resolve::ForCreate);
    if (!target)
        return Placed::Failed;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(*target, ec);
    const bool existed = fs::exists(status);
    // A link under the name is replaced, never read through.
    if (fs::is_regular_file(status) && SameContent(from, *target))
        return Placed::UpToDate;
    const unsigned mode = executable ? 0755 : 0644;
    if (!CopyHostFileInto(from, devicePath, mode))
        return Placed::Failed;
    return existed ? Placed::Replaced : Placed::Created;
}

// Reports one placed file; false on a failure.
bool Report(Placed placed, const std::string &device, const char *what, const fs::path &from)
{
    switch (placed) {
    case Placed::Created:
        std::printf("created %s %s\n", what, device.c_str());
        return true;
    case Placed::Replaced:
        std::printf("updated %s %s from %s\n", what, device.c_str(), from.c_str());
        return true;
    case Placed::UpToDate:
        std::printf("%s %s is up to date\n", what, device.c_str());
        return true;
    case Placed::Failed:
        break;
    }
    std::fprintf(
        stderr, "narrel-provision: cannot put the %s %s in place from %s\n", what, device.c_str(), from.c_str());
    return false;
}

fs::path BinFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

int PlaceDevicePrograms()
{
    int failures = 0;
    const fs::path bin = BinFolder();
    for (const DeviceProgram &program : DevicePrograms) {
        const fs::path from = bin / program.built;
        const std::string device = ToUtf8(program.devicePath);
        std::error_code ec;
        if (bin.empty() || !fs::is_regular_file(from, ec)) {
            // A build without that program: the device works without it, so say so and go on.
            std::printf("no %s in %s: %s not installed\n", program.what, bin.c_str(), device.c_str());
            continue;
        }
        if (!Report(PlaceFile(from, program.devicePath, true), device, program.what, from))
            ++failures;
    }
    // The engine library of the same build, under each of its names (the run-time name is the one linked).
    const fs::path lib = bin.parent_path() / "lib";
    std::error_code ec;
    if (!bin.empty() && fs::is_regular_file(bin / "wmplayer", ec) && fs::is_directory(lib, ec)) {
        for (const fs::directory_entry &entry : fs::directory_iterator(lib, ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(EngineLibraryPrefix) || !fs::is_regular_file(entry.path(), ec))
                continue;
            const WString device = WString(EngineFolder) + u"\\" + FromUtf8(name);
            if (!Report(PlaceFile(fs::canonical(entry.path(), ec), device, false), ToUtf8(device),
                    "speech engine library", entry.path()))
                ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        // Any argument, --help among them, only shows what the tool does: it never provisions then.
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fprintf(help ? stdout : stderr,
            "usage: narrel-provision\n"
            "  prepares the device folder $NARREL_DEVICE_ROOT (default ~/.local/share/narrel/device):\n"
            "  its folders, the registry and the device's own programs; running it again changes nothing\n");
        return help ? 0 : 2;
    }
    // Each line is written when its step is done, also into a file or a pipe, so
    // what was done is on record however the program ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path root = DeviceRoot();
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
        std::printf("device root %s exists\n", root.c_str());
    } else if (fs::create_directories(root, ec)) {
        std::printf("created device root %s\n", root.c_str());
    } else {
        std::fprintf(
            stderr, "narrel-provision: cannot create the device root %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    int failures = 0;
    const bool hadRegistry = fs::exists(root / "registry.db", ec);
    if (long rc = RegProvision(); rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "narrel-provision: the registry %s cannot be used (error %ld)\n",
            (root / "registry.db").c_str(), rc);
        ++failures;
    } else {
        std::printf(hadRegistry ? "registry exists\n" : "created registry %s\n", (root / "registry.db").c_str());
    }
    for (const char16_t *folder : DeviceFolders) {
        const std::string name = ToUtf8(folder);
        if (DirectoryExists(folder)) {
            std::printf("folder %s exists\n", name.c_str());
        } else if (CreateDirectory(folder)) {
            std::printf("created folder %s\n", name.c_str());
        } else {
            std::fprintf(stderr, "narrel-provision: cannot create the folder %s\n", name.c_str());
            ++failures;
        }
    }
    failures += PlaceDevicePrograms();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(
            stderr, "narrel-provision: cannot write its report to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
