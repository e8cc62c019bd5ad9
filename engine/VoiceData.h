// Voice data files ("voice.vdf") and the mapping of the engine's speech
// settings onto the synthesiser's ranges.
//
// voice.vdf is a small text file, one "key = value" per line; '#' starts a
// comment line; keys are case-insensitive, unknown keys are ignored:
//   voice   = de     synthesiser voice name (required)
//   variant = f3     synthesiser voice variant (optional)
//   rate    = 160    words per minute at speed 100 (80..450, default 175)
//   pitch   = 50     base pitch at pitch 100 (0..100, default 50)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct VoiceData
{
    std::string voice;
    std::string variant;
    int rate = 175;
    int pitch = 50;

    // The name to select the voice by: "de" or "de+f3".
    std::string SelectName() const { return variant.empty() ? voice : voice + "+" + variant; }
};

// Parses the text of a voice.vdf; nothing when it names no voice or a value is unreadable.
std::optional<VoiceData> ParseVoiceData(std::string_view text);

// The engine's settings and their ranges, and what they become for the synthesiser.
struct SettingRange
{
    int min;
    int max;
    int normal;
};
constexpr SettingRange kSpeedRange { 20, 500, 100 };
constexpr SettingRange kPitchRange { 50, 200, 100 };
constexpr SettingRange kVolumeRange { 0, 100, 100 };

// The slowest rate espeak-ng speaks at; slower rates it silently raises to this.
constexpr int kSynthRateFloor = 80;

struct SynthParameters
{
    int rate; // words per minute asked of espeak-ng: at least its floor, no upper limit
    int wordsPerMinute; // the rate asked for: the voice's rate scaled by the speed
    double stretch; // speed factor of the time-stretch after synthesis: 1, or below 1 under the floor
    int pitch; // espeak-ng's 0..100
    int gain; // percent applied to every sample the engine writes (0: silence)
};

// Clamps the settings into their ranges and scales the voice's base values
// proportionally: speed s asks for the voice's rate R times s/100 (speed 200
// doubles it), so speech takes about 100/s of its time at speed 100 over the
// whole range. Below the synthesiser's floor the text is synthesised at the
// floor and stretched by R*s/(100*floor), so the change is continuous.
SynthParameters MapSettings(const VoiceData &voice, int speed, int pitch, int volume);

int ClampSetting(const SettingRange &range, long long value);

} // namespace engine
