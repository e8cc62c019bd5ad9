// The installed suite on a temporary device for the load and fault tests: the
// package installed by the run command (scripts/install-suite.sh), settings of
// a user who reads without asking, the Today screen started, whose item starts
// the monitor, and helpers to drop documents, write job files, find the suite's
// processes and look at the files the suite leaves.
#pragma once

#include "TempDevice.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace suite {

// The home folder of the installed suite, relative to the device root.
inline constexpr char Home[] = "Korvex-GMBH/Quillon/";

// Prefix of the platform's temporary files (a copy or a write before its rename).
inline constexpr char kTemporaryPrefix[] = "$~$";

class CInstalledSuite
{
public:
    // Installs and starts the suite at the given period scale (NARREL_PERIOD_SCALE
    // for this process and the programs it starts), for a user who has set the
    // speech speed (20..500, 100 the installer's). Check Ready() afterwards.
    // With deviceBytes, the device root is a file system of that size of its
    // own (tmpfs; the test must be allowed to mount), so it can be filled.
    explicit CInstalledSuite(double periodScale, uint32_t speed = 100, uint64_t deviceBytes = 0);
    ~CInstalledSuite();
    CInstalledSuite(const CInstalledSuite &) = delete;
    CInstalledSuite &operator=(const CInstalledSuite &) = delete;

    // True when installation and the start of the service went well; Failure() says why not.
    bool Ready() const { return m_failure.empty(); }
    const std::string &Failure() const { return m_failure; }
    double Scale() const { return m_scale; }
    const CTempDevice &Device() const { return m_device; }
    std::filesystem::path Host(const std::string &relativeToHome) const;

    // A document put into KVPollingIn the way a file manager does: written aside, then moved in.
    void Drop(const std::string &name, const std::string &bytes) const;
    // A document written into NarrelData.
    void PutDocument(const std::string &name, const std::string &bytes) const;
    // A job file of conversion records written into the home folder (aside, then renamed).
    void WriteConversionJobFile(const std::string &name, const std::vector<std::string> &baseNames) const;
    // The same with records of any type, each naming a TXT document in NarrelData.
    void WriteJobFile(const std::string &name, uint32_t type, const std::vector<std::string> &baseNames) const;
    // Stops the job worker of that service for good once it has begun to speak
    // the document (a name of KVPollingIn), as in a deadlock, while the rest of
    // the service goes on; false when that did not happen within the timeout.
    bool StopWorkerWhileItReads(int servicePid, const std::string &document, std::chrono::milliseconds timeout) const;

    // Process ids of the running programs of this device with that executable name.
    std::vector<int> Pids(const char16_t *exeName) const;
    int ServicePid() const; // the one service, or -1
    int MonitorPid() const;
    // Waits for exactly one service that is not `notThis`; its id or -1.
    int WaitForService(std::chrono::milliseconds timeout, int notThis = -1) const;

    // Names in a folder below the home folder (files only).
    std::vector<std::string> Names(const std::string &folder) const;
    // Files anywhere in the device whose name starts with the in-flight prefix "$~$" or is a
    // temporary file of the platform.
    std::vector<std::string> InFlightFiles() const;

    // The suite's log (standard error of the Today screen, the monitor and the services).
    std::string Log() const;

private:
    CTempDevice m_device;
    bool m_mounted = false;
    double m_scale;
    std::string m_failure;
};

// Resident memory of a process in KiB, -1 when it cannot be read.
long ResidentKiB(int pid);
// True when the file is a readable WAV file with at least minSeconds of audio.
bool ValidWav(const std::filesystem::path &path, double minSeconds, double *seconds = nullptr);
// Waits until the busy flag ValDoSpeak reads the value.
bool WaitForBusyFlag(uint32_t value, std::chrono::milliseconds timeout);

} // namespace suite
