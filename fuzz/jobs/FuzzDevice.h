// One temporary device root per fuzzing process, with the folders the job
// queue looks at; removed when the process ends.
#pragma once

#include <filesystem>
#include <string>

namespace fuzzdevice {

// Creates the device root on first use and points NARREL_DEVICE_ROOT at it.
const std::filesystem::path &Root();
// Host path of a device path given with forward slashes.
std::filesystem::path Host(const std::string &devicePath);
void Write(const std::string &devicePath, const void *data, size_t size);

} // namespace fuzzdevice
