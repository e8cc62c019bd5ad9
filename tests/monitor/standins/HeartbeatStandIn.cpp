// Stand-in for a watched program in the tests. What it does follows from the
// name it is installed under, since the monitor starts programs without a
// command line:
//   ...Service...      writes ValAlive every 13150 ms (scaled), as the service does;
//   ...StartDialog...  writes GuiValAlive in the same rhythm, as the start-dialog program does;
//   any other name     only runs, until it is terminated.
// Every start appends "<name> <pid>" to "starts.log" in the device root.
#include "Device.h"
#include "Periods.h"
#include "Registry.h"
#include "SettingsStore.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kHeartbeatMs = 13150;

void LogStart(const std::string &name)
{
    std::ofstream log(platform::DeviceRoot() / "starts.log", std::ios::app);
    log << name << ' ' << getpid() << '\n';
}

void WriteValue(const char16_t *name, uint32_t value)
{
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(settings::ProductKey, &key) != platform::ERROR_SUCCESS)
        return;
    platform::RegSetValueEx(key, name, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), sizeof value);
    platform::RegCloseKey(key);
}

} // namespace

int main(int, char *argv[])
{
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    LogStart(name);
    const char16_t *value = nullptr;
    if (name.find("StartDialog") != std::string::npos)
        value = settings::GuiValAliveName;
    else if (name.find("Service") != std::string::npos)
        value = settings::ValAliveName;
    for (;;) {
        if (value)
            WriteValue(value, platform::CurrentSeconds());
        platform::SleepScaled(kHeartbeatMs);
    }
}
