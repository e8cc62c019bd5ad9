// Helpers of the engine tests: a device root with voice folders, and WAV files
// read back as samples.
#pragma once

#include "TempDevice.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct WavContent
{
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int16_t> samples;
    double Seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate / channels : 0; }
    int Peak() const;
};

WavContent ReadWav(const std::filesystem::path &path);
void WriteWav(const std::filesystem::path &path, int rate, int channels, const std::vector<int16_t> &samples);

// Installs the shipped voice file of a voice folder ("GER_W") as
// "\Voices\<name>\voice.vdf" of the device root.
void InstallVoice(const CTempDevice &device, const std::string &name);

// True when needle occurs in haystack as a contiguous run.
bool Contains(const std::vector<int16_t> &haystack, const std::vector<int16_t> &needle);
