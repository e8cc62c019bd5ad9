// The listing rules of the WAV files page.
#include "WavListing.h"

#include <sndfile.h>

#include <algorithm>
#include <string>
#include <unistd.h>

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

WString DurationText(int64_t seconds)
{
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    auto two = [](int64_t v) { return (v < 10 ? std::string("0") : std::string()) + std::to_string(v); };
    const std::string text = h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(sec) : two(m) + ":" + two(sec);
    return platform::FromUtf8(text);
}

std::vector<AudioEntry> AudioEntries(
    const std::vector<platform::FindEntry> &files, const std::function<int64_t(WStringView fileName)> &seconds)
{
    std::vector<AudioEntry> wav, compressed;
    for (const platform::FindEntry &file : files) {
        if (auto entry = WavEntryOf(file)) {
            wav.push_back({ *entry, *entry + WString(kWavEnding), seconds(file.name) });
            continue;
        }
        if (file.directory)
            continue;
        const WString name = platform::FoldCase(file.name);
        if (name.starts_with(kUnfinishedPrefix))
            continue;
        for (const char16_t *ending : kCompressedEndings) {
            if (name.ends_with(ending) && name.size() > WStringView(ending).size()) {
                const int64_t s = seconds(file.name);
                compressed.push_back({ s >= 0 ? name + u" (" + DurationText(s) + u")" : name, name, s });
                break;
            }
        }
    }
    const auto byName = [](const AudioEntry &a, const AudioEntry &b) { return a.fileName < b.fileName; };
    std::sort(wav.begin(), wav.end(), byName);
    std::sort(compressed.begin(), compressed.end(), byName);
    wav.insert(wav.end(), compressed.begin(), compressed.end());
    return wav;
}

std::vector<AudioEntry> ListAudioFiles(WStringView documentFolder)
{
    std::vector<platform::FindEntry> files;
    platform::FindFiles(WString(documentFolder) + u"*.*", files);
    const WString folder(documentFolder);
    return AudioEntries(files, [&folder](WStringView fileName) -> int64_t {
        // Only a regular file of the device, opened without blocking.
        const int fd = platform::OpenRegularFile(folder + WString(fileName));
        if (fd < 0)
            return -1;
        SF_INFO info {};
        SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        if (!file) {
            ::close(fd);
            return -1;
        }
        sf_close(file);
        return info.samplerate > 0 ? info.frames / info.samplerate : -1;
    });
}

WString PlayerArgumentOfFile(WStringView documentFolder, WStringView fileName)
{
    return kQuote + WString(documentFolder) + WString(fileName) + kQuote;
}

} // namespace config
