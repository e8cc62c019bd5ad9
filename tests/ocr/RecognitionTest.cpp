// The recognition of drawn scans: words found in each language and at both
// resolutions, pages turned upright, pictures that hold no legible text told
// apart, bad files refused before they are decoded, and the worker processes
// handing on pages in order and stopping when asked.
#include "PageRecognizer.h"
#include "PageSource.h"
#include "RecognitionPool.h"
#include "ScanFixtures.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString Joined(const ocr::RecognisedPage &page)
{
    QStringList lines;
    for (const ocr::RecognisedLine &line : page.lines)
        lines << line.text;
    return lines.join(QLatin1Char(' '));
}

class Recognition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("narrel-ocr-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string File(const std::string &name, const std::string &bytes)
    {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // The page recognised in this process, as a worker does it.
    ocr::RecognisedPage Recognise(const QImage &image, uint32_t language)
    {
        const std::string path = File("page.png", scans::Encode(image, "PNG"));
        ocr::CPageSource source;
        std::string why;
        EXPECT_TRUE(source.Open(path, ocr::ScanKind::Png, why)) << why;
        ocr::DecodedPage decoded = source.Page(0);
        EXPECT_TRUE(decoded.pix) << decoded.detail;
        ocr::CPageRecognizer &recognizer = RecognizerFor(language);
        return decoded.pix ? recognizer.Recognise(decoded.pix.get(), decoded.dpi) : ocr::RecognisedPage {};
    }
    ocr::CPageRecognizer &RecognizerFor(uint32_t language)
    {
        auto &recognizer = m_recognizers[language];
        if (!recognizer) {
            recognizer = std::make_unique<ocr::CPageRecognizer>();
            std::string why;
            EXPECT_TRUE(recognizer->Init(ocr::TesseractLanguage(language), why)) << why;
        }
        return *recognizer;
    }

    fs::path m_folder;
    std::map<uint32_t, std::unique_ptr<ocr::CPageRecognizer>> m_recognizers;
};

// A scanned letter in each language at 300 and at 150 dpi, laid in a degree
// askew, slightly out of focus and with dust on it.
TEST_F(Recognition, FindsTheWordsOfEveryLanguageAtBothResolutions)
{
    struct Case
    {
        int dpi;
        double least;
    };
    for (const Case c : { Case { 300, 0.98 }, Case { 150, 0.97 } }) {
        for (uint32_t language = 1; language <= 5; ++language) {
            SCOPED_TRACE("language " + std::to_string(language) + " at " + std::to_string(c.dpi) + " dpi");
            scans::Look look;
            look.dpi = c.dpi;
            look.skewDegrees = 1;
            look.blurred = true;
            look.speckled = true;
            const QString text = scans::TextOf(static_cast<int>(language));
            const ocr::RecognisedPage page = Recognise(scans::Page(text, look), language);
            EXPECT_EQ(page.problem, ocr::PageProblem::None);
            const QString found = Joined(page);
            EXPECT_GE(scans::WordRecall(text, found), c.least) << found.toStdString();
            EXPECT_FALSE(page.HardToRead()) << page.meanConfidence;
        }
    }
}

// A page fed in sideways or upside down is turned upright before it is read.
TEST_F(Recognition, TurnsThePageUpright)
{
    for (const int turns : { 1, 2, 3 }) {
        SCOPED_TRACE(std::to_string(turns * 90) + " degrees");
        scans::Look look;
        look.quarterTurns = turns;
        const QString text = scans::TextOf(1);
        const ocr::RecognisedPage page = Recognise(scans::Page(text, look), 1);
        EXPECT_EQ(page.rotation, (360 - turns * 90) % 360);
        EXPECT_GE(scans::WordRecall(text, Joined(page)), 0.97) << Joined(page).toStdString();
    }
}

// Pictures without legible text: each says why, so the user can take it again.
TEST_F(Recognition, TellsWhyAPictureHoldsNoText)
{
    QImage blank(1800, 1200, QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    QImage dark = scans::Page(scans::TextOf(2));
    // A photo taken without light: the sensor's noise, and the page lost in it.
    dark.fill(QColor(20, 20, 20));
    {
        QPainter painter(&dark);
        painter.setPen(QColor(23, 23, 23));
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 40));
        painter.drawText(QPointF(150, 300), QStringLiteral("barely visible"));
    }
    QRandomGenerator noise(7);
    for (int y = 0; y < dark.height(); ++y) {
        uchar *row = dark.scanLine(y);
        for (int x = 0; x < dark.width(); ++x)
            row[x] = static_cast<uchar>(row[x] + noise.bounded(12));
    }
    QImage blurred = scans::Page(scans::TextOf(2));
    blurred
        = blurred.scaled(blurred.width() / 24, blurred.height() / 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .scaled(blurred.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage small = scans::Page(scans::TextOf(2)).scaled(240, 160);

    struct Case
    {
        const char *name;
        QImage image;
        ocr::PageProblem problem;
    };
    const Case cases[] = {
        { "blank", blank, ocr::PageProblem::NoText },
        { "dark", dark, ocr::PageProblem::TooDark },
        { "blurred", blurred, ocr::PageProblem::TooBlurred },
        { "small", small, ocr::PageProblem::TooSmall },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ocr::RecognisedPage page = Recognise(c.image, 2);
        EXPECT_EQ(page.problem, c.problem) << Joined(page).toStdString();
        EXPECT_TRUE(page.lines.empty());
    }
}

// The PNG header of a picture of w x h pixels, without its pixels.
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
    png += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey
    // The chunk's CRC-32 over its type and data.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < png.size(); ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    be32(crc ^ 0xFFFFFFFFu);
    return png + std::string(64, '\0'); // the start of pixels that are never read
}

// Bad files: a picture too large for any page refused from its header alone,
// a damaged one refused at its header or when its pixels run out.
TEST_F(Recognition, RefusesBadPictures)
{
    const std::string good = scans::Encode(scans::Page(scans::TextOf(1)), "PNG");
    struct Case
    {
        const char *name;
        std::string bytes;
        ocr::SourceError atOpen, atPage;
    };
    const Case cases[] = {
        { "20000 x 20000 pixels", PngHeader(20000, 20000), ocr::SourceError::TooLarge, ocr::SourceError::None },
        { "no header", std::string("\x89PNG\r\n\x1a\n") + std::string(64, 'x'), ocr::SourceError::Damaged,
            ocr::SourceError::None },
        { "cut off", good.substr(0, good.size() / 3), ocr::SourceError::None, ocr::SourceError::Damaged },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ocr::CPageSource source;
        std::string why;
        const bool opened = source.Open(File("bad.png", c.bytes), ocr::ScanKind::Png, why);
        EXPECT_EQ(source.Error(), c.atOpen) << why;
        EXPECT_EQ(opened, c.atOpen == ocr::SourceError::None);
        if (c.atOpen == ocr::SourceError::TooLarge) {
            EXPECT_NE(why.find("megapixels"), std::string::npos) << why;
        }
        if (opened) {
            EXPECT_EQ(source.Page(0).error, c.atPage);
        }
    }
}

// Unasked, the workers leave one core to the speech once there are four or
// more; an asked count is kept within the cores; never more than the pages,
// but a short scan gets as many as its first page has bands.
TEST(RecognitionWorkers, CountFitsTheCoresAndThePages)
{
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own))
            cpus.push_back(cpu);
    struct Case
    {
        int cores;
        unsigned wanted;
        int pages;
        int workers;
    };
    const Case cases[] = { { 1, 0, 10, 1 }, { 2, 0, 10, 2 }, { 3, 0, 10, 3 }, { 4, 0, 10, 3 }, { 8, 0, 10, 7 },
        { 8, 0, 3, 3 }, { 8, 8, 100, 8 }, { 2, 4, 100, 2 }, { 8, 1, 100, 1 }, { 8, 0, 0, 1 }, { 8, 0, 1, 3 },
        { 8, 0, 2, 3 }, { 2, 0, 1, 2 }, { 8, 1, 1, 1 } };
    int tried = 0;
    for (const Case &c : cases) {
        if (c.cores > static_cast<int>(cpus.size()))
            continue;
        SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.wanted) + " wanted, "
            + std::to_string(c.pages) + " pages");
        int count = -1;
        // A thread of its own, so the test's own cores stay as they are.
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int i = 0; i < c.cores; ++i)
                CPU_SET(cpus[i], &set);
            if (::sched_setaffinity(0, sizeof set, &set) == 0)
                count = ocr::WorkerCount(c.wanted, c.pages);
        }).join();
        EXPECT_EQ(count, c.workers);
        ++tried;
    }
    EXPECT_GE(tried, 2);
}

// Where a page is cut into bands, on pictures of rows and columns of ink: the
// cut lies in the middle of the blank rows nearest to a third of the height;
// a cut without blank rows near it, or with columns of text beside it, is
// dropped and the band above takes that part.
TEST(RecognitionBands, CutsLieInBlankRowsAwayFromColumns)
{
    constexpr int W = 1000, H = 1200;
    struct Ink
    {
        int left, top, right, bottom;
    };
    struct Case
    {
        const char *what;
        std::vector<Ink> inks;
        std::vector<int> cuts;
        std::vector<std::pair<int, int>> rows; // per band, -1 -1 for an empty one
    };
    // Lines of text 30 rows high with 10 blank rows between them, from row 10 on.
    std::vector<Ink> lines;
    for (int top = 10; top + 30 <= H; top += 40)
        lines.push_back({ 100, top, 900, top + 30 });
    std::vector<Ink> columns; // two columns with their lines side by side
    for (int top = 10; top + 30 <= H; top += 40) {
        columns.push_back({ 100, top, 450, top + 30 });
        columns.push_back({ 550, top, 900, top + 30 });
    }
    std::vector<Ink> columnsBelow = { { 100, 0, 900, 600 } }; // the lower half in columns
    for (int top = 600; top + 30 <= H; top += 40) {
        columnsBelow.push_back({ 100, top + 10, 450, top + 40 });
        columnsBelow.push_back({ 550, top + 10, 900, top + 40 });
    }
    const Case cases[] = {
        // Nominal cuts at rows 400 and 800 fall into lines (370..400, 770..800
        // are ink up to 399 and 799): the nearest blank rows are 400 and 800,
        // the middles of their runs 404 and 804.
        { "lines", lines, { 404, 804 }, { { 0, 404 }, { 404, 804 }, { 804, H } } },
        { "ink throughout", { { 0, 0, W, H } }, { -1, -1 }, { { 0, H }, { -1, -1 }, { -1, -1 } } },
        // The only blank rows are far from the first nominal cut, near the second.
        { "ink down to row 780", { { 100, 0, 900, 780 }, { 100, 830, 900, H } }, { -1, 804 },
            { { 0, 804 }, { -1, -1 }, { 804, H } } },
        { "in columns", columns, { -1, -1 }, { { 0, H }, { -1, -1 }, { -1, -1 } } },
        { "columns below one block", columnsBelow, { -1, -1 }, { { 0, H }, { -1, -1 }, { -1, -1 } } },
        { "blank", {}, { 599, 599 }, { { 0, 599 }, { -1, -1 }, { 599, H } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pix *pix = pixCreate(W, H, 8);
        ASSERT_TRUE(pix);
        pixSetAllArbitrary(pix, 255);
        for (const Ink &ink : c.inks) {
            BOX *box = boxCreate(ink.left, ink.top, ink.right - ink.left, ink.bottom - ink.top);
            pixClearInRect(pix, box);
            boxDestroy(&box);
        }
        EXPECT_EQ(ocr::BandCuts(pix, 3), c.cuts);
        const std::vector<int> cuts = ocr::BandCuts(pix, 3);
        for (int b = 0; b < 3; ++b) {
            int top = -1, bottom = -1;
            if (!ocr::BandRows(cuts, H, b, top, bottom))
                top = bottom = -1;
            EXPECT_EQ(std::make_pair(top, bottom), c.rows[static_cast<size_t>(b)]) << "band " << b;
        }
        pixDestroy(&pix);
    }
}

// A page of several paragraphs recognised in three bands, one cut falling
// between two lines of a paragraph: the bands' lines joined hold the words of
// the whole page recognised at once, in their order, with their boxes on the
// page, and the band that took a paragraph's continuation does not start a
// paragraph of its own when the page is laid out (its line's gap to the one
// above is the paragraph's line gap).
TEST_F(Recognition, APageInBandsReadsAsTheWholePage)
{
    const QString paragraph = scans::TextOf(2);
    // The first paragraph runs over more than half of the page, so the first
    // cut, a third of the way down, falls between two of its lines.
    const QString text = paragraph + u' ' + paragraph + u' ' + paragraph + QStringLiteral("\n\n") + paragraph
        + QStringLiteral("\n\n") + paragraph;
    scans::Look clean;
    scans::Look scanned;
    scanned.skewDegrees = 0.8;
    scanned.blurred = true;
    scanned.speckled = true;
    for (const scans::Look &look : { clean, scanned }) {
        SCOPED_TRACE(look.speckled ? "scanned" : "clean");
        const std::string path = File("bands.png", scans::Encode(scans::Page(text, look), "PNG"));
        ocr::CPageSource source;
        std::string why;
        ASSERT_TRUE(source.Open(path, ocr::ScanKind::Png, why)) << why;
        ocr::DecodedPage decoded = source.Page(0);
        ASSERT_TRUE(decoded.pix) << decoded.detail;
        ocr::CPageRecognizer &recognizer = RecognizerFor(2);
        const ocr::RecognisedPage whole = recognizer.Recognise(decoded.pix.get(), decoded.dpi);
        std::vector<ocr::RecognisedPage> bands;
        for (int b = 0; b < 3; ++b)
            bands.push_back(recognizer.Recognise(decoded.pix.get(), decoded.dpi, { b, 3 }));
        const ocr::RecognisedPage joined = ocr::JoinBands(bands);
        ASSERT_EQ(joined.problem, ocr::PageProblem::None);
        for (const ocr::RecognisedPage &band : bands)
            EXPECT_FALSE(band.lines.empty()) << "a band without lines: its cut was dropped";
        EXPECT_EQ(joined.height, whole.height);
        EXPECT_GE(scans::WordRecall(Joined(whole), Joined(joined)), 0.99) << Joined(joined).toStdString();
        EXPECT_GE(scans::WordRecall(Joined(joined), Joined(whole)), 0.99) << Joined(whole).toStdString();
        EXPECT_GE(scans::WordRecall(text, Joined(joined)), 0.98);
        // The lines stand in page order, top to bottom.
        for (size_t i = 1; i < joined.lines.size(); ++i)
            EXPECT_LT(joined.lines[i - 1].top, joined.lines[i].top) << joined.lines[i].text.toStdString();
        // At least one band begins inside a paragraph: its first line is as
        // far below the line above as the lines of a paragraph are (a blank
        // line between paragraphs makes that twice as far).
        std::vector<int> pitches;
        for (size_t i = 1; i < whole.lines.size(); ++i)
            pitches.push_back(whole.lines[i].top - whole.lines[i - 1].top);
        ASSERT_FALSE(pitches.empty());
        std::sort(pitches.begin(), pitches.end());
        const int pitch = pitches[pitches.size() / 2];
        int insideParagraph = 0;
        size_t seen = bands[0].lines.size();
        for (size_t b = 1; b < bands.size(); ++b) {
            if (!bands[b].lines.empty() && seen > 0) {
                const int distance = bands[b].lines.front().top - joined.lines[seen - 1].top;
                insideParagraph += distance <= pitch + pitch / 2 ? 1 : 0;
            }
            seen += bands[b].lines.size();
        }
        EXPECT_GE(insideParagraph, 1) << "no cut fell inside a paragraph";
    }
}

// A worker is any program started under the option: one that sends bytes that
// are no message (a number that is none, a length below zero, a header
// without end, a page it was not asked for, numbers out of range) is ended at
// once, and its pages come as failed rather than the caller waiting or dying.
TEST_F(Recognition, AWorkerSendingNoMessageIsEndedAndItsPagesFail)
{
    const std::string replies[] = { "ERROR x\n", "READY\nPAGE 0 0 91 0 12 3508 -5\nabc",
        "READY\n" + std::string(1000, 'x'), "READY\nERROR 99999999999999999999999\n", "READY\nPAGE 7 0 91 0 1 100 0\n",
        "READY\nPAGE 0 0 91 45 1 100 0\n", "READY\nPAGE 0 0 900 0 1 100 0\n" };
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string &reply : replies) {
        SCOPED_TRACE(reply.substr(0, 40));
        const std::string sent = File("reply", reply);
        // It says its piece, then waits as a worker would for its next command.
        const std::string script = File("worker.sh", "#!/bin/sh\ncat '" + sent + "'\nexec sleep 600\n");
        fs::permissions(script, fs::perms::owner_all);
        ocr::CRecognitionPool::Options options;
        options.program = script;
        options.language = "eng";
        options.kind = ocr::ScanKind::Png;
        options.documentFd = fd;
        options.pages = 2;
        options.workers = 1;
        std::vector<ocr::RecognisedPage> pages;
        std::string why;
        const auto end = ocr::CRecognitionPool().Run(
            options,
            [&](int, const ocr::RecognisedPage &page) {
                pages.push_back(page);
                return true;
            },
            [] { return true; }, why);
        EXPECT_NE(end, ocr::CRecognitionPool::End::Stopped);
        ASSERT_EQ(pages.size(), 2u);
        for (const ocr::RecognisedPage &page : pages) {
            EXPECT_EQ(page.problem, ocr::PageProblem::Failed);
            EXPECT_FALSE(page.detail.empty());
        }
    }
    ::close(fd);
}

// The first page is what the user waits for: it is cut into bands, each
// recognised by a worker of its own at the caller's priority, every other
// worker runs lower, so the later pages of a long document cannot hold it up
// on shared cores. Each page (or band) of these workers tells the process, the
// priority and the band it was recognised in.
TEST_F(Recognition, TheFirstPageIsRecognisedInBandsAtTheCallersPriorityTheOthersLower)
{
    const std::string script = File("worker.sh",
        "#!/bin/sh\n"
        "printf 'READY\\n'\n"
        "while read command page band bands; do\n"
        "  sleep 0.3\n"
        "  line=\"1 0 0 10 10 $$ $(nice) ${band:-whole}/${bands:-1}\"\n"
        "  printf 'PAGE %s 0 90 0 2 100 %s\\n%s\\n' \"$page\" $(( ${#line} + 1 )) \"$line\"\n"
        "done\n");
    fs::permissions(script, fs::perms::owner_all);
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ocr::CRecognitionPool::Options options;
    options.program = script;
    options.language = "eng";
    options.kind = ocr::ScanKind::Tiff;
    options.documentFd = fd;
    options.pages = 8;
    options.workers = 5;
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    if (own > 14)
        GTEST_SKIP() << "the test runs at the lowest priorities already";
    struct Part
    {
        QString worker, band;
        int priority;
    };
    std::vector<std::vector<Part>> pages; // per page, its lines: who recognised them
    std::string why;
    const auto end = ocr::CRecognitionPool().Run(
        options,
        [&](int, const ocr::RecognisedPage &page) {
            std::vector<Part> parts;
            for (const ocr::RecognisedLine &line : page.lines) {
                const QStringList fields = line.text.split(QLatin1Char(' '));
                parts.push_back({ fields.value(0), fields.value(2), fields.value(1, QStringLiteral("-100")).toInt() });
            }
            pages.push_back(parts);
            return true;
        },
        [] { return true; }, why);
    ::close(fd);
    ASSERT_EQ(end, ocr::CRecognitionPool::End::Done) << why;
    ASSERT_EQ(pages.size(), 8u);
    // The first page: three bands in order, each from a worker of its own at the caller's priority.
    ASSERT_EQ(pages[0].size(), 3u);
    std::set<QString> bandWorkers;
    for (size_t b = 0; b < pages[0].size(); ++b) {
        EXPECT_EQ(pages[0][b].band, QString::number(b) + QStringLiteral("/3"));
        EXPECT_EQ(pages[0][b].priority, own);
        bandWorkers.insert(pages[0][b].worker);
    }
    EXPECT_EQ(bandWorkers.size(), 3u);
    std::set<QString> others;
    for (size_t i = 1; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].size(), 1u);
        const Part &part = pages[i][0];
        EXPECT_EQ(part.band, QStringLiteral("whole/1"));
        const bool bandWorker = bandWorkers.count(part.worker) != 0;
        EXPECT_EQ(part.priority, bandWorker ? own : own + 5) << part.worker.toStdString();
        if (!bandWorker)
            others.insert(part.worker);
    }
    EXPECT_GE(others.size(), 1u) << "only the first page's workers recognised pages";
}

// A worker only counts the pages of a scan its caller checked, so the first
// page is not kept waiting for the headers of all the others; a page too
// large is still refused, when it is decoded.
TEST_F(Recognition, CountedOnlyTheSizeOfAPageIsCheckedWhenItIsDecoded)
{
    const std::string path = (m_folder / "sizes.tiff").string();
    for (int i = 0; i < 2; ++i) {
        Pix *pix = pixCreate(i == 0 ? 100 : 400, i == 0 ? 100 : 400, 1);
        ASSERT_TRUE(pix);
        ASSERT_EQ(pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
    constexpr uint64_t limit = 50'000; // the first page's 10,000 pixels fit, the second's 160,000 do not
    std::string why;
    ocr::CPageSource checked;
    EXPECT_FALSE(checked.Open(path, ocr::ScanKind::Tiff, why, limit));
    EXPECT_EQ(checked.Error(), ocr::SourceError::TooLarge) << why;

    ocr::CPageSource counted;
    ASSERT_TRUE(counted.Open(path, ocr::ScanKind::Tiff, why, limit, false)) << why;
    EXPECT_EQ(counted.PageCount(), 2);
    EXPECT_EQ(counted.Page(0).error, ocr::SourceError::None);
    EXPECT_EQ(counted.Page(1).error, ocr::SourceError::TooLarge);

    // A PDF page 200 inches square is over the limit even at the lowest
    // resolution: refused when the pages are checked, and, counted only,
    // when it would be rendered, not rendered.
    std::string pdf = "%PDF-1.4\n";
    const char *objects[] = { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] >>" };
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 3; ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
        pdf += row;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const std::string huge = File("huge.pdf", pdf);
    ocr::CPageSource checkedPdf;
    EXPECT_FALSE(checkedPdf.Open(huge, ocr::ScanKind::Pdf, why, 4'000'000));
    EXPECT_EQ(checkedPdf.Error(), ocr::SourceError::TooLarge) << why;
    ocr::CPageSource countedPdf;
    ASSERT_TRUE(countedPdf.Open(huge, ocr::ScanKind::Pdf, why, 4'000'000, false)) << why;
    const ocr::DecodedPage page = countedPdf.Page(0);
    EXPECT_EQ(page.error, ocr::SourceError::TooLarge);
    EXPECT_FALSE(page.pix);
}

// A TIFF of three pages, recognised by two worker processes: the pages come in
// their order, each with its text, and a stop after the first ends the run.
TEST_F(Recognition, WorkersHandOnPagesInOrderAndStop)
{
    const QStringList texts = { QStringLiteral("The first page of the letter from the office."),
        QStringLiteral("The second page holds the bill."), QStringLiteral("The third page and the last one.") };
    const std::string path = (m_folder / "scan.tiff").string();
    for (int i = 0; i < texts.size(); ++i) {
        const std::string png = scans::Encode(scans::Page(texts[i]), "PNG");
        Pix *pix = pixReadMem(reinterpret_cast<const l_uint8 *>(png.data()), png.size());
        ASSERT_TRUE(pix);
        ASSERT_EQ(pixWriteTiff(path.c_str(), pix, IFF_TIFF_ZIP, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ocr::CRecognitionPool::Options options;
    options.program = (fs::path(std::getenv("NARREL_BUILD_DIR")) / "bin" / "narrel-open").string();
    options.language = "eng";
    options.kind = ocr::ScanKind::Tiff;
    options.documentFd = fd;
    options.pages = 3;
    options.workers = 2;

    struct Case
    {
        const char *name;
        int stopAfter; // pages handed on before the caller stops
        ocr::CRecognitionPool::End end;
    };
    for (const Case c : { Case { "to the end", 3, ocr::CRecognitionPool::End::Done },
             Case { "stopped after the first page", 1, ocr::CRecognitionPool::End::Stopped } }) {
        SCOPED_TRACE(c.name);
        std::vector<int> order;
        std::vector<QString> found;
        std::string why;
        const auto end = ocr::CRecognitionPool().Run(
            options,
            [&](int index, const ocr::RecognisedPage &page) {
                order.push_back(index);
                found.push_back(Joined(page));
                return static_cast<int>(order.size()) < c.stopAfter;
            },
            [] { return true; }, why);
        EXPECT_EQ(end, c.end) << why;
        ASSERT_EQ(order.size(), static_cast<size_t>(c.stopAfter));
        for (int i = 0; i < c.stopAfter; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_GE(scans::WordRecall(texts[i], found[i]), 0.99) << found[i].toStdString();
        }
    }

    // Without the language's data no worker starts, and the reason names the package.
    const fs::path empty = m_folder / "tessdata";
    fs::create_directories(empty);
    const std::string emptyPath = empty.string();
    CScopedEnv data("TESSDATA_PREFIX", emptyPath.c_str());
    std::string why;
    const auto end = ocr::CRecognitionPool().Run(
        options, [](int, const ocr::RecognisedPage &) { return true; }, [] { return true; }, why);
    EXPECT_EQ(end, ocr::CRecognitionPool::End::Failed);
    EXPECT_NE(why.find("tesseract-ocr-eng"), std::string::npos) << why;
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the drawn pages
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
