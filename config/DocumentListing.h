// The listing rules of the "Selection" page: which files of the document
// folder "<data root>NarrelData\" are offered (TXT, HTM and HTML files) and
// how they are shown ("BASE<tab>EXT"). Widget-free.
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
