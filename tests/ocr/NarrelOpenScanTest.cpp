// narrel-open on scans and photos, as a user runs it, on a temporary device
// with the suite's folders: a scanned PDF and a photo are recognised and
// placed as text, the reading's end stops a long recognition, and bad
// pictures place nothing and say why.
#include "Fixtures.h"
#include "GrowingDocument.h"
#include "ScanFixtures.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char Home[] = "Korvex-GMBH/Quillon/";

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// narrel-open started with its standard output and error in one pipe.
class CTool
{
public:
    explicit CTool(const std::vector<std::string> &args)
    {
        const std::string tool = (fs::path(std::getenv("NARREL_BUILD_DIR")) / "bin" / "narrel-open").string();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<std::string> all { tool };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~CTool()
    {
        if (m_pid > 0)
            Wait();
    }
    // Its exit status once it ended; everything it wrote in `output`.
    int Wait()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_out, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, static_cast<size_t>(n));
        ::close(m_out);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

class NarrelOpenScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_device = std::make_unique<CTempDevice>();
        for (const char *folder : { "KVPollingIn", "KVPollingOut", "NarrelData" })
            fs::create_directories(m_device->Host(std::string(Home) + folder));
        SettingsRecord r;
        r.ValSpeak = settings::DefaultValSpeak;
        settings::speak::dialogLanguage.Set(r.ValSpeak, 1); // English messages
        r.ValUsedLang = 2 | (1 << 6); // English
        r.ValWaitStart = 50;
        ASSERT_EQ(SaveSettings(r), 0);
        const std::u16string root = u"\\Korvex-GMBH\\Quillon\\";
        std::copy(root.begin(), root.end(), r.StrLangPath);
        ASSERT_EQ(SaveDataRoot(r), 0);
        m_sources = m_device->Root().parent_path() / (m_device->Root().filename().string() + "-scans");
        fs::create_directories(m_sources);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_sources, ec);
    }
    fs::path Source(const std::string &name, const std::string &bytes)
    {
        std::ofstream(m_sources / name, std::ios::binary) << bytes;
        return m_sources / name;
    }
    fs::path In(const std::string &name) const { return m_device->Host(std::string(Home) + "KVPollingIn/" + name); }
    size_t Placed(const char *folder = "KVPollingIn") const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(m_device->Host(std::string(Home) + folder)))
            ++count;
        return count;
    }

    std::unique_ptr<CTempDevice> m_device;
    fs::path m_sources;
};

std::string Png(const QString &text, const scans::Look &look = {})
{
    return scans::Encode(scans::Page(text, look), "PNG");
}

// Three pages of a scanned letter as a PDF without text: every page is read,
// in order, and the hand-over ends with the text complete and no marker left.
TEST_F(NarrelOpenScan, AScannedPdfIsPlacedAsTextPageByPage)
{
    const QStringList pages = { QStringLiteral("Dear Mrs Walker, thank you for your letter of the third of March."),
        QStringLiteral("We have checked your account and found that the payment arrived on time."),
        QStringLiteral("Please keep this letter with your papers. Yours sincerely, the office.") };
    std::vector<std::string> pictures;
    for (const QString &page : pages)
        pictures.push_back(Png(page));
    CTool tool({ Source("brief.pdf", fixtures::ScannedPdf(pictures)).string() });
    ASSERT_EQ(tool.Wait(), 0) << tool.Output();
    for (const char *line : { "page 1 of 3 recognised", "page 3 of 3 recognised", "3 of 3 pages recognised" })
        EXPECT_NE(tool.Output().find(line), std::string::npos) << tool.Output();
    const std::string text = ReadFile(In("BRIEF.TXT"));
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF")) << text;
    const QString found = QString::fromUtf8(text.c_str() + 3);
    EXPECT_GE(scans::WordRecall(pages.join(u' '), found), 0.97) << text;
    // In their order.
    EXPECT_LT(found.indexOf(QStringLiteral("Walker")), found.indexOf(QStringLiteral("payment")));
    EXPECT_LT(found.indexOf(QStringLiteral("payment")), found.indexOf(QStringLiteral("sincerely")));
    EXPECT_FALSE(growing::StillGrowing(u"\\Korvex-GMBH\\Quillon\\KVPollingIn\\BRIEF.TXT"));
    EXPECT_EQ(Placed(), 1u); // the text alone: no marker, no temporary file
}

// A PDF whose second page is a scan between two pages of text: the text
// pages are read as text, the scan recognised, in the order of the pages.
TEST_F(NarrelOpenScan, APdfWithAScannedPageAmongTextPagesIsReadInOrder)
{
    const QString scanned = QStringLiteral("The scanned page in the middle holds the signed form.");
    const std::vector<std::string> texts
        = { "The first page is typed text of the report.", "", "The last page is typed text as well." };
    CTool tool({ Source("gemischt.pdf", fixtures::ScannedPdf({ "", Png(scanned), "" }, texts)).string() });
    ASSERT_EQ(tool.Wait(), 0) << tool.Output();
    const QString found = QString::fromUtf8(ReadFile(In("GEMISCHT.TXT")).c_str());
    const QString all = QString::fromStdString(texts[0]) + u' ' + scanned + u' ' + QString::fromStdString(texts[2]);
    EXPECT_GE(scans::WordRecall(all, found), 0.97) << found.toStdString();
    EXPECT_LT(found.indexOf(QStringLiteral("report")), found.indexOf(QStringLiteral("signed")));
    EXPECT_LT(found.indexOf(QStringLiteral("signed")), found.indexOf(QStringLiteral("well")));
}

// A conversion places the text and its conversion job; a photo too dark for
// any text places nothing, says why with the advice to take it again, and is
// logged.
TEST_F(NarrelOpenScan, ConvertsAndSaysWhyAPhotoHoldsNoText)
{
    CTool convert(
        { "--convert", Source("rechnung.jpg", scans::Encode(scans::Page(scans::TextOf(1)), "JPEG")).string() });
    ASSERT_EQ(convert.Wait(), 0) << convert.Output();
    EXPECT_NE(convert.Output().find("conversion job"), std::string::npos) << convert.Output();
    const std::string converted = ReadFile(m_device->Host(std::string(Home) + "NarrelData/RECHNUNG.TXT"));
    EXPECT_GE(scans::WordRecall(scans::TextOf(1), QString::fromUtf8(converted.c_str())), 0.97) << converted;

    QImage dark(1600, 1200, QImage::Format_Grayscale8);
    dark.fill(QColor(12, 12, 12));
    CTool photo({ Source("dunkel.png", scans::Encode(dark, "PNG")).string() });
    ASSERT_EQ(photo.Wait(), 1) << photo.Output();
    EXPECT_NE(photo.Output().find("no text was found: The picture is too dark"), std::string::npos) << photo.Output();
    EXPECT_NE(photo.Output().find("Please take it again; nothing was placed."), std::string::npos) << photo.Output();
    EXPECT_EQ(Placed(), 0u);
    const std::string log = m_device->ReadHostFile("today.log");
    EXPECT_NE(log.find("dunkel.png: no text found on page 1: the picture is too dark"), std::string::npos) << log;
}

// A one-page letter is recognised in bands by several workers at once; a
// paragraph that runs across a band's edge is still one paragraph in the
// text placed, and the letter has as many paragraphs as it was drawn with.
TEST_F(NarrelOpenScan, ALetterRecognisedInBandsKeepsItsParagraphs)
{
    const QString paragraph = scans::TextOf(2);
    const QStringList paragraphs = { paragraph + u' ' + paragraph + u' ' + paragraph, paragraph, paragraph };
    CTool convert({ "--convert", Source("bands.png", Png(paragraphs.join(QStringLiteral("\n\n")))).string() });
    ASSERT_EQ(convert.Wait(), 0) << convert.Output();
    const std::string converted = ReadFile(m_device->Host(std::string(Home) + "NarrelData/BANDS.TXT"));
    const QString text = QString::fromUtf8(converted.c_str()).remove(QChar(0xFEFF)).trimmed();
    EXPECT_GE(scans::WordRecall(paragraphs.join(u' '), text), 0.98) << converted;
    QStringList found = text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(found.size(), paragraphs.size()) << converted;
    for (qsizetype i = 0; i < found.size(); ++i)
        EXPECT_GE(scans::WordRecall(paragraphs[i], found[i]), 0.98) << found[i].toStdString();
}

// A French letter while the job's language is English: the first page's
// language is found, and the letter recognised again with French data, whose
// accents the English data does not know; the conversion job is in French.
TEST_F(NarrelOpenScan, ALetterInAnotherLanguageIsRecognisedInThatLanguage)
{
    CScopedEnv detection("NARREL_DETECT_LANGUAGE", "1"); // the test command turns it off for all others
    CTool tool({ "--convert", Source("lettre.png", Png(scans::TextOf(3))).string() });
    ASSERT_EQ(tool.Wait(), 0) << tool.Output();
    EXPECT_NE(tool.Output().find("in the language found (French)"), std::string::npos) << tool.Output();
    const std::string text = ReadFile(m_device->Host(std::string(Home) + "NarrelData/LETTRE.TXT"));
    for (const char *word : { "reçu", "février", "Après", "vérification" })
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
}

// When the service is done with the document before its last page (the user
// stopped the reading: the marker goes), the recognition stops at once.
TEST_F(NarrelOpenScan, TheReadingsEndStopsTheRecognition)
{
    std::vector<std::string> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.push_back(Png(scans::TextOf(2)));
    // One worker, so the pages come one after another.
    ASSERT_EQ(std::system(("'" + (fs::path(std::getenv("NARREL_BUILD_DIR")) / "bin" / "narrel-reg").string()
                  + "' set 'SOFTWARE\\Korvex-GMBH\\Narrel' ValWavWorkers dword 1 >/dev/null")
                              .c_str()),
        0);
    CTool tool({ Source("buch.pdf", fixtures::ScannedPdf(pictures)).string() });
    const fs::path placed = In("BUCH.TXT");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(placed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(placed));
    growing::End(u"\\Korvex-GMBH\\Quillon\\KVPollingIn\\BUCH.TXT");
    ASSERT_EQ(tool.Wait(), 0) << tool.Output();
    EXPECT_NE(tool.Output().find("the reading ended, so the recognition stopped"), std::string::npos) << tool.Output();
    EXPECT_EQ(tool.Output().find("page 12 of 12 recognised"), std::string::npos) << tool.Output();
}

// The PNG header of a picture of w x h pixels, with nothing after it.
std::string PngHeader(uint32_t w, uint32_t h)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(13);
    png += "IHDR";
    be32(w);
    be32(h);
    png += std::string("\x08\x00\x00\x00\x00", 5);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < png.size(); ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    be32(crc ^ 0xFFFFFFFFu);
    return png + std::string(64, '\0');
}

// Each refusal says why, and nothing is placed.
TEST_F(NarrelOpenScan, RefusesWhatCannotBeRecognised)
{
    const std::string photo = scans::Encode(scans::Page(scans::TextOf(2)), "JPEG");
    const fs::path fifo = m_sources / "foto.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path noData = m_sources / "tessdata";
    fs::create_directories(noData);

    struct Case
    {
        const char *name;
        fs::path file;
        const char *message;
        bool withoutLanguagePack = false;
    };
    const Case cases[] = {
        { "a decompression bomb", Source("bombe.png", PngHeader(30000, 30000)),
            "900 megapixels large; pictures of more than 100 megapixels a page are not read" },
        { "a cut-off photo", Source("halb.jpg", photo.substr(0, 600)), "cannot be decoded (the file is damaged)" },
        { "a damaged picture", Source("kaputt.tif", std::string("II*\0", 4) + std::string(100, '\x7f')),
            "the TIFF file is damaged or incomplete" },
        { "a FIFO", fifo, "it is not a file" },
        { "no language pack", Source("brief.jpg", photo),
            "install the Debian package tesseract-ocr-eng (sudo apt install tesseract-ocr-eng)", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withoutLanguagePack)
            ::setenv("TESSDATA_PREFIX", noData.c_str(), 1);
        CTool tool({ c.file.string() });
        const int status = tool.Wait();
        ::unsetenv("TESSDATA_PREFIX");
        EXPECT_EQ(status, 1) << tool.Output();
        EXPECT_NE(tool.Output().find(c.message), std::string::npos) << tool.Output();
        EXPECT_NE(tool.Output().find("nothing was placed"), std::string::npos) << tool.Output();
        EXPECT_EQ(Placed(), 0u);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the drawn pages, Qt's PDF writer
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
