// The installer contract of Narrel_Setup: four functions exported by name with
// C linkage, looked up by the installer after it has loaded the library. Each
// returns 0 (continue before the copy or removal, done after it) whatever
// happened; no hook shows a message or asks the user anything.
//
// Folders are device paths ("\Korvex-GMBH\Quillon", "\Storage Card\Narrel"),
// NUL-terminated wide text without a trailing backslash. The hooks run on the
// installer's thread and keep no state between calls.
#pragma once

#include <cstdint>

#define NARREL_SETUP_EXPORT __attribute__((visibility("default")))

// The installer's result codes.
inline constexpr int codeINSTALL_INIT_CONTINUE = 0;
inline constexpr int codeINSTALL_EXIT_DONE = 0;
inline constexpr int codeUNINSTALL_INIT_CONTINUE = 0;
inline constexpr int codeUNINSTALL_EXIT_DONE = 0;

extern "C" {

// Before the package's files are copied: stops the suite's running programs.
NARREL_SETUP_EXPORT int Install_Init(
    void *parentWindow, int firstCall, int previouslyInstalled, const char16_t *installFolder);
// After the copy: settings defaults, data root, folders, voice files, home folder, Today reload.
// The counts of what the installer failed to create are not used.
NARREL_SETUP_EXPORT int Install_Exit(void *parentWindow, const char16_t *installFolder, uint16_t failedFolders,
    uint16_t failedFiles, uint16_t failedRegistryKeys, uint16_t failedRegistryValues, uint16_t failedShortcuts);
// Before the package's files are removed: stops the suite's running programs.
NARREL_SETUP_EXPORT int Uninstall_Init(void *parentWindow, const char16_t *installFolder);
// After the removal: Today reload.
NARREL_SETUP_EXPORT int Uninstall_Exit(void *parentWindow);

} // extern "C"

// The hooks' types, for the installer's look-up by name.
using InstallInitFunction = int (*)(void *, int, int, const char16_t *);
using InstallExitFunction = int (*)(void *, const char16_t *, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
using UninstallInitFunction = int (*)(void *, const char16_t *);
using UninstallExitFunction = int (*)(void *);
