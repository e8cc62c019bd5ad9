// narrel-tts: speaks a text or a text file with the speech engine, or writes it
// into a WAV file.
//
//   narrel-tts [-v VOICEFOLDER] [-s SPEED] [-p PITCH] [-a VOLUME] [-w OUT.WAV] [--format FORMAT]
//              [--title TITLE] [--subtitles] [-f FILE | TEXT...]
//
// VOICEFOLDER, OUT.WAV and FILE are device paths ("\Korvex-GMBH\Quillon\GER_W\");
// the text is 8-bit text in the device's code page. Without TEXT or -f the text
// is read from standard input (also the way to speak a file outside the device).
//
// FORMAT is wav, mp3, ogg, opus, flac or m4b (default: ValWavFormat of the registry,
// else wav); OUT names the file as given, whatever its ending. --subtitles
// also writes the text in time beside it: OUT with the ending .VTT (WebVTT)
// and .LRC, one cue per sentence.
//
// A WAV file is written under a temporary name beside OUT.WAV and takes its name
// only when the whole text is in it: a conversion that fails, or is interrupted
// (SIGINT, SIGTERM), leaves an earlier file of that name as it was.
#include "CodePage.h"
#include "Files.h"
#include "Registry.h"
#include "ttsengine.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *kDefaultVoiceFolder = "\\Korvex-GMBH\\Quillon\\GER_W\\";

void Usage()
{
    std::fprintf(stderr,
        "usage: narrel-tts [-v VOICEFOLDER] [-s SPEED 20..500] [-p PITCH 50..200] [-a VOLUME 0..100]\n"
        "                  [-w OUT.WAV] [--format wav|mp3|ogg|opus|flac|m4b] [--title TITLE] [--subtitles]\n"
        "                  [-f FILE | TEXT...]\n"
        "Speaks TEXT (or FILE, or standard input) with the voice folder's voice (default %s),\n"
        "or writes it into the audio file OUT.WAV (in FORMAT; default the registry's ValWavFormat,\n"
        "else WAV). Paths are device paths.\n",
        kDefaultVoiceFolder);
}

bool ParseNumber(const char *text, uint32_t &value)
{
    char *end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (!*text || *end || n > 100000)
        return false;
    value = static_cast<uint32_t>(n);
    return true;
}

bool ReadFile(const std::string &path, std::string &text)
{
    std::string bytes;
    if (!platform::ReadWholeFile(platform::AnsiToUnicode(path), bytes))
        return false;
    text += bytes;
    return true;
}

// ValWavWorkers of the product key, as the service reads it: the worker
// processes of a WAV file (1 or more: at most that many); 0 when missing.
uint32_t WavWorkersSetting()
{
    uint32_t workers = 0;
    platform::RegQueryDword(u"SOFTWARE\\Korvex-GMBH\\Narrel", u"ValWavWorkers", workers);
    return workers;
}

// ValWavFormat of the product key: the format of converted files (0 WAV, 1 MP3,
// 2 Ogg Vorbis, 3 Opus, 4 FLAC, 5 M4B); 0 when missing.
uint32_t WavFormatSetting()
{
    uint32_t format = 0;
    platform::RegQueryDword(u"SOFTWARE\\Korvex-GMBH\\Narrel", u"ValWavFormat", format);
    return format;
}

struct FormatName
{
    const char *name;
    uint32_t number;
};
constexpr FormatName kFormats[]
    = { { "wav", 0 }, { "mp3", 1 }, { "ogg", 2 }, { "vorbis", 2 }, { "opus", 3 }, { "flac", 4 }, { "m4b", 5 } };
constexpr const char *kFormatTitles[] = { "WAV", "MP3", "Ogg Vorbis", "Opus", "FLAC", "M4B" };

bool ParseFormat(const std::string &text, uint32_t &format)
{
    std::string lower;
    for (unsigned char c : text)
        lower.push_back(static_cast<char>(std::tolower(c)));
    for (const FormatName &f : kFormats)
        if (lower == f.name) {
            format = f.number;
            return true;
        }
    return false;
}

// SIGINT and SIGTERM abort the synthesis instead of ending the program at once,
// so a temporary WAV file is removed and an earlier one stays. The handler only
// marks the signal and wakes the thread that aborts the channel.
std::atomic<int> g_signal { 0 };
int g_wake[2] = { -1, -1 };

extern "C" void OnSignal(int signal)
{
    g_signal.store(signal);
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
}

// Starts the thread that aborts `channel` (once it is set) on a signal.
bool AbortOnSignals(TTS_API api, const std::atomic<TTS_CHANNEL> &channel)
{
    if (::pipe2(g_wake, O_CLOEXEC) != 0)
        return false;
    std::thread([api, &channel] {
        char byte;
        while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) { }
        if (const TTS_CHANNEL c = channel.load())
            TTS_Abort(api, c);
    }).detach();
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND; // a second signal ends the program as before
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string voiceFolder = kDefaultVoiceFolder;
    std::string output;
    std::string file;
    std::string text;
    uint32_t speed = 100, pitch = 100, volume = 100;
    std::optional<uint32_t> format;
    std::string title;
    bool subtitles = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (arg == "--") {
            ++i;
            break;
        } else if (arg == "-v" && (v = value())) {
            voiceFolder = v;
        } else if (arg == "-w" && (v = value())) {
            output = v;
        } else if (arg == "--format" && (v = value())) {
            uint32_t f = 0;
            if (!ParseFormat(v, f)) {
                std::fprintf(stderr, "narrel-tts: unknown format %s (wav, mp3, ogg, opus, flac, m4b)\n", v);
                return 2;
            }
            format = f;
        } else if (arg == "--subtitles") {
            subtitles = true;
        } else if (arg == "--title" && (v = value())) {
            title = v;
        } else if (arg == "-f" && (v = value())) {
            file = v;
        } else if (arg == "-s" && (v = value()) && ParseNumber(v, speed)) {
        } else if (arg == "-p" && (v = value()) && ParseNumber(v, pitch)) {
        } else if (arg == "-a" && (v = value()) && ParseNumber(v, volume)) {
        } else if (arg.size() > 1 && arg[0] == '-') {
            Usage();
            return 2;
        } else {
            break;
        }
    }
    for (; i < argc; ++i) {
        if (!text.empty())
            text += ' ';
        text += argv[i];
    }
    if (!file.empty()) {
        if (!ReadFile(file, text)) {
            std::fprintf(stderr, "narrel-tts: cannot read %s\n", file.c_str());
            return 1;
        }
    } else if (text.empty()) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    const uint32_t fileFormat = format.value_or(WavFormatSetting());
    if (!output.empty()) {
        // Refused before anything is synthesised: the user learns it at once.
        const int32_t writable = TTS_FileFormatWritable(fileFormat);
        if (writable != 0) {
            std::fprintf(stderr, "narrel-tts: %s files cannot be written here (%s)\n",
                fileFormat < std::size(kFormatTitles) ? kFormatTitles[fileFormat] : "these",
                writable == TTS_ERR_ARGUMENT ? "unknown format in ValWavFormat" : "the codec library is missing");
            return 1;
        }
    }

    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    if (const int32_t status = TTS_InitAPI(&api)) {
        std::fprintf(stderr, "narrel-tts: %s\n", TTS_StatusText(status));
        return 1;
    }
    if (const int32_t status = TTS_StartupEngine(api, voiceFolder.c_str(), &engine)) {
        std::fprintf(stderr, "narrel-tts: %s: %s\n", voiceFolder.c_str(), TTS_StatusText(status));
        return 1;
    }
    // The engine writes into a temporary name; it replaces OUT.WAV at the end.
    const platform::WString finalPath = platform::AnsiToUnicode(output);
    const platform::WString tempPath = output.empty() ? platform::WString() : platform::TemporaryPathFor(finalPath);
    const std::string channelName = output.empty() ? std::string() : platform::UnicodeToAnsi(tempPath);
    std::atomic<TTS_CHANNEL> shared { 0 };
    AbortOnSignals(api, shared);
    if (const int32_t status = TTS_NewFileChannel(api, &engine, channelName.c_str(), 0, &channel)) {
        std::fprintf(
            stderr, "narrel-tts: %s: %s\n", output.empty() ? "audio output" : output.c_str(), TTS_StatusText(status));
        TTS_ShutdownEngine(api);
        if (!output.empty())
            platform::DeleteFile(tempPath);
        return 1;
    }
    shared.store(channel);
    TTS_SetSpeed(api, channel, speed);
    TTS_SetPitch(api, channel, pitch);
    TTS_SetVolume(api, channel, volume);
    TTS_SetWavWorkers(api, channel, WavWorkersSetting());
    if (!output.empty()) {
        TTS_SetFileFormat(api, channel, fileFormat);
        TTS_SetFileTags(api, channel, title.c_str(), "Narrel");
        if (subtitles) {
            // Beside OUT: its name with the ending replaced (or added).
            const size_t slash = output.find_last_of('\\');
            const size_t dot = output.find_last_of('.');
            const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                ? output.substr(0, dot)
                : output;
            TTS_SetSubtitles(api, channel, (base + ".VTT").c_str(), (base + ".LRC").c_str());
        }
    }
    // A signal before the channel was known: nothing is synthesised.
    const int32_t result = g_signal.load() ? TTS_ERR_ABORTED : TTS_SynthesizeString(api, channel, text.c_str());
    shared.store(0);
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
    bool placed = output.empty();
    if (result == 0 && !output.empty()) {
        placed = platform::ReplaceFile(tempPath, finalPath);
        if (!placed)
            std::fprintf(stderr, "narrel-tts: %s cannot be replaced by the new WAV file\n", output.c_str());
    }
    if (!output.empty() && !placed)
        platform::DeleteFile(tempPath);
    if (const int signal = g_signal.load()) {
        std::fprintf(stderr, "narrel-tts: interrupted%s\n", output.empty() ? "" : "; the WAV file was not written");
        return 128 + signal;
    }
    if (result != 0) {
        std::fprintf(stderr, "narrel-tts: the text could not be %s: %s\n", output.empty() ? "spoken" : "written",
            TTS_StatusText(result));
        return 1;
    }
    return placed ? 0 : 1;
}
