// The built service on a temporary device, for the end-to-end tests that talk
// to it directly: a provisioned device root with the service's folders, the
// voices a test needs and settings of a user who reads without asking in
// German; the service started under the test command's display; documents
// dropped into its input folder as a file manager would, and its Cancel window.
#pragma once

#include "E2E.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class CServiceDevice
{
public:
    // The service's home folder, relative to the device root.
    static constexpr char Home[] = "Korvex-GMBH/Quillon/";

    // Provisions the device, makes KVPollingIn, KVPollingOut and NarrelData and
    // a folder with its voice file for each voice (GER_W, ENG_W, ...), and saves
    // `settings` made to read without asking, in German, with the home folder
    // as data root. A failure is a test failure; Ready() says whether all went well.
    CServiceDevice(const std::vector<std::string> &voices, SettingsRecord settings);
    ~CServiceDevice();
    CServiceDevice(const CServiceDevice &) = delete;
    CServiceDevice &operator=(const CServiceDevice &) = delete;

    bool Ready() const { return m_ready; }
    const CTempDevice &Device() const { return m_device; }
    std::filesystem::path Host(const std::string &relativeToHome) const;

    // Starts Narrel_Service on the display (xcb) with its periods scaled by
    // `periodScale` and waits for its start-up notice; false when it does not show.
    bool StartService(double periodScale);
    // Starts the service again at the same scale, after the last one ended,
    // without waiting for a window.
    void RestartService();
    // True while the started service runs.
    bool ServiceRunning() const;
    // The started service (StartService first).
    CProgram &Service() const { return *m_service; }

    // A document written aside and moved into KVPollingIn.
    void Drop(const std::string &name, const std::string &bytes) const;
    bool InInput(const std::string &name) const;
    bool Archived(const std::string &name) const;

    // The Cancel window has an empty caption: it is the service's one visible
    // window of a real size. 0 when it does not show within the timeout.
    static unsigned long CancelWindow(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    CTempDevice m_device;
    std::unique_ptr<CProgram> m_service;
    bool m_ready = false;
};

} // namespace e2e
