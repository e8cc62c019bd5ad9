// PitchTrack: the pitch of recorded or written speech over time, for tests
// that tell two voices apart by how high they speak.
#pragma once

#include <cstdint>
#include <vector>

namespace pitch {

struct Pitch
{
    double at; // seconds into the samples
    double hertz;
};

// The fundamental frequency of each voiced 40 ms window of mono samples, in
// time order (autocorrelation over 70..500 Hz). Windows whose RMS level is
// below quietBelow, and those that are not periodic, are left out.
std::vector<Pitch> Pitches(const std::vector<int16_t> &samples, int rate, double quietBelow);

// The median pitch of the windows between two fractions of the time from the
// first voiced window to the last; 0 when fewer than five windows are there.
// Voices are told apart by time, not by a share of the voiced windows: a low
// voice has far fewer of them than a high one.
double MedianOf(const std::vector<Pitch> &pitches, double from, double to);

// Low, high, low (a German letter quoting an English paragraph, in a low and
// a high voice): the middle's median above both ends' by 30 %, each end heard.
void ExpectLowHighLow(const std::vector<Pitch> &pitches);

} // namespace pitch
