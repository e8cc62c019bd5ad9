// The pitch of speech over time; see PitchTrack.h.
#include "PitchTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pitch {

std::vector<Pitch> Pitches(const std::vector<int16_t> &samples, int rate, double quietBelow)
{
    const size_t r = static_cast<size_t>(rate);
    const size_t window = r / 25, minLag = r / 500, maxLag = r / 70;
    std::vector<Pitch> pitches;
    for (size_t start = 0; start + window + maxLag < samples.size(); start += window) {
        double energy = 0;
        for (size_t i = 0; i < window; ++i)
            energy += double(samples[start + i]) * samples[start + i];
        if (energy / double(window) < quietBelow * quietBelow)
            continue;
        double best = 0;
        size_t bestLag = 0;
        for (size_t lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0, shifted = 0;
            for (size_t i = 0; i < window; ++i) {
                sum += double(samples[start + i]) * samples[start + i + lag];
                shifted += double(samples[start + i + lag]) * samples[start + i + lag];
            }
            const double c = sum / std::sqrt(energy * shifted + 1.0);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        if (best > 0.6)
            pitches.push_back({ double(start) / double(rate), double(rate) / double(bestLag) });
    }
    return pitches;
}

double MedianOf(const std::vector<Pitch> &pitches, double from, double to)
{
    if (pitches.empty())
        return 0;
    const double begin = pitches.front().at, span = pitches.back().at - begin;
    std::vector<double> part;
    for (const Pitch &p : pitches)
        if (p.at >= begin + span * from && p.at <= begin + span * to)
            part.push_back(p.hertz);
    if (part.size() < 5)
        return 0;
    std::nth_element(part.begin(), part.begin() + static_cast<long>(part.size() / 2), part.end());
    return part[part.size() / 2];
}

void ExpectLowHighLow(const std::vector<Pitch> &pitches)
{
    ASSERT_GT(pitches.size(), 30u) << "speech was there";
    const double first = MedianOf(pitches, 0.0, 0.25), middle = MedianOf(pitches, 0.42, 0.58),
                 last = MedianOf(pitches, 0.75, 1.0);
    std::printf("median pitch: %.0f Hz, %.0f Hz, %.0f Hz (%zu voiced windows)\n", first, middle, last, pitches.size());
    ASSERT_GT(first, 0) << "the first low-voice part is there";
    ASSERT_GT(last, 0) << "the last low-voice part is there";
    EXPECT_GT(middle, first * 1.3) << "the middle part in the high voice";
    EXPECT_GT(middle, last * 1.3) << "and the part after it in the low voice again";
}

} // namespace pitch
