// A temporary device root for one test: a fresh folder that NARREL_DEVICE_ROOT
// points at while the object lives, removed again afterwards. Shared by the
// tests of every component.
#pragma once

#include <filesystem>
#include <string>

class CTempDevice
{
public:
    CTempDevice();
    ~CTempDevice();
    CTempDevice(const CTempDevice &) = delete;
    CTempDevice &operator=(const CTempDevice &) = delete;

    const std::filesystem::path &Root() const { return m_root; }
    // Host path of a device path given with forward or back slashes, without case folding.
    std::filesystem::path Host(const std::string &devicePath) const;
    // Writes a host file (creating its folders) with the given bytes.
    void WriteHostFile(const std::string &devicePath, const std::string &bytes) const;
    std::string ReadHostFile(const std::string &devicePath) const;

private:
    std::filesystem::path m_root;
    std::string m_previous;
    bool m_hadPrevious = false;
};
