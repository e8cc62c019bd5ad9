// Audiobooks from structured documents, end to end: an EPUB made by pandoc
// from a chapter of the Debian reference and a PDF with an outline, each
// converted by narrel-open --convert through one running service into MP3
// and into M4B (ValWavFormat 1 and 5), and the chapters read back from the
// files by ffprobe: the headings' titles in order, their times rising, all
// within the audio.
#include "E2E.h"
#include "Fixtures.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

constexpr double PeriodScale = 0.25;
// The Debian reference's shortest chapter: some 700 words under four headings.
// pandoc's EPUB of it begins with a title page headed by the page's title and
// a part headed by it too (the navigation line above the first heading): the
// three headings of that title make one chapter.
const fs::path kReferencePage = "/usr/share/debian-reference/apa.en.html";
const std::vector<std::string> kReferenceHeadings
    = { "Appendix A. Appendix", "A.1. The Debian maze", "A.2. Copyright history", "A.3. Document format" };
const std::vector<std::string> kOutlineHeadings = { "Erstes Kapitel", "Zweites Kapitel", "Ein Abschnitt" };

struct Chapter
{
    std::string title;
    double start = 0;
    double end = 0;
};

struct Probed
{
    bool ok = false;
    double duration = 0;
    std::vector<Chapter> chapters;
};

// ffprobe's reading of a file's duration and chapters.
Probed Probe(const fs::path &file)
{
    Probed probed;
    std::string output;
    if (e2e::Run("/usr/bin/ffprobe",
            { "-v", "error", "-show_chapters", "-show_format", "-print_format", "json", file.string() }, &output)
        != 0)
        return probed;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
    probed.duration = root["format"].toObject()["duration"].toString().toDouble(&probed.ok);
    for (const QJsonValue &value : root["chapters"].toArray()) {
        const QJsonObject c = value.toObject();
        probed.chapters.push_back({ c["tags"].toObject()["title"].toString().toStdString(),
            c["start_time"].toString().toDouble(), c["end_time"].toString().toDouble() });
    }
    return probed;
}

class AudiobookE2E : public ::testing::Test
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

    // Converts the document in the format and waits for the file that
    // narrel-open names (it takes its name only when it is complete); its host
    // path, empty when it did not come.
    static fs::path Convert(const fs::path &document, uint32_t format)
    {
        EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-reg",
                      { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", "ValWavFormat", "dword", std::to_string(format) }),
            0);
        std::string output;
        EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-open", { "--convert", document.string() }, &output), 0) << output;
        const std::string announced = " file appears as ";
        const size_t at = output.find(announced);
        if (at == std::string::npos) {
            ADD_FAILURE() << "narrel-open names no file: " << output;
            return {};
        }
        const fs::path path = output.substr(at + announced.size(), output.find('\n', at) - at - announced.size());
        EXPECT_EQ(path.parent_path(), device->Host("NarrelData")) << output;
        if (e2e::WaitFor([&] { return fs::exists(path); }, 120s))
            return path;
        ADD_FAILURE() << path << " did not come; narrel-open: " << output;
        return {};
    }

    // The file's chapters carry the headings in order, each starting after
    // the one before and ending where the next starts, all within the audio.
    static std::vector<Chapter> ExpectChapters(const fs::path &file, const std::vector<std::string> &headings)
    {
        if (file.empty())
            return {};
        const Probed probed = Probe(file);
        EXPECT_TRUE(probed.ok) << "ffprobe cannot read " << file;
        std::printf("%s: %.1f s, %zu chapters\n", file.filename().c_str(), probed.duration, probed.chapters.size());
        std::vector<std::string> titles;
        for (const Chapter &c : probed.chapters) {
            std::printf("  %8.3f %8.3f  %s\n", c.start, c.end, c.title.c_str());
            titles.push_back(c.title);
        }
        EXPECT_EQ(titles, headings) << file;
        for (size_t i = 0; i < probed.chapters.size(); ++i) {
            const Chapter &c = probed.chapters[i];
            EXPECT_GE(c.start, 0.0);
            EXPECT_LT(c.start, c.end) << c.title;
            EXPECT_LE(c.end, probed.duration + 0.05) << c.title;
            if (i > 0) {
                EXPECT_GT(c.start, probed.chapters[i - 1].start) << c.title;
                EXPECT_NEAR(c.start, probed.chapters[i - 1].end, 0.002) << c.title;
            }
        }
        // The first heading is what the document begins with.
        if (!probed.chapters.empty()) {
            EXPECT_LT(probed.chapters.front().start, 1.0);
        }
        return probed.chapters;
    }

    // Both files of a document have their chapters at the same times (the
    // first may be drawn to the start of the file).
    static void ExpectSameTimes(const std::vector<Chapter> &mp3, const std::vector<Chapter> &m4b)
    {
        ASSERT_EQ(mp3.size(), m4b.size());
        for (size_t i = 1; i < mp3.size(); ++i)
            EXPECT_NEAR(mp3[i].start, m4b[i].start, 0.05) << mp3[i].title;
    }

    static e2e::CServiceDevice *device;
    static fs::path sources;
};

e2e::CServiceDevice *AudiobookE2E::device = nullptr;
fs::path AudiobookE2E::sources;

TEST_F(AudiobookE2E, AnEpubOfADebianReferenceChapterGetsItsHeadingsAsChapters)
{
    ASSERT_TRUE(fs::exists(kReferencePage)) << "debian-reference-en is installed by the test command";
    const fs::path epub = sources / "anhang.epub";
    const std::vector<std::string> pandoc
        = { "--quiet", "-f", "html", "-t", "epub", kReferencePage.string(), "-o", epub.string() };
    ASSERT_EQ(e2e::Run("/usr/bin/pandoc", pandoc), 0);
    const auto mp3 = ExpectChapters(Convert(epub, 1), kReferenceHeadings);
    const auto m4b = ExpectChapters(Convert(epub, 5), kReferenceHeadings);
    ExpectSameTimes(mp3, m4b);
}

TEST_F(AudiobookE2E, APdfGetsItsOutlineAsChapters)
{
    const fs::path pdf = sources / "gliederung.pdf";
    std::ofstream(pdf, std::ios::binary) << fixtures::PdfWithOutline();
    const auto mp3 = ExpectChapters(Convert(pdf, 1), kOutlineHeadings);
    const auto m4b = ExpectChapters(Convert(pdf, 5), kOutlineHeadings);
    ExpectSameTimes(mp3, m4b);
}

} // namespace
