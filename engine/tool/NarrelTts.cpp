// narrel-tts: speaks a text or a text file with the speech engine, or writes it
// into a WAV file.
//
//   narrel-tts [-v VOICEFOLDER] [-s SPEED] [-p PITCH] [-a VOLUME] [-w OUT.WAV] [-f FILE | TEXT...]
//
// VOICEFOLDER, OUT.WAV and FILE are device paths ("\Korvex-GMBH\Quillon\GER_W\");
// the text is 8-bit text in the device's code page. Without TEXT or -f the text
// is read from standard input.
#include "ttsengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr const char *kDefaultVoiceFolder = "\\Korvex-GMBH\\Quillon\\GER_W\\";

void Usage()
{
    std::fprintf(stderr,
        "usage: narrel-tts [-v VOICEFOLDER] [-s SPEED 20..500] [-p PITCH 50..200] [-a VOLUME 0..100]\n"
        "                  [-w OUT.WAV] [-f FILE | TEXT...]\n"
        "Speaks TEXT (or FILE, or standard input) with the voice folder's voice (default %s),\n"
        "or writes it into the WAV file OUT.WAV. Paths are device paths.\n",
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

// Reads a host or device file through the engine's own path rules is not
// possible from here, so FILE is read as a host path when it exists, else
// under the device root.
bool ReadFile(const std::string &path, std::string &text)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const char *root = std::getenv("NARREL_DEVICE_ROOT");
        if (root) {
            std::string host = std::string(root) + "/" + path;
            for (char &c : host)
                if (c == '\\')
                    c = '/';
            file = std::fopen(host.c_str(), "rb");
        }
    }
    if (!file)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string voiceFolder = kDefaultVoiceFolder;
    std::string output;
    std::string file;
    std::string text;
    uint32_t speed = 100, pitch = 100, volume = 100;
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
    if (const int32_t status = TTS_NewFileChannel(api, &engine, output.c_str(), 0, &channel)) {
        std::fprintf(
            stderr, "narrel-tts: %s: %s\n", output.empty() ? "audio output" : output.c_str(), TTS_StatusText(status));
        TTS_ShutdownEngine(api);
        return 1;
    }
    TTS_SetSpeed(api, channel, speed);
    TTS_SetPitch(api, channel, pitch);
    TTS_SetVolume(api, channel, volume);
    const int32_t result = TTS_SynthesizeString(api, channel, text.c_str());
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
    if (result != 0) {
        std::fprintf(stderr, "narrel-tts: the text could not be %s: %s\n", output.empty() ? "spoken" : "written",
            TTS_StatusText(result));
        return 1;
    }
    return 0;
}
