// What the registry's tests share: the product key, DWORD helpers that check
// type and length, and a fixture with a temporary device whose registry.db
// each test starts without.
#pragma once

#include "Registry.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace registry_test {

inline constexpr platform::WStringView Product = u"SOFTWARE\\Korvex-GMBH\\Narrel";

inline long SetDword(platform::HKEY key, platform::WStringView name, uint32_t value)
{
    return platform::RegSetValueEx(
        key, name, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), sizeof value);
}

// A DWORD value; ERROR_INVALID_PARAMETER when the stored value has another type or length.
inline long GetDword(platform::HKEY key, platform::WStringView name, uint32_t &value)
{
    uint32_t type = 0, size = sizeof value;
    long rc = platform::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t *>(&value), &size);
    if (rc == platform::ERROR_SUCCESS && (type != platform::REG_DWORD || size != sizeof value))
        return platform::ERROR_INVALID_PARAMETER;
    return rc;
}

class RegistryTest : public ::testing::Test
{
protected:
    CTempDevice device;
    std::filesystem::path Db() const { return device.Root() / "registry.db"; }
};

} // namespace registry_test
