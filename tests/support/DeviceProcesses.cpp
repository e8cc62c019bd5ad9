#include "DeviceProcesses.h"

#include "Process.h"

#include <chrono>
#include <thread>

namespace e2e {

std::vector<int> RunningOnDevice(const char16_t *exeName)
{
    std::vector<int> pids;
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot())
        if (platform::SameExecutable(entry.exeName, exeName) && platform::ProcessAlive(entry.pid))
            pids.push_back(entry.pid);
    return pids;
}

void EndDeviceProcesses()
{
    for (int round = 0; round < 10; ++round) {
        bool alive = false;
        for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
            if (!platform::ProcessAlive(entry.pid))
                continue;
            alive = true;
            platform::TerminateProcess(entry.pid);
        }
        if (!alive)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace e2e
