// The device root and the mapping of device paths to host paths.
//
// Device paths keep the device's form: UTF-16, backslashes, absolute from the
// root of the device ("\Korvex-GMBH\Quillon\Narrel_Service.exe"). They all lie
// under one host folder, the device root: $NARREL_DEVICE_ROOT, or
// $XDG_DATA_HOME/narrel/device (~/.local/share/narrel/device). The variable is
// read at every call, so tests may point each case at a root of its own.
//
// Resolution is case-insensitive and case-preserving, one path component at a
// time (FoldChar of WideText.h): an exact match wins over a folded one; two
// names that fold alike with neither matching exactly make resolution fail.
// ".." components and anything that would leave the device root are refused.
#pragma once

#include "WideText.h"

#include <filesystem>
#include <optional>

namespace platform {

std::filesystem::path DeviceRoot();

enum class Resolve {
    Existing, // every component must exist
    ForCreate, // every component but the last must exist; the last keeps an existing name of other case
    // and may be a link anywhere (the writers of Files.h replace it, never follow it)
};

// Host path of a device path, or nothing when it cannot be resolved (missing,
// ambiguous, or outside the device root). Both '\' and '/' separate components.
std::optional<std::filesystem::path> HostPath(WStringView devicePath, Resolve mode = Resolve::Existing);

// Device path of a host path under the device root (for tools and messages).
std::optional<WString> DevicePathOf(const std::filesystem::path &hostPath);

} // namespace platform
