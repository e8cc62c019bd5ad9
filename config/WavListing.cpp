// The listing rules of the WAV files page.
#include "WavListing.h"

#include <algorithm>

using platform::WString;
using platform::WStringView;

namespace {

constexpr char16_t kWavPattern[] = u"*.WAV";
constexpr WStringView kWavEnding = u".WAV";
constexpr WStringView kUnfinishedPrefix = u"$~$";
constexpr char16_t kQuote = u'"';

} // namespace

namespace config {

std::optional<WString> WavEntryOf(const platform::FindEntry &file)
{
    if (file.directory)
        return std::nullopt;
    const WString name = platform::FoldCase(file.name);
    if (name.starts_with(kUnfinishedPrefix) || !name.ends_with(kWavEnding))
        return std::nullopt;
    return name.substr(0, name.size() - kWavEnding.size());
}

std::vector<WString> WavEntries(const std::vector<platform::FindEntry> &files)
{
    std::vector<WString> entries;
    for (const platform::FindEntry &file : files) {
        if (auto entry = WavEntryOf(file))
            entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<WString> ListWavFiles(WStringView documentFolder)
{
    std::vector<platform::FindEntry> files;
    platform::FindFiles(WString(documentFolder) + kWavPattern, files);
    return WavEntries(files);
}

WString PlayerArgument(WStringView documentFolder, WStringView entry)
{
    return kQuote + WString(documentFolder) + WString(entry) + WString(kWavEnding) + kQuote;
}

} // namespace config
