// Voice data files and the settings mapping; see VoiceData.h.
#include "VoiceData.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {
namespace {

// The voice file's rate keeps to the synthesiser's own range.
constexpr int kVoiceRateMin = 80;
constexpr int kVoiceRateMax = 450;
constexpr int kSynthPitchMin = 0;
constexpr int kSynthPitchMax = 100;

std::string_view Trim(std::string_view s)
{
    // Removes '\r' too, so files with CRLF line ends parse the same.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::optional<int> ParseInt(std::string_view s, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole value must be a number: "160 wpm" fails on the leftover text, and one too large
    // for int fails through ec.
    if (ec != std::errc() || end != s.data() + s.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// Excluding '+' matters because SelectName joins voice and variant with it.
bool ValidName(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

} // namespace

std::optional<VoiceData> ParseVoiceData(std::string_view text)
{
    VoiceData data;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string key(Trim(line.substr(0, eq)));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "voice" || key == "variant") {
            if (!ValidName(value))
                return std::nullopt;
            (key == "voice" ? data.voice : data.variant) = std::string(value);
        } else if (key == "rate" || key == "pitch") {
            const bool rate = key == "rate";
            auto number = rate ? ParseInt(value, kVoiceRateMin, kVoiceRateMax)
                               : ParseInt(value, kSynthPitchMin, kSynthPitchMax);
            if (!number)
                return std::nullopt;
            (rate ? data.rate : data.pitch) = *number;
        }
    }
    if (data.voice.empty())
        return std::nullopt;
    return data;
}

// Taking long long lets a value beyond int, such as 3000000000, clamp to the maximum instead of
// turning negative.
int ClampSetting(const SettingRange &range, long long value)
{
    return static_cast<int>(std::clamp<long long>(value, range.min, range.max));
}

SynthParameters MapSettings(const VoiceData &voice, int speed, int pitch, int volume)
{
    speed = ClampSetting(kSpeedRange, speed);
    pitch = ClampSetting(kPitchRange, pitch);
    volume = ClampSetting(kVolumeRange, volume);
    SynthParameters p;
    p.wordsPerMinute = (voice.rate * speed + kSpeedRange.normal / 2) / kSpeedRange.normal;
    // espeak-ng speeds up beyond its table of rates by itself, but never speaks
    // slower than its floor: below it the audio is stretched in time instead.
    p.rate = std::max(p.wordsPerMinute, kSynthRateFloor);
    p.stretch = p.wordsPerMinute >= kSynthRateFloor
        ? 1.0
        : static_cast<double>(voice.rate) * speed / (static_cast<double>(kSpeedRange.normal) * kSynthRateFloor);
    p.pitch = std::clamp(
        (voice.pitch * pitch + kPitchRange.normal / 2) / kPitchRange.normal, kSynthPitchMin, kSynthPitchMax);
    // espeak-ng's own volume leaves a residue at 0; the engine scales the samples instead.
    p.gain = volume * 100 / kVolumeRange.max;
    return p;
}

} // namespace engine
