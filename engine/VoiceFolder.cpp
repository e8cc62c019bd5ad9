// Reading a voice folder's voice file; see VoiceFolder.h.
#include "VoiceFolder.h"

#include "DeviceText.h"
#include "EngineLog.h"
#include "FdIo.h"
#include "Files.h"

#include <cerrno>
#include <unistd.h>

namespace engine {
namespace {
constexpr const char *kVoiceFileName = "voice.vdf";
} // namespace

std::optional<VoiceData> ReadVoiceFolder(const char *voiceFolder)
{
    std::string path = voiceFolder;
    if (path.empty())
        return std::nullopt;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += kVoiceFileName;
    const auto host = DeviceHostPath(path, false);
    if (!host) {
        qCDebug(lcEngine) << "voice file not found:" << path.c_str();
        return std::nullopt;
    }
    // A regular file only, opened without blocking (a FIFO under the name must
    // not hang the engine's start), and a voice file is a few lines long.
    constexpr size_t kMaxVoiceFileBytes = 64 * 1024;
    const int fd = platform::OpenRegularHostFile(*host);
    std::string content;
    bool readable = fd >= 0;
    while (readable && content.size() <= kMaxVoiceFileBytes) {
        char buffer[4096];
        const ssize_t got = platform::ReadSome(fd, buffer, sizeof buffer);
        if (got <= 0) {
            readable = got == 0;
            break;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0)
        ::close(fd);
    if (!readable || content.size() > kMaxVoiceFileBytes) {
        qCDebug(lcEngine) << "voice file cannot be read:" << host->c_str();
        return std::nullopt;
    }
    auto voice = ParseVoiceData(content);
    if (!voice)
        qCDebug(lcEngine) << "voice file is not valid:" << host->c_str();
    return voice;
}

} // namespace engine
