// Processes of the device. Programs are started by device path, without a
// shell and without parsing a command line: each argument is passed as one
// argument. Started programs are detached (no zombie is left behind).
//
// Executable names: the system names programs with ".exe"
// ("\Korvex-GMBH\Quillon\Narrel_Service.exe"). ExecutableHostPath is the one rule
// that maps such a name to the installed host file: the name itself when that
// file exists, else the name without ".exe". Starting and terminating by name
// both use it.
#pragma once

#include "WideText.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

std::optional<std::filesystem::path> ExecutableHostPath(WStringView deviceExePath);

// Starts a program; pid receives its process id. False when it cannot be started
// (missing file, not executable, exec failed: the failure is detected before returning).
bool CreateProcess(WStringView deviceExePath, const std::vector<WString> &arguments = {}, int *pid = nullptr);
// True while the process exists and has not exited.
bool ProcessAlive(int pid);
bool TerminateProcess(int pid);
// Ends a process that may be stopped or stuck: asks it to end (SIGTERM, and
// SIGCONT so that a stopped one can), and kills it (SIGKILL) when it is still
// there after the grace period. True when it is gone.
bool EndProcess(int pid, std::chrono::milliseconds grace);

// The tool-help snapshot: processes whose executable lies under this device
// root, with the device name of their executable ("Narrel_Service.exe" and the
// same name without ".exe" both reported as the installed file's name). Also
// finds a program whose file was replaced by rename while it ran. A process
// that a program forked without starting another executable (the speech
// engine's render workers) is part of that program and not listed: they end
// with it.
struct ProcessEntry
{
    int pid = 0;
    WString exeName; // file name of the executable as installed, e.g. u"Narrel_Service"
    WString devicePath;
};
std::vector<ProcessEntry> ProcessSnapshot();
// True when an entry's executable is the program named by exeName ("Narrel_Service.exe").
bool SameExecutable(WStringView entryName, WStringView exeName);

// Names the calling thread (at most 15 bytes) as a process listing, a debugger
// and /proc/<pid>/task/<tid>/comm show it.
void NameCurrentThread(const char *name);

} // namespace platform
