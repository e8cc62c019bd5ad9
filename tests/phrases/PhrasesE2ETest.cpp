// The installed suite under the test command's display and recorded sound
// server: the installer points the text input page's phrase button at the
// phrase program; while the service reads a document aloud, the button
// (reached with the keyboard) starts the program, and Enter on a phrase is
// heard at once, before the document goes on. The phrase plays a tone of
// its own first, so the recording tells it from the document's speech.
#include "Clipboard.h"
#include "DeviceProcesses.h"
#include "E2E.h"
#include "PhraseStore.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = e2e::CRecorder::Rate;
constexpr double kToneHz = 2205.0; // 20 periods in a block of 200 samples
constexpr size_t kBlock = 200;

void WriteTone(const fs::path &path, int milliseconds)
{
    const uint32_t frames = static_cast<uint32_t>(kRate) * milliseconds / 1000;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * kToneHz * i / kRate))));
}

// Seconds into the recording where the tone begins (five blocks in a row that
// are mostly the tone, so no sound of speech passes for it), -1 when it is not there.
double ToneAt(const std::vector<int16_t> &samples, double from)
{
    int run = 0;
    for (size_t start = static_cast<size_t>(from * kRate); start + kBlock <= samples.size(); start += kBlock) {
        double energy = 0, re = 0, im = 0;
        int peak = 0;
        for (size_t k = 0; k < kBlock; ++k) {
            const double v = samples[start + k];
            energy += v * v;
            re += v * std::cos(2 * M_PI * kToneHz * k / kRate);
            im += v * std::sin(2 * M_PI * kToneHz * k / kRate);
            peak = std::max(peak, std::abs(static_cast<int>(samples[start + k])));
        }
        const bool tone = peak > 500 && energy > 0 && 2 * (re * re + im * im) / (kBlock * energy) > 0.7;
        run = tone ? run + 1 : 0;
        if (run == 5)
            return static_cast<double>(start - 4 * kBlock) / kRate;
    }
    return -1;
}

std::string Pending()
{
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block) || !block)
        return {};
    return std::string(block->c_str());
}

uint32_t BusyFlag()
{
    SettingsRecord r;
    return LoadBusyFlag(r) == 0 ? r.ValDoSpeak : 0;
}

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

class PhrasesE2E : public testing::Test
{
protected:
    ~PhrasesE2E() override { e2e::EndDeviceProcesses(); }
    CTempDevice device;
};

TEST_F(PhrasesE2E, ThePhraseButtonStartsTheProgramAndAPhraseIsHeardWhileADocumentIsRead)
{
    setenv("NARREL_PERIOD_SCALE", "0.25", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-provision", {}), 0);
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-install",
                  { "install", (e2e::BinDir().parent_path() / "package").string(), "\\Korvex-GMBH\\Quillon" }),
        0);
    const std::string ini = device.ReadHostFile("Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini");
    ASSERT_NE(ini.find("ExePath_PPC_Redewendungen=\\Korvex-GMBH\\Quillon\\Narrel_Phrases.exe"), std::string::npos)
        << ini;
    ASSERT_TRUE(fs::is_regular_file(device.Host("Korvex-GMBH/Quillon/Narrel_Phrases")));

    // A user who reads without being asked, with a phrase that begins with a tone.
    SettingsRecord record;
    ASSERT_EQ(LoadSettings(record), 0);
    settings::speak::readWithoutAsking.Set(record.ValSpeak, 1);
    ASSERT_EQ(SaveSettings(record), 0);
    WriteTone(device.Host("Korvex-GMBH/Quillon/tone.wav"), 300);
    CPhraseStore store = CPhraseStore::Starter(0);
    store.categories[0].phrases.insert(
        store.categories[0].phrases.begin(), "<play file=\"\\Korvex-GMBH\\Quillon\\tone.wav\"></play> Hilfe!");
    ASSERT_TRUE(SavePhraseStore(store));

    e2e::CProgram service(device.Host("Korvex-GMBH/Quillon/Narrel_Service"));
    ASSERT_TRUE(e2e::WaitForStartupNotice(30s)) << "the service's start-up notice did not show and go";
    e2e::CProgram config(device.Host("Korvex-GMBH/Quillon/Narrel_Config"));
    unsigned long configWindow = 0;
    ASSERT_TRUE(e2e::WaitForWindow("Narrel$", 20s, &configWindow));
    {
        // The input page's test phrase is spoken first.
        e2e::CRecorder phrase;
        ASSERT_TRUE(e2e::WaitFor(
            [] {
                std::optional<std::string> block;
                return platform::ClipboardLook(block) && (!block || block->c_str()[0] == '\0');
            },
            30s));
        EXPECT_TRUE(phrase.WaitForSilence(1.0, 20s));
    }

    std::string document;
    for (int i = 0; i < 30; ++i)
        document += "Heute scheint die Sonne hell über dem kleinen Garten am Rand der alten Stadt. ";
    device.WriteHostFile("Korvex-GMBH/Quillon/lang.part", document);
    fs::rename(device.Host("Korvex-GMBH/Quillon/lang.part"), device.Host("Korvex-GMBH/Quillon/KVPollingIn/lang.txt"));
    ASSERT_TRUE(e2e::WaitFor([] { return BusyFlag() == 1; }, 30s)) << "the document is not read";
    e2e::CRecorder recorder;
    ASSERT_TRUE(recorder.WaitForSound(1.0, 20s)) << "the document is not heard";

    // From the field, Tab goes to Del, the menu label, Repeat, Store (Read and
    // own voice are off) and the phrase button; Space presses it.
    for (const char *key : { "Tab", "Tab", "Tab", "Tab", "Tab", "space" })
        e2e::KeyInWindow(configWindow, key);
    unsigned long phrases = 0;
    ASSERT_TRUE(e2e::WaitForWindow("Narrel: Redewendungen", 20s, &phrases)) << "the phrase program did not start";
    EXPECT_EQ(e2e::RunningOnDevice(u"Narrel_Phrases.exe").size(), 1u);
    // The desktop as the user sees it: the phrase window over the configuration program.
    const fs::path shots = e2e::BinDir().parent_path() / "screenshots/phrases";
    fs::create_directories(shots);
    EXPECT_TRUE(e2e::Screenshot(shots / "e2e-desktop-de.png"));
    ASSERT_EQ(BusyFlag(), 1u) << "the document ended before the phrase";

    // Where the recording stands (its start lags behind the recorder's own clock).
    const double pressed = static_cast<double>(recorder.Samples().size()) / kRate;
    e2e::KeyInWindow(phrases, "Return");
    double heard = -1;
    ASSERT_TRUE(e2e::WaitFor([&] { return (heard = ToneAt(recorder.Samples(), pressed)) >= 0; }, 10s))
        << "the phrase was not heard; on the channel: \"" << Pending() << "\", a tone anywhere at "
        << ToneAt(recorder.Samples(), 0) << " s, Enter at " << pressed << " s";
    std::printf("phrase heard %.0f ms after Enter (xdotool included)\n", (heard - pressed) * 1000);
    // The document goes on after the phrase.
    const double toneEnd = heard + 0.3;
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const std::vector<int16_t> samples = recorder.Samples();
            return samples.size() > static_cast<size_t>((toneEnd + 2.5) * kRate)
                && e2e::SoundSeconds(std::vector<int16_t>(
                       samples.begin() + static_cast<long>((toneEnd + 1.0) * kRate), samples.end()))
                > 0.5;
        },
        20s))
        << "the document did not go on after the phrase";
    EXPECT_EQ(BusyFlag(), 1u);
}

} // namespace
