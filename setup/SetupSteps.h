// The steps of the setup hooks as free functions, in the order Install_Exit
// runs them. Every step goes on after a failure and reports nothing to the user;
// failures are logged at debug level ("narrel.setup").
#pragma once

#include "WideText.h"

#include <array>
#include <string>
#include <string_view>

namespace setup {

// Created under the install folder in this order: 16 voice folders, the document
// folder and the two exchange folders.
inline constexpr std::array<std::u16string_view, 19> kFolders = {
    u"GER_W",
    u"GER_M",
    u"ENG_W",
    u"FRA_W",
    u"SPA_W",
    u"ITA_W",
    u"NED_W",
    u"POR_W",
    u"SWE_W",
    u"RUS_W",
    u"POL_W",
    u"CHI_W",
    u"GERENG_W",
    u"FRAENG_W",
    u"SPAENG_W",
    u"ITAENG_W",
    u"NarrelData",
    u"KVPollingIn",
    u"KVPollingOut",
};

// Stopped before installation and removal, in this order.
inline constexpr std::array<std::u16string_view, 4> kProgramNames = {
    u"Narrel_Config.exe",
    u"Narrel_Phrases.exe",
    u"Narrel_Monitor.exe",
    u"Narrel_Service.exe",
};

inline constexpr std::u16string_view kHomeParent = u"\\Korvex-GMBH";
inline constexpr std::u16string_view kHomeFolder = u"\\Korvex-GMBH\\Quillon";
inline constexpr std::u16string_view kConfigFileName = u"QuillonCE_PPC_config.ini";
inline constexpr std::u16string_view kSampleConfigFileName = u"QuillonCE_PPC_config.ini.sample";

inline constexpr std::string_view kPhraseProgram = "\\Korvex-GMBH\\Quillon\\Narrel_Phrases.exe";
inline constexpr std::string_view kPhraseDefault = "\\test.exe";

// The Today screen's reload request.
inline constexpr uint32_t kWmWinIniChange = 0x001A;
inline constexpr uint64_t kTodayReload = 0xF2;

// Terminates every process of this device whose executable is one of kProgramNames.
void StopSuitePrograms();
// Defaults when LoadSettings fails; StrLangPath (unless the install folder is too
// long for it) and ValAlive 0 always.
void WriteSettings(platform::WStringView installFolder);
void CreateFolders(platform::WStringView installFolder);
// Every "*.vdf" of the install folder becomes "voice.vdf" in the voice folder of its name.
void PlaceVoiceFiles(platform::WStringView installFolder);
// Unless the install folder begins with "\Korvex-GMBH" (in any case): every plain
// file of the install folder is moved to the home folder.
void MoveFilesHome(platform::WStringView installFolder);
// Where the home folder has no options file of the text input page yet, the
// package's sample becomes it (own voice off); a user's own file stays as it is.
void PlaceSampleConfig(platform::WStringView installFolder);
// The phrase program's device path into the options file's value that the
// text input page's phrase button starts, where that value is missing or
// still the page's default ("\test.exe"); a path of the user's own stays.
// The rest of the file is kept byte for byte.
void WritePhraseProgramPath();
// The options file's text with the phrase program's path written in (see above);
// the text itself when it names another program already.
std::string WithPhraseProgramPath(std::string_view ini);
void ReloadToday();

// Whether the install folder followed by "\" fits the data root.
bool FitsDataRoot(platform::WStringView installFolder);

} // namespace setup
