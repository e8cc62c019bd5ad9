// Device texts and paths for the engine; see DeviceText.h.
#include "DeviceText.h"

#include "CodePage.h"
#include "Device.h"

namespace engine {

std::string AnsiTextToUtf8(std::string_view text)
{
    return platform::AnsiToUtf8(text);
}

std::optional<std::filesystem::path> DeviceHostPath(std::string_view ansiPath, bool forCreate)
{
    return platform::HostPath(
        platform::AnsiToUnicode(ansiPath), forCreate ? platform::Resolve::ForCreate : platform::Resolve::Existing);
}

} // namespace engine
