// narrel-open with the built service, end to end, under the test command's
// display and sound server: a scanned letter of three pages (a PDF of
// pictures) is heard as long as the same text handed over as a TXT, so every
// page is read, the later ones while the reading already runs; converted, it
// gives a WAV file as long as the TXT's. The stop command during the reading
// of a long scan stops its recognition too.
#include "E2E.h"
#include "Fixtures.h"
#include "ScanFixtures.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <fstream>
#include <future>
#include <sndfile.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

constexpr double PeriodScale = 0.25;

// Seconds of sound heard from handing `file` over until the service has archived `archived`.
double Heard(e2e::CServiceDevice &device, const fs::path &file, const std::string &archived, double *firstSound)
{
    e2e::CRecorder recorder;
    const auto start = std::chrono::steady_clock::now();
    e2e::CProgram tool(e2e::BinDir() / "narrel-open", { file.string() });
    if (firstSound) {
        EXPECT_TRUE(recorder.WaitForSound(0.1, 60s));
        *firstSound = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EXPECT_EQ(tool.Wait(120s), 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return device.Archived(archived); }, 120s)) << archived;
    EXPECT_TRUE(recorder.WaitForSilence(1.0, 30s));
    return e2e::SoundSeconds(recorder.Stop());
}

// Seconds of a complete WAV file, once the service has written it.
double WavSeconds(const fs::path &wav)
{
    if (!e2e::WaitFor([&] { return fs::exists(wav); }, 120s))
        return -1;
    SF_INFO info {};
    SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return static_cast<double>(info.frames) / info.samplerate;
}

TEST(NarrelOpenScanE2E, AThreePageScanIsHeardWhole)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    r.ValWaitStart = 50;
    e2e::CServiceDevice device({ "GER_W" }, r);
    ASSERT_TRUE(device.Ready());
    const fs::path sources = device.Device().Root() / "quellen";
    fs::create_directories(sources);
    ASSERT_TRUE(device.StartService(PeriodScale));

    const QStringList pages
        = { QStringLiteral("Sehr geehrte Frau Müller, vielen Dank für Ihr Schreiben vom dritten März."),
              QStringLiteral("Die Zahlung für das letzte Quartal ist pünktlich bei uns eingegangen."),
              QStringLiteral("Bewahren Sie dieses Schreiben bitte bei Ihren Unterlagen auf.") };
    std::vector<std::string> pictures;
    for (const QString &page : pages) {
        scans::Look look;
        look.skewDegrees = 0.5;
        pictures.push_back(scans::Encode(scans::Page(page, look), "PNG"));
    }
    std::ofstream(sources / "brief.pdf", std::ios::binary) << fixtures::ScannedPdf(pictures);
    std::string text = "\xEF\xBB\xBF";
    for (const QString &page : pages)
        text += page.toStdString() + "\r\n\r\n";
    std::ofstream(sources / "text.txt", std::ios::binary) << text;

    double firstSound = 0;
    const double scan = Heard(device, sources / "brief.pdf", "BRIEF.TXT", &firstSound);
    const double plain = Heard(device, sources / "text.txt", "TEXT.TXT", nullptr);
    std::printf("scan: %.2f s of sound, first sound %.2f s after narrel-open began (the pickup woken by it, periods at "
                "scale 0.25); "
                "the same text as TXT: %.2f s\n",
        scan, firstSound, plain);
    ASSERT_GT(plain, 5.0); // three sentences of German
    EXPECT_GT(scan, 0.85 * plain) << "a page was not heard";
    EXPECT_LT(scan, 1.15 * plain);

    std::string output;
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", (sources / "text.txt").string() }, &output), 0);
    const double textWav = WavSeconds(device.Host("NarrelData/TEXT.WAV"));
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", (sources / "brief.pdf").string() }, &output), 0)
        << output;
    const double scanWav = WavSeconds(device.Host("NarrelData/BRIEF.WAV"));
    std::printf("converted: scan %.2f s, TXT %.2f s\n", scanWav, textWav);
    ASSERT_GT(textWav, 5.0);
    EXPECT_GT(scanWav, 0.85 * textWav) << "a page is missing from the WAV file";
    EXPECT_LT(scanWav, 1.15 * textWav);
}

TEST(NarrelOpenScanE2E, StoppingTheReadingStopsTheRecognition)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    r.ValWaitStart = 50;
    e2e::CServiceDevice device({ "GER_W" }, r);
    ASSERT_TRUE(device.Ready());
    const fs::path sources = device.Device().Root() / "quellen";
    fs::create_directories(sources);
    // One worker, so the pages come one after another while the first is read.
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg",
                  { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValWavWorkers", "dword", "1" }),
        0);
    ASSERT_TRUE(device.StartService(PeriodScale));
    std::vector<std::string> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.push_back(scans::Encode(scans::Page(scans::TextOf(1)), "PNG"));
    std::ofstream(sources / "buch.pdf", std::ios::binary) << fixtures::ScannedPdf(pictures);

    e2e::CRecorder recorder;
    std::string output;
    auto tool = std::async(std::launch::async,
        [&] { return e2e::Run(e2e::BinDir() / "narrel-open", { (sources / "buch.pdf").string() }, &output); });
    ASSERT_TRUE(recorder.WaitForSound(0.5, 60s));
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0);
    ASSERT_EQ(tool.wait_for(60s), std::future_status::ready) << "the recognition went on";
    EXPECT_EQ(tool.get(), 0);
    std::printf("%s", output.c_str());
    EXPECT_NE(output.find("the reading ended, so the recognition stopped"), std::string::npos) << output;
    EXPECT_EQ(output.find("12 von 12 erkannt"), std::string::npos) << output;
    EXPECT_TRUE(recorder.WaitForSilence(1.0, 10s));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the drawn pages, Qt's PDF writer
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
