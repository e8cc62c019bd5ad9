// The listing rules of the "Selection" page: which files of the document
// folder "<data root>NarrelData\" are offered (TXT, HTM and HTML files) and
// how they are shown ("BASE<tab>EXT") and read out; the read-out texts serve
// the WAV files page's list too. Widget-free.
#pragma once

#include "Files.h"
#include "SettingsRecordFwd.h"
#include "WideText.h"

#include <optional>
#include <vector>

namespace config {

// The data root of the record, up to its terminator (never past the field).
platform::WStringView DataRoot(const SettingsRecord &record);

// "<dataRoot>NarrelData\" for a data root ending with a backslash.
platform::WString DocumentFolder(platform::WStringView dataRoot);

// What a screen reader reads for a list entry: the columns as words, "BASE, EXT"
// for "BASE<tab>EXT"; an entry without a tab stays as it is.
platform::WString SpokenEntry(platform::WStringView entry);
// The position of the entry at index (from 0) among count entries, as read
// out: "1 von 2" (German, english false) or "1 of 2".
platform::WString EntryPosition(size_t index, size_t count, bool english);
// What a list without entries says of itself: "leer" or "empty".
platform::WString EmptyListText(bool english);

// The list entry of a file name ("report.txt" -> "REPORT<tab>TXT"), or nothing
// when the file is not listed: no dot, a leading dot, an extension other than
// TXT, HTM or HTML, a tab in the name, or a base name longer than a job record holds.
std::optional<platform::WString> DocumentEntryOf(platform::WStringView fileName);

// The entries for the files of a folder listing (directories skipped), in list
// order. Nothing is listed when the folder text itself does not fit a job record.
std::vector<platform::WString> DocumentEntries(
    const std::vector<platform::FindEntry> &files, platform::WStringView documentFolder);
// The same for the folder on the device; empty when it is missing.
std::vector<platform::WString> ListDocuments(platform::WStringView documentFolder);

} // namespace config
