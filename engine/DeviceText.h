// The engine's view of the device: 8-bit texts and device paths in the ANSI
// code page, turned into UTF-8 text for the synthesiser and into host paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string AnsiTextToUtf8(std::string_view text);

// Host path of an 8-bit device path; forCreate: the last component need not exist.
std::optional<std::filesystem::path> DeviceHostPath(std::string_view ansiPath, bool forCreate);

} // namespace engine
