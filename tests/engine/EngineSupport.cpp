// Helpers of the engine tests; see EngineSupport.h.
#include "EngineSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Gives the engine tests real WAV files and a real voice on a temporary device root. One half
// turns WAV files into plain samples and back through libsndfile; the other copies a voice file
// from the source tree and looks for one run of samples inside another.
int WavContent::Peak() const
{
    int peak = 0;
    // Widening to int first lets -32768 count as 32768, which int16_t cannot hold.
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

WavContent ReadWav(const std::filesystem::path &path)
{
    WavContent content;
    SF_INFO info {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return content;
    content.rate = info.samplerate;
    content.channels = info.channels;
    content.format = info.format;
    content.samples.resize(static_cast<size_t>(info.frames * info.channels));
    content.ok = sf_readf_short(file, content.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return content;
}

void WriteWav(const std::filesystem::path &path, int rate, int channels, const std::vector<int16_t> &samples)
{
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return;
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

void InstallVoice(const CTempDevice &device, const std::string &name)
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(source ? source : ".") / "resources" / "voices" / (name + ".vdf"));
    std::stringstream content;
    content << in.rdbuf();
    device.WriteHostFile("\\Voices\\" + name + "\\voice.vdf", content.str());
}

bool Contains(const std::vector<int16_t> &haystack, const std::vector<int16_t> &needle)
{
    // An empty needle counts as found unless haystack is empty too.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
