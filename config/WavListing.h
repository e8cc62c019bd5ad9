// The listing rules of the "WAV-Files" page: the finished WAV files of the
// document folder (names upper case, without ".WAV"; files still being
// written, "$~$...", are hidden) and the media player's argument for one of
// them; beside them the compressed files that conversions write (MP3, OGG,
// OPUS, FLAC, M4B), listed with their ending and their duration. Widget-free.
#pragma once

#include "Files.h"
#include "WideText.h"

#include <cstdint>
#include <functional>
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

// A file of the list: what the list shows, and the file it plays.
struct AudioEntry
{
    platform::WString label; // WAV: "FIRST" as before; others: "BOOK.MP3 (1:02:03)"
    platform::WString fileName; // "FIRST.WAV", "BOOK.MP3"
    int64_t seconds = -1; // the duration, -1 when the file cannot be read
};

// The endings the list takes besides ".WAV".
inline constexpr const char16_t *kCompressedEndings[] = { u".MP3", u".OGG", u".OPUS", u".FLAC", u".M4B" };

// "12:34", or "1:02:03" from an hour on.
platform::WString DurationText(int64_t seconds);
// The entries of a folder listing: WAV files as WavEntries has them, then the
// compressed files; each sorted by name. seconds gives a file's duration.
std::vector<AudioEntry> AudioEntries(const std::vector<platform::FindEntry> &files,
    const std::function<int64_t(platform::WStringView fileName)> &seconds);
// The same for the folder on the device, durations read with libsndfile (an
// M4B's with libavformat, from its MP4 container).
std::vector<AudioEntry> ListAudioFiles(platform::WStringView documentFolder);
// The player's argument for a file of the folder: "\"<documentFolder><fileName>\"".
platform::WString PlayerArgumentOfFile(platform::WStringView documentFolder, platform::WStringView fileName);

} // namespace config
