// narrel-open with the built service, end to end, in a device root of its own
// under the test command's display and sound server: a PDF handed over is read
// aloud and archived, and an EPUB converted gives a WAV file as long as the
// same text's TXT conversion.
#include "E2E.h"
#include "Fixtures.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <fstream>
#include <sndfile.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

constexpr double PeriodScale = 0.25;

class NarrelOpenE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SettingsRecord r;
        r.ValSpeak = settings::DefaultValSpeak;
        r.ValWaitStart = 50;
        device = new e2e::CServiceDevice({ "GER_W" }, r);
        ASSERT_TRUE(device->Ready());
        sources = device->Device().Root() / "quellen";
        fs::create_directories(sources);
        ASSERT_TRUE(device->StartService(PeriodScale));
    }
    static void TearDownTestSuite()
    {
        delete device;
        device = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(device && device->ServiceRunning()) << "the service ended"; }

    static fs::path Source(const std::string &name, const std::string &bytes)
    {
        std::ofstream(sources / name, std::ios::binary) << bytes;
        return sources / name;
    }
    static fs::path Data(const std::string &name) { return device->Host("NarrelData/" + name); }
    // Seconds of a complete WAV file, once the service has written it.
    static double WavSeconds(const fs::path &wav)
    {
        if (!e2e::WaitFor([&] { return fs::exists(wav); }, 90s))
            return -1;
        SF_INFO info {};
        SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
        if (!file)
            return -1;
        sf_close(file);
        return static_cast<double>(info.frames) / info.samplerate;
    }

    static e2e::CServiceDevice *device;
    static fs::path sources;
};

e2e::CServiceDevice *NarrelOpenE2E::device = nullptr;
fs::path NarrelOpenE2E::sources;

TEST_F(NarrelOpenE2E, APdfHandedOverIsReadAloudAndArchived)
{
    fixtures::PdfOptions options;
    options.header = false;
    options.paragraphs = { "Guten Tag. Dies ist ein kurzer Bericht über die Wärmepumpe." };
    e2e::CRecorder recorder;
    std::string output;
    ASSERT_EQ(
        e2e::Run(e2e::BinDir() / "narrel-open", { Source("kurz.pdf", fixtures::Pdf(options)).string() }, &output), 0);
    std::printf("%s", output.c_str());
    const fs::path archived = device->Host("KVPollingOut/KURZ.TXT");
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(archived); }, 60s));
    const auto samples = recorder.Stop();
    const double sound = e2e::SoundSeconds(samples);
    std::printf("kurz.pdf: %.2f s of sound\n", sound);
    EXPECT_GT(sound, 1.5); // ten words
    EXPECT_LT(sound, 20.0);
    EXPECT_FALSE(fs::exists(device->Host("KVPollingIn/KURZ.TXT")));
}

TEST_F(NarrelOpenE2E, AnEpubConvertedIsAsLongAsTheSameTextConverted)
{
    std::string output;
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", Source("buch.txt", fixtures::Text()).string() },
                  &output),
        0)
        << output;
    const double text = WavSeconds(Data("BUCH.WAV"));
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", Source("buch.epub", fixtures::Epub()).string() },
                  &output),
        0)
        << output;
    // The first name is taken by the TXT's conversion.
    const double book = WavSeconds(Data("BUCH_2.WAV"));
    std::printf("TXT %.2f s, EPUB %.2f s\n", text, book);
    ASSERT_GT(text, 10.0); // six paragraphs of German
    EXPECT_LT(std::abs(book - text), 0.05 * text);
}

// The registry says WAV; the job's own format wins, and only that file is written.
TEST_F(NarrelOpenE2E, AConversionInTheFormatAskedForOnTheCommandLine)
{
    fixtures::PdfOptions options;
    options.header = false;
    options.paragraphs = { "Guten Tag. Dies ist ein kurzer Bericht über die Wärmepumpe." };
    std::string output;
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-open",
                  { "--convert", "--format", "opus", Source("format.pdf", fixtures::Pdf(options)).string() }, &output),
        0)
        << output;
    const double seconds = WavSeconds(Data("FORMAT.OPUS"));
    std::printf("FORMAT.OPUS: %.2f s\n", seconds);
    EXPECT_GT(seconds, 1.5); // ten words
    EXPECT_FALSE(fs::exists(Data("FORMAT.WAV")));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // Qt's PDF writer draws with fonts
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
