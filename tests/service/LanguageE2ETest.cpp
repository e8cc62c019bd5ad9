// A German letter quoting an English paragraph, read by the built service with
// language detection on: heard in two voices, in order; converted by
// narrel-open --convert: written in two voices, in order. The test's English
// voice speaks far higher than its German one, so the recording and the file
// tell them apart by the pitch of their voiced stretches: low, then high, then
// low again.
#include "E2E.h"
#include "EngineSupport.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

struct Pitch
{
    double at; // seconds into the recording
    double hertz;
};

// The fundamental frequency of each voiced 40 ms window, in time order
// (autocorrelation over 70..500 Hz; windows that are quiet or not periodic are left out).
std::vector<Pitch> Pitches(const std::vector<int16_t> &samples)
{
    constexpr size_t window = e2e::CRecorder::Rate / 25;
    constexpr size_t minLag = e2e::CRecorder::Rate / 500, maxLag = e2e::CRecorder::Rate / 70;
    std::vector<Pitch> pitches;
    for (size_t start = 0; start + window + maxLag < samples.size(); start += window) {
        double energy = 0;
        for (size_t i = 0; i < window; ++i)
            energy += double(samples[start + i]) * samples[start + i];
        if (energy / window < 1500.0 * 1500.0)
            continue;
        double best = 0;
        size_t bestLag = 0;
        for (size_t lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0, shifted = 0;
            for (size_t i = 0; i < window; ++i) {
                sum += double(samples[start + i]) * samples[start + i + lag];
                shifted += double(samples[start + i + lag]) * samples[start + i + lag];
            }
            const double r = sum / std::sqrt(energy * shifted + 1.0);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        if (best > 0.6)
            pitches.push_back({ double(start) / e2e::CRecorder::Rate, double(e2e::CRecorder::Rate) / bestLag });
    }
    return pitches;
}

// The median pitch of the windows between two fractions of the time from the
// first voiced window to the last. The voices are told apart by time, not by
// a share of the voiced windows: a low voice has far fewer of them than a high one.
double MedianOf(const std::vector<Pitch> &pitches, double from, double to)
{
    const double begin = pitches.front().at, span = pitches.back().at - begin;
    std::vector<double> part;
    for (const Pitch &p : pitches)
        if (p.at >= begin + span * from && p.at <= begin + span * to)
            part.push_back(p.hertz);
    if (part.size() < 5)
        return 0;
    std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
    return part[part.size() / 2];
}

const std::string kGermanLetter
    = "Sehr geehrte Frau M\xC3\xBCller, vielen Dank f\xC3\xBCr Ihren Brief vom letzten Montag. Wir haben die "
      "Unterlagen gepr\xC3\xBC"
      "ft und werden Ihnen die bestellten B\xC3\xBC"
      "cher noch in dieser Woche schicken.";
const std::string kEnglishLetter
    = "Thank you for your letter of last Monday. We have checked the papers and will send you "
      "the books you ordered before the end of this week, together with the invoice.";

// The device with the low German and the high English voice, detection on.
void MakeVoicesAndDetect(e2e::CServiceDevice &device)
{
    std::ofstream(device.Host("GER_W/voice.vdf")) << "voice = de\nvariant = m1\npitch = 20\n";
    std::ofstream(device.Host("ENG_W/voice.vdf")) << "voice = en\nvariant = f3\npitch = 100\n";
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg",
                  { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "DetectLanguage", "dword", "1" }),
        0);
}

// Low, high, low: the medians of the first quarter, the middle and the last quarter.
void ExpectLowHighLow(const std::vector<Pitch> &pitches)
{
    ASSERT_GT(pitches.size(), 30u) << "speech was there";
    const double first = MedianOf(pitches, 0.0, 0.25), middle = MedianOf(pitches, 0.42, 0.58),
                 last = MedianOf(pitches, 0.75, 1.0);
    std::printf("median pitch: German %.0f Hz, English %.0f Hz, German %.0f Hz (%zu voiced windows)\n", first, middle,
        last, pitches.size());
    ASSERT_GT(first, 0) << "the first German paragraph is there";
    ASSERT_GT(last, 0) << "the last German paragraph is there";
    EXPECT_GT(middle, first * 1.3) << "the English paragraph in the English voice";
    EXPECT_GT(middle, last * 1.3) << "and the German one after it in the German voice again";
}

TEST(LanguageE2E, MixedLetterIsConvertedInTwoVoicesInOrder)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    e2e::CServiceDevice device({ "GER_W", "ENG_W" }, r);
    ASSERT_TRUE(device.Ready());
    MakeVoicesAndDetect(device);
    ASSERT_TRUE(device.StartService(0.25));

    const std::filesystem::path source = device.Host("brief.txt");
    std::ofstream(source) << kGermanLetter << "\n\n" << kEnglishLetter << "\n\n" << kGermanLetter << "\n";
    std::string output;
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", source.string() }, &output), 0) << output;
    const std::filesystem::path wav = device.Host("NarrelData/BRIEF.WAV");
    ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(wav); }, 120s)) << "converted";
    const WavContent content = ReadWav(wav);
    ASSERT_TRUE(content.ok);
    ASSERT_EQ(content.rate, e2e::CRecorder::Rate);
    ExpectLowHighLow(Pitches(content.samples));
}

TEST(LanguageE2E, MixedLetterIsHeardInTwoVoicesInOrder)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    e2e::CServiceDevice device({ "GER_W", "ENG_W" }, r);
    ASSERT_TRUE(device.Ready());
    MakeVoicesAndDetect(device);
    ASSERT_TRUE(device.StartService(0.25));

    const std::string &german = kGermanLetter;
    const std::string &english = kEnglishLetter;
    e2e::CRecorder recorder;
    device.Drop("brief.txt", german + "\r\n\r\n" + english + "\r\n\r\n" + german + "\r\n");
    ASSERT_TRUE(e2e::WaitFor([&] { return device.Archived("BRIEF.TXT"); }, 120s)) << "read to its end";
    ASSERT_TRUE(recorder.WaitForSilence(1.0, 10s));
    ExpectLowHighLow(Pitches(recorder.Stop()));
}

} // namespace
