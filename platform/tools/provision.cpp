// narrel-provision: prepares a new device root, or checks an existing one.
// Creates the root when missing, the registry (WAL mode) and the folders a new
// device has. Running it again changes nothing; it prints what it did.
#include "Device.h"
#include "Files.h"
#include "Registry.h"

#include <cstdio>
#include <filesystem>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The folders of a new device, in device form.
constexpr const char16_t *DeviceFolders[] = { u"\\My Documents", u"\\Storage Card", u"\\WINDOWS", u"\\Korvex-GMBH" };

} // namespace

int main()
{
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
    return failures == 0 ? 0 : 1;
}
