// The listing rules of the WAV files page.
#include "WavListing.h"

#include <sndfile.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::WString;
using platform::WStringView;

namespace {

constexpr char16_t kWavPattern[] = u"*.WAV";
constexpr WStringView kWavEnding = u".WAV";
constexpr WStringView kUnfinishedPrefix = u"$~$";
constexpr char16_t kQuote = u'"';
constexpr WStringView kM4bEnding = u".M4B";

// libavformat reading a device file through the descriptor opened for it.
int ReadPacket(void *opaque, uint8_t *buffer, int size)
{
    const ssize_t got = ::read(*static_cast<int *>(opaque), buffer, static_cast<size_t>(size));
    if (got < 0)
        return AVERROR(errno);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t Seek(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st
        {
        };
        return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// The seconds of an MP4 audiobook as its container states them, read with
// libavformat (libsndfile reads no MP4); -1 when it states none.
int64_t Mp4Seconds(int fd)
{
    constexpr int kBufferBytes = 64 * 1024;
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferBytes));
    if (!buffer)
        return -1;
    AVIOContext *io = avio_alloc_context(buffer, kBufferBytes, 0, &fd, ReadPacket, nullptr, Seek);
    if (!io) {
        av_free(buffer);
        return -1;
    }
    int64_t seconds = -1;
    AVFormatContext *format = avformat_alloc_context();
    if (format) {
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The MP4 reader only: a file under this ending is never probed as anything else.
        if (avformat_open_input(&format, nullptr, av_find_input_format("mp4"), nullptr) == 0) {
            if (format->duration > 0)
                seconds = format->duration / AV_TIME_BASE;
            avformat_close_input(&format);
        }
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return seconds;
}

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
        // An M4B audiobook (AAC in MP4), which libsndfile cannot read.
        if (platform::FoldCase(WString(fileName)).ends_with(kM4bEnding)) {
            const int64_t seconds = Mp4Seconds(fd);
            ::close(fd);
            return seconds;
        }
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
