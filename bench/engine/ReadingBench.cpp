// How the engine reads documents, printed as figures (no assertions): the
// durations of the audio it writes, not the time taken to write it.
//  1. the same German text flat (a paragraph a line) and hard-wrapped at 60
//     columns, both prepared as a TXT document and converted to WAV: the
//     wrapped text should take as long as the flat one;
//  2. the GPL text from the system's common licenses, prepared as a TXT
//     document, against espeak-ng's own command on the same prepared text;
//  3. a text at the speeds 20 to 500: each should take about 100/s of the
//     time at speed 100.
//
//   narrel-reading-bench [license file, default /usr/share/common-licenses/GPL-3]
#include "BenchSupport.h"
#include "TextPreparation.h"
#include "ttsengine.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr const char *kGpl = "/usr/share/common-licenses/GPL-3";
constexpr int kWrapColumns = 60;
constexpr int kSpeeds[] = { 20, 50, 100, 200, 300, 400, 500 };

double WavSeconds(const fs::path &path)
{
    SF_INFO info {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    sf_close(file);
    return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
}

// The engine's audio of an 8-bit text at a speed, in seconds; < 0 on failure.
double EngineSeconds(const fs::path &root, const char *voiceFolder, const std::string &text, int speed)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    TTS_InitAPI(&api);
    double seconds = -1;
    if (TTS_StartupEngine(api, voiceFolder, &engine) == 0
        && TTS_NewFileChannel(api, &engine, "\\reading.wav", 0, &channel) == 0) {
        TTS_SetSpeed(api, channel, static_cast<uint32_t>(speed));
        if (TTS_SynthesizeString(api, channel, text.c_str()) == 0)
            seconds = WavSeconds(root / "reading.wav");
    }
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
    return seconds;
}

std::string Prepared(std::string text)
{
    PrepareText(u"TXT", text);
    return text;
}

// Breaks a paragraph into lines of at most `columns`, at blanks.
std::string Wrap(const std::string &paragraph, int columns)
{
    std::string out;
    size_t lineStart = 0;
    size_t start = 0;
    while (start < paragraph.size()) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string::npos)
            end = paragraph.size();
        const std::string word = paragraph.substr(start, end - start);
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > static_cast<size_t>(columns)) {
            out += "\r\n";
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> Paragraphs()
{
    const std::vector<std::string> &sentences = GermanSentences();
    std::vector<std::string> paragraphs;
    for (size_t p = 0; p < 3; ++p) {
        std::string paragraph;
        for (size_t k = 0; k < sentences.size(); ++k)
            paragraph += (k ? " " : "") + sentences[(p + k) % sentences.size()];
        paragraphs.push_back(paragraph);
    }
    return paragraphs;
}

void BenchFlow(const fs::path &root)
{
    std::string flat, wrapped;
    for (const std::string &paragraph : Paragraphs()) {
        flat += paragraph + "\r\n\r\n";
        wrapped += Wrap(paragraph, kWrapColumns) + "\r\n\r\n";
    }
    const double flatSeconds = EngineSeconds(root, "\\Voices\\BENCH_DE\\", Prepared(flat), 100);
    const double wrappedSeconds = EngineSeconds(root, "\\Voices\\BENCH_DE\\", Prepared(wrapped), 100);
    // The engine alone, on the texts as they are.
    const double flatRaw = EngineSeconds(root, "\\Voices\\BENCH_DE\\", flat, 100);
    const double wrappedRaw = EngineSeconds(root, "\\Voices\\BENCH_DE\\", wrapped, 100);
    std::printf("Three paragraphs flat and wrapped at %d columns, prepared as TXT, audio duration:\n", kWrapColumns);
    std::printf("  flat      %7.2f s\n", flatSeconds);
    std::printf("  wrapped   %7.2f s\n", wrappedSeconds);
    std::printf("  ratio wrapped/flat: %.3f  (goal <= 1.02)\n", wrappedSeconds / flatSeconds);
    std::printf("  unprepared: flat %.2f s, wrapped %.2f s, ratio %.3f\n", flatRaw, wrappedRaw, wrappedRaw / flatRaw);
}

void BenchLicense(const fs::path &root, const fs::path &license)
{
    const std::string text = ReadFile(license);
    if (text.empty()) {
        std::printf("%s cannot be read; comparison skipped\n", license.c_str());
        return;
    }
    const std::string prepared = Prepared(text);
    const fs::path utf8File = root / "license-utf8.txt";
    WriteFile(utf8File, Utf8FromLatin1(prepared));
    const fs::path espeakWav = root / "license-espeak.wav";
    if (Run({ "espeak-ng", "-v", "en", "-f", utf8File.string(), "-w", espeakWav.string() }) != 0) {
        std::printf("espeak-ng command failed; comparison skipped\n");
        return;
    }
    const double espeakSeconds = WavSeconds(espeakWav);
    const double engineSeconds = EngineSeconds(root, "\\Voices\\BENCH_EN\\", prepared, 100);
    std::printf("%s (%zu bytes), prepared as TXT, audio duration:\n", license.c_str(), text.size());
    std::printf("  engine      %8.1f s\n", engineSeconds);
    std::printf("  espeak-ng   %8.1f s  (espeak-ng -v en -f PREPARED -w OUT)\n", espeakSeconds);
    std::printf("  ratio engine/espeak-ng: %.3f  (goal <= 1.03)\n", engineSeconds / espeakSeconds);
}

void BenchSpeeds(const fs::path &root)
{
    const std::string text = Paragraphs().front();
    std::vector<double> seconds;
    for (int speed : kSpeeds)
        seconds.push_back(EngineSeconds(root, "\\Voices\\BENCH_DE\\", text, speed));
    const double normal = seconds[2];
    std::printf("One paragraph at each speed, audio duration (goal: strictly decreasing, each within 20 %% of\n"
                "100/s of the duration at speed 100):\n");
    bool decreasing = true;
    double worst = 0;
    for (size_t k = 0; k < std::size(kSpeeds); ++k) {
        const double expected = normal * 100.0 / kSpeeds[k];
        const double deviation = seconds[k] / expected - 1;
        worst = std::max(worst, std::fabs(deviation));
        if (k > 0 && seconds[k] >= seconds[k - 1])
            decreasing = false;
        std::printf(
            "  speed %3d  %7.2f s  (100/s: %7.2f s, %+5.1f %%)\n", kSpeeds[k], seconds[k], expected, deviation * 100);
    }
    std::printf("  strictly decreasing: %s; largest deviation %.1f %%\n", decreasing ? "yes" : "no", worst * 100);
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path license = argc > 1 ? argv[1] : kGpl;
    char pattern[] = "/tmp/narrel-reading-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    // The voices and rate of "espeak-ng -v de" and "espeak-ng -v en".
    WriteFile(root / "Voices" / "BENCH_DE" / "voice.vdf", "voice = de\nrate = 175\npitch = 50\n");
    WriteFile(root / "Voices" / "BENCH_EN" / "voice.vdf", "voice = en\nrate = 175\npitch = 50\n");

    BenchFlow(root);
    BenchLicense(root, license);
    BenchSpeeds(root);
    fs::remove_all(root);
    return 0;
}
