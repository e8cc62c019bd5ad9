#include "FuzzDevice.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzzdevice {

namespace {
struct Device
{
    fs::path root;
    Device()
    {
        std::string pattern = (fs::temp_directory_path() / "narrel-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
        fs::create_directories(root / "Korvex-GMBH/Quillon");
        fs::create_directories(root / "Data/NarrelData");
        fs::create_directories(root / "Data/KVPollingIn");
    }
    ~Device()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};
} // namespace

const fs::path &Root()
{
    static Device device;
    return device.root;
}

fs::path Host(const std::string &devicePath)
{
    // The leading slashes must go, because joining an absolute path would discard the root:
    // "/Data/x" has to be joined as "Data/x". A path without any other character makes substr
    // throw.
    return Root() / devicePath.substr(devicePath.find_first_not_of('/'));
}

void Write(const std::string &devicePath, const void *data, size_t size)
{
    const fs::path path = Host(devicePath);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

} // namespace fuzzdevice
