// The listing rules of the "WAV-Files" page: the finished WAV files of the
// document folder (names upper case, without ".WAV"; files still being
// written, "$~$...", are hidden) and the media player's argument for one of
// them. Widget-free.
#pragma once

#include "Files.h"
#include "WideText.h"

#include <optional>
#include <vector>

namespace config {

// The device's media player, started with one argument: the quoted full path of a WAV file.
inline constexpr char16_t kMediaPlayer[] = u"\\WINDOWS\\wmplayer.exe";

// The list entry of a file found with "*.WAV" ("first.wav" -> "FIRST"), or
// nothing for a directory or an unfinished file ("$~$..." in any case).
std::optional<platform::WString> WavEntryOf(const platform::FindEntry &file);
// The entries of a folder listing, in list order.
std::vector<platform::WString> WavEntries(const std::vector<platform::FindEntry> &files);
// The same for the folder on the device; empty when it is missing.
std::vector<platform::WString> ListWavFiles(platform::WStringView documentFolder);
// The player's argument for an entry: "\"<documentFolder><entry>.WAV\"".
platform::WString PlayerArgument(platform::WStringView documentFolder, platform::WStringView entry);

} // namespace config
