// A German letter quoting an English paragraph, read by the built service with
// language detection on: heard in two voices, in order; converted by
// narrel-open --convert: written in two voices, in order. The test's English
// voice speaks far higher than its German one, so the recording and the file
// tell them apart by the pitch of their voiced stretches: low, then high, then
// low again.
#include "E2E.h"
#include "EngineSupport.h"
#include "PitchTrack.h"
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
    pitch::ExpectLowHighLow(pitch::Pitches(content.samples, content.rate, 1500));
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
    pitch::ExpectLowHighLow(pitch::Pitches(recorder.Stop(), e2e::CRecorder::Rate, 1500));
}

} // namespace
