// narrel-ocr-bench NARREL_OPEN WORK [what...]: figures of the text recognition.
//   recall    word recall and seconds per page of full A4 pages drawn in each
//             language at 300 and 150 dpi (1 degree askew, blurred, speckled),
//             in this process on one core, and the `tesseract` command's on the same page
//   cores     a 10-page scan (TIFF, German, 300 dpi) through the workers on 1,
//             2, 8 and all cores: first page and whole time, against
//             `tesseract` run page by page; the first page of a 100-page scan
//   memory    peak memory of the recognition of 10 and of 500 pages (all
//             workers): the largest worker and the parent
//   manuals   PDF files (from NARREL_MANUALS, ':'-separated) rendered with
//             `pdftoppm -r 200`, recognised, against `pdftotext`'s words
//   sound     the first sound of a 10-page and of a 100-page scan (TIFF,
//             German, 300 dpi) handed to the running suite of
//             $NARREL_DEVICE_ROOT (reading without asking) by NARREL_OPEN on 8
//             cores (taskset; all cores where there are fewer): from starting
//             narrel-open to the first loud sample at the sound server's null
//             sink monitor ($NARREL_PULSE_MONITOR), narrel-open waking the
//             service's pickup as it places the first page (no pickup wait
//             counted, none left out); median of 3 each, the readings stopped
//             with narrel-stop beside NARREL_OPEN
// Run with OMP_THREAD_LIMIT=1 (the script does), so "one core" is one core.
#include "BenchSupport.h"
#include "PageRecognizer.h"
#include "PageSource.h"
#include "RecognitionPool.h"
#include "ScanFixtures.h"
#include "SettingsStore.h"

#include <leptonica/allheaders.h>

#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string g_tool;
fs::path g_work;

QString FullPage(int language)
{
    QString text;
    while (text.size() < 2600)
        text += scans::TextOf(language) + QLatin1Char(' ');
    return text;
}

QString Joined(const ocr::RecognisedPage &page)
{
    QStringList lines;
    for (const ocr::RecognisedLine &line : page.lines)
        lines << line.text;
    return lines.join(QLatin1Char(' '));
}

std::string Png(const QImage &image)
{
    return scans::Encode(image, "PNG");
}

// The words of the `tesseract` command on a file, and its time.
QString TesseractCommand(const fs::path &png, const std::string &language, double &ms)
{
    const fs::path out = g_work / "tess-out";
    const auto start = bench::Clock::now();
    bench::Run(
        { "sh", "-c", "tesseract '" + png.string() + "' '" + out.string() + "' -l " + language + " >/dev/null 2>&1" });
    ms = bench::Ms(bench::Clock::now() - start);
    return QString::fromUtf8(bench::ReadFile(out.string() + ".txt"));
}

void Recall()
{
    std::printf("recall: language dpi recall seconds-per-page | tesseract-command recall seconds\n");
    const char *names[] = { "", "German", "English", "French", "Spanish", "Italian" };
    for (int dpi : { 300, 150 }) {
        for (int language = 1; language <= 5; ++language) {
            scans::Look look;
            look.dpi = dpi;
            look.skewDegrees = 1;
            look.blurred = true;
            look.speckled = true;
            look.widthInches = 7.27; // an A4 page with 0.5 inch margins
            const QString text = FullPage(language);
            const fs::path png = g_work / ("page-" + std::to_string(language) + "-" + std::to_string(dpi) + ".png");
            bench::WriteFile(png, Png(scans::Page(text, look)));
            ocr::CPageRecognizer recognizer;
            std::string why;
            if (!recognizer.Init(ocr::TesseractLanguage(language), why)) {
                std::printf("  %s: %s\n", names[language], why.c_str());
                continue;
            }
            ocr::CPageSource source;
            source.Open(png.string(), ocr::ScanKind::Png, why);
            const auto start = bench::Clock::now();
            ocr::DecodedPage decoded = source.Page(0);
            const ocr::RecognisedPage page = recognizer.Recognise(decoded.pix.get(), decoded.dpi);
            const double ms = bench::Ms(bench::Clock::now() - start);
            double tessMs = 0;
            const QString tess = TesseractCommand(png, ocr::TesseractLanguage(language), tessMs);
            std::printf("  %-8s %3d %6.2f %% %5.2f s | %6.2f %% %5.2f s\n", names[language], dpi,
                100 * scans::WordRecall(text, Joined(page)), ms / 1000, 100 * scans::WordRecall(text, tess),
                tessMs / 1000);
            std::fflush(stdout);
        }
    }
}

// The first page as narrel-open recognises it on several workers: in three
// bands, joined; its words against the drawn text and against the page
// recognised whole, on the pages of the recall figures.
void BandsRecall()
{
    std::printf("bands: language dpi | recall whole, in 3 bands (joined) | bands kept | joined against whole\n");
    const char *names[] = { "", "German", "English", "French", "Spanish", "Italian" };
    for (int dpi : { 300, 150 }) {
        for (int language = 1; language <= 5; ++language) {
            scans::Look look;
            look.dpi = dpi;
            look.skewDegrees = 1;
            look.blurred = true;
            look.speckled = true;
            look.widthInches = 7.27;
            const QString text = FullPage(language);
            const fs::path png = g_work / ("bands-" + std::to_string(language) + "-" + std::to_string(dpi) + ".png");
            bench::WriteFile(png, Png(scans::Page(text, look)));
            ocr::CPageRecognizer recognizer;
            std::string why;
            if (!recognizer.Init(ocr::TesseractLanguage(language), why)) {
                std::printf("  %s: %s\n", names[language], why.c_str());
                continue;
            }
            ocr::CPageSource source;
            source.Open(png.string(), ocr::ScanKind::Png, why);
            ocr::DecodedPage decoded = source.Page(0);
            const ocr::RecognisedPage whole = recognizer.Recognise(decoded.pix.get(), decoded.dpi);
            std::vector<ocr::RecognisedPage> bands;
            int kept = 0;
            for (int b = 0; b < ocr::MaxBands; ++b) {
                bands.push_back(recognizer.Recognise(decoded.pix.get(), decoded.dpi, { b, ocr::MaxBands }));
                kept += bands.back().lines.empty() ? 0 : 1;
            }
            const ocr::RecognisedPage joined = ocr::JoinBands(bands);
            std::printf("  %-8s %3d | %6.2f %% %6.2f %% | %d of %d | %6.2f %%\n", names[language], dpi,
                100 * scans::WordRecall(text, Joined(whole)), 100 * scans::WordRecall(text, Joined(joined)), kept,
                ocr::MaxBands, 100 * scans::WordRecall(Joined(whole), Joined(joined)));
            std::fflush(stdout);
        }
    }
}

// A TIFF of `pages` pages, the drawn German pages in turn.
fs::path ScanOf(int pages, const std::vector<std::string> &pngs)
{
    const fs::path path = g_work / ("scan-" + std::to_string(pages) + ".tiff");
    if (fs::exists(path))
        return path;
    std::vector<Pix *> pix;
    for (const std::string &png : pngs)
        pix.push_back(pixReadMem(reinterpret_cast<const l_uint8 *>(png.data()), png.size()));
    for (int i = 0; i < pages; ++i)
        pixWriteTiff(path.c_str(), pix[i % pix.size()], IFF_TIFF_ZIP, i == 0 ? "w" : "a");
    for (Pix *p : pix)
        pixDestroy(&p);
    return path;
}

std::vector<std::string> GermanPages()
{
    std::vector<std::string> pngs;
    scans::Look look;
    look.skewDegrees = 1;
    look.speckled = true;
    look.widthInches = 7.27;
    for (int i = 0; i < 10; ++i) {
        // Ten different pages of German prose: the letter from a different start each.
        const QString text = FullPage(1).mid(i * 37) + FullPage(1).left(i * 37);
        pngs.push_back(Png(scans::Page(text, look)));
    }
    return pngs;
}

struct PoolRun
{
    double firstMs = -1, wholeMs = -1;
    int pages = 0;
};

PoolRun RunPool(const fs::path &tiff, int pages, int workers, int stopAfter = -1)
{
    const int fd = ::open(tiff.c_str(), O_RDONLY | O_CLOEXEC);
    ocr::CRecognitionPool::Options options;
    options.program = g_tool;
    options.language = "deu";
    options.kind = ocr::ScanKind::Tiff;
    options.documentFd = fd;
    options.pages = pages;
    options.workers = workers;
    PoolRun run;
    const auto start = bench::Clock::now();
    std::string why;
    ocr::CRecognitionPool().Run(
        options,
        [&](int, const ocr::RecognisedPage &) {
            if (run.pages++ == 0)
                run.firstMs = bench::Ms(bench::Clock::now() - start);
            return stopAfter < 0 || run.pages < stopAfter;
        },
        [] { return true; }, why);
    run.wholeMs = bench::Ms(bench::Clock::now() - start);
    ::close(fd);
    return run;
}

// The cores this process may run on (an asked count is kept up to them).
int Cores()
{
    return ocr::WorkerCount(100'000, 100'000);
}

void CoresFigures()
{
    const std::vector<std::string> pngs = GermanPages();
    const fs::path ten = ScanOf(10, pngs);
    // `tesseract` page by page, as a user would run it on the ten pages.
    double tessMs = 0;
    for (size_t i = 0; i < pngs.size(); ++i) {
        const fs::path png = g_work / ("p" + std::to_string(i) + ".png");
        bench::WriteFile(png, pngs[i]);
        double ms = 0;
        TesseractCommand(png, "deu", ms);
        tessMs += ms;
    }
    std::printf("cores: 10-page scan, tesseract page by page %.2f s (%.2f s a page)\n", tessMs / 1000, tessMs / 10000);
    std::vector<int> counts = { 1, 2 };
    if (Cores() >= 8)
        counts.push_back(8);
    if (Cores() != 8 && Cores() > 2)
        counts.push_back(Cores());
    for (int workers : counts) {
        const PoolRun run = RunPool(ten, 10, workers);
        std::printf("  %2d workers: first page %.2f s, all 10 pages %.2f s, ratio to tesseract %.3f\n", workers,
            run.firstMs / 1000, run.wholeMs / 1000, run.wholeMs / tessMs);
        std::fflush(stdout);
    }
    const fs::path hundred = ScanOf(100, pngs);
    std::vector<double> hundredFirst, tenFirst;
    // As many workers as narrel-open starts when no number is asked for.
    for (int i = 0; i < 3; ++i) {
        tenFirst.push_back(RunPool(ten, 10, ocr::WorkerCount(0, 10), 1).firstMs);
        hundredFirst.push_back(RunPool(hundred, 100, ocr::WorkerCount(0, 100), 1).firstMs);
    }
    std::printf("  first page of a 100-page scan, %d workers: %.2f s (of a 10-page scan, %d workers: %.2f s), "
                "medians of 3, %d cores\n",
        ocr::WorkerCount(0, 100), bench::Median(hundredFirst) / 1000, ocr::WorkerCount(0, 10),
        bench::Median(tenFirst) / 1000, Cores());
}

// Peak memory of a recognition run in a child of its own: its own and its largest worker's.
void Memory(const fs::path &tiff, int pages)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const PoolRun run = RunPool(tiff, pages, ocr::WorkerCount(0, pages));
        rusage self {}, workers {};
        ::getrusage(RUSAGE_SELF, &self);
        ::getrusage(RUSAGE_CHILDREN, &workers);
        char line[200];
        const int n = std::snprintf(
            line, sizeof line, "%d %ld %ld %.1f", run.pages, self.ru_maxrss, workers.ru_maxrss, run.wholeMs / 1000);
        (void)!::write(fds[1], line, n);
        ::_exit(0);
    }
    ::close(fds[1]);
    char line[200] = {};
    (void)!::read(fds[0], line, sizeof line - 1);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    int done = 0;
    long parent = 0, worker = 0;
    double seconds = 0;
    std::sscanf(line, "%d %ld %ld %lf", &done, &parent, &worker, &seconds);
    std::printf("  %3d pages (%d done in %.1f s), %d workers: largest worker %.1f MB, parent %.1f MB\n", pages, done,
        seconds, ocr::WorkerCount(0, pages), worker / 1024.0, parent / 1024.0);
    std::fflush(stdout);
}

void MemoryFigures()
{
    const std::vector<std::string> pngs = GermanPages();
    std::printf("memory: peak resident memory\n");
    Memory(ScanOf(10, pngs), 10);
    Memory(ScanOf(500, pngs), 500);
}

QStringList Words(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral(R"([^\p{L}\p{N}]+)"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

void Manuals()
{
    const char *list = std::getenv("NARREL_MANUALS");
    if (!list || !*list) {
        std::printf("manuals: none given\n");
        return;
    }
    std::printf("manuals: PDF pages rendered at 200 dpi, recognised words found among pdftotext's\n");
    for (const QString &pdf : QString::fromUtf8(list).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const fs::path folder = g_work / ("manual-" + fs::path(pdf.toStdString()).stem().string());
        fs::create_directories(folder);
        bench::Run({ "pdftoppm", "-r", "200", "-gray", "-png", pdf.toStdString(), (folder / "p").string() });
        std::vector<fs::path> pages;
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png")
                pages.push_back(entry.path());
        std::sort(pages.begin(), pages.end());
        const fs::path tiff = folder / "pages.tiff";
        for (size_t i = 0; i < pages.size(); ++i) {
            Pix *pix = pixRead(pages[i].c_str());
            pixSetResolution(pix, 200, 200);
            pixWriteTiff(tiff.c_str(), pix, IFF_TIFF_ZIP, i == 0 ? "w" : "a");
            pixDestroy(&pix);
        }
        const int fd = ::open(tiff.c_str(), O_RDONLY | O_CLOEXEC);
        ocr::CRecognitionPool::Options options;
        options.program = g_tool;
        options.language = "eng";
        options.kind = ocr::ScanKind::Tiff;
        options.documentFd = fd;
        options.pages = static_cast<int>(pages.size());
        options.workers = Cores();
        long expected = 0, found = 0;
        std::string why;
        const auto start = bench::Clock::now();
        ocr::CRecognitionPool().Run(
            options,
            [&](int index, const ocr::RecognisedPage &page) {
                const fs::path text = folder / ("t" + std::to_string(index) + ".txt");
                const std::string n = std::to_string(index + 1);
                bench::Run({ "pdftotext", "-f", n, "-l", n, pdf.toStdString(), text.string() });
                QHash<QString, int> recognised;
                for (const QString &w : Words(Joined(page)))
                    ++recognised[w];
                for (const QString &w : Words(QString::fromUtf8(bench::ReadFile(text)))) {
                    ++expected;
                    if (recognised.value(w) > 0) {
                        --recognised[w];
                        ++found;
                    }
                }
                return true;
            },
            [] { return true; }, why);
        const double seconds = bench::Ms(bench::Clock::now() - start) / 1000;
        ::close(fd);
        std::printf("  %s: %zu pages, %ld of pdftotext's %ld words found, recall %.2f %% (%.1f s on %d workers)\n",
            fs::path(pdf.toStdString()).filename().c_str(), pages.size(), found, expected,
            expected ? 100.0 * found / expected : 0.0, seconds, Cores());
        std::fflush(stdout);
    }
}

// The null sink's monitor read on a thread of its own, with a silent stream
// played beside it so the sink runs while nothing else plays; notes when the
// first loud sample arrived after Arm.
class CFirstSound
{
public:
    static constexpr int Threshold = 500;
    CFirstSound()
    {
        m_silence = bench::Spawn({ "/usr/bin/pacat", "--playback", "--raw", "--format=s16le", "--rate=22050",
            "--channels=1", "--latency-msec=10", "/dev/zero" });
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const char *monitor = std::getenv("NARREL_PULSE_MONITOR");
        m_parec = bench::Spawn({ "/usr/bin/parec", "-d", monitor ? monitor : "narrel_null.monitor", "--format=s16le",
                                   "--rate=22050", "--channels=1", "--latency-msec=10", "--raw" },
            fds[1]);
        ::close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] {
            int16_t buffer[512];
            ssize_t n;
            while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
                m_samples += n / 2;
                if (!m_armed.load())
                    continue;
                for (ssize_t i = 0; i < n / 2; ++i) {
                    if (std::abs(buffer[i]) > Threshold) {
                        const auto now = bench::Clock::now();
                        m_lastLoud.store(now.time_since_epoch().count());
                        if (!m_heard.exchange(true))
                            m_heardAt = now;
                        break;
                    }
                }
            }
        });
    }
    ~CFirstSound()
    {
        for (pid_t pid : { m_parec, m_silence }) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_samples.load() > 0; }
    void Arm()
    {
        m_heard = false;
        m_lastLoud = 0;
        m_armed = true;
    }
    bool Heard(bench::Clock::time_point &at) const
    {
        if (!m_heard.load())
            return false;
        at = m_heardAt;
        return true;
    }
    // No loud sample for `quiet` (since armed).
    bool Silent(bench::Clock::duration quiet) const
    {
        const auto last = bench::Clock::time_point(bench::Clock::duration(m_lastLoud.load()));
        return bench::Clock::now() - last > quiet;
    }

private:
    pid_t m_silence = -1, m_parec = -1;
    int m_fd = -1;
    std::atomic<bool> m_armed { false }, m_heard { false };
    std::atomic<long> m_samples { 0 };
    std::atomic<bench::Clock::rep> m_lastLoud { 0 };
    bench::Clock::time_point m_heardAt;
    std::thread m_reader; // last: it ends before what it writes goes away
};

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto end = bench::Clock::now() + timeout;
    while (bench::Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

bool ServiceIdle()
{
    SettingsRecord r {};
    return LoadBusyFlag(r) == 0 && r.ValDoSpeak == 0;
}

// Whether a growing document's marker ("$~$<NAME>.TXT.GROWING") lies in the poll folder.
bool MarkerPlaced(const fs::path &inbox)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(inbox, ec)) {
        if (entry.path().filename().string().starts_with("$~$"))
            return true;
    }
    return false;
}

// Seconds from starting narrel-open on `scan` to its first sound (-1 when none
// came), and to the first page placed in `placed`.
double FirstSound(CFirstSound &sound, const fs::path &scan, const std::string &cores, double &placed)
{
    using namespace std::chrono_literals;
    if (!WaitFor(ServiceIdle, 120s))
        return -1;
    sound.Arm();
    const auto start = bench::Clock::now();
    std::vector<std::string> command = { g_tool, scan.string() };
    if (!cores.empty())
        command.insert(command.begin(), { "taskset", "-c", cores });
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t tool = bench::Spawn(command, devNull);
    ::close(devNull);
    bench::Clock::time_point heard;
    const fs::path inbox = fs::path(std::getenv("NARREL_DEVICE_ROOT")) / "Korvex-GMBH/Quillon/KVPollingIn";
    placed = -1;
    const bool got = WaitFor(
        [&] {
            if (placed < 0 && MarkerPlaced(inbox))
                placed = bench::Ms(bench::Clock::now() - start) / 1000;
            return sound.Heard(heard);
        },
        60s);
    // The reading, and with it the recognition, stopped as a user would stop it.
    const fs::path stop = fs::path(g_tool).parent_path() / "narrel-stop";
    for (int i = 0; i < 120 && ::waitpid(tool, nullptr, WNOHANG) != tool; ++i) {
        bench::Run({ stop.string() });
        std::this_thread::sleep_for(500ms);
    }
    if (::waitpid(tool, nullptr, WNOHANG) == 0) {
        ::kill(tool, SIGTERM);
        ::waitpid(tool, nullptr, 0);
    }
    WaitFor([&] { return ServiceIdle() && sound.Silent(500ms); }, 60s);
    return got ? bench::Ms(heard - start) / 1000 : -1;
}

void SoundFigures()
{
    if (!std::getenv("NARREL_DEVICE_ROOT")) {
        std::printf("sound: no NARREL_DEVICE_ROOT with a running suite; not measured\n");
        return;
    }
    const std::vector<std::string> pngs = GermanPages();
    const fs::path sources = g_work / "quellen";
    fs::create_directories(sources);
    std::string cores;
    int count = Cores();
    if (count >= 8) {
        cores = "0-7";
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            // The first eight cores this process may run on.
            cores.clear();
            int taken = 0;
            for (int cpu = 0; cpu < CPU_SETSIZE && taken < 8; ++cpu) {
                if (CPU_ISSET(cpu, &set)) {
                    cores += (taken++ ? "," : "") + std::to_string(cpu);
                }
            }
        }
        count = 8;
    }
    CFirstSound sound;
    WaitFor([&] { return sound.Connected(); }, std::chrono::seconds(5));
    std::printf("sound: first sound at the sound server after narrel-open began (its hand-over wakes the pickup; "
                "no wait left out), reading without asking, narrel-open on %d cores (%d recognition workers), "
                "load %s\n",
        count, count >= 4 ? count - 1 : count, bench::ReadFile("/proc/loadavg").substr(0, 14).c_str());
    for (int pages : { 10, 100 }) {
        const fs::path tiff = ScanOf(pages, pngs);
        std::vector<double> runs, placings;
        for (int i = 0; i < 3; ++i) {
            const fs::path scan = sources / ("scan" + std::to_string(pages) + "-" + std::to_string(i) + ".tiff");
            fs::copy_file(tiff, scan, fs::copy_options::overwrite_existing);
            double placed = -1;
            const double seconds = FirstSound(sound, scan, cores, placed);
            if (seconds >= 0)
                runs.push_back(seconds);
            if (placed >= 0)
                placings.push_back(placed);
        }
        if (runs.empty()) {
            std::printf("  %3d-page scan: nothing heard\n", pages);
            continue;
        }
        std::sort(runs.begin(), runs.end());
        std::printf("  %3d-page scan: first sound %.2f s (median of %zu; %.2f .. %.2f s), its first page placed after "
                    "%.2f s\n",
            pages, bench::Median(runs), runs.size(), runs.front(), runs.back(),
            placings.empty() ? -1.0 : bench::Median(placings));
        std::printf("figure ocr_first_sound_%d_s %.2f\n", pages, bench::Median(runs));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the drawn pages
    if (argc < 3) {
        std::fprintf(
            stderr, "usage: narrel-ocr-bench NARREL_OPEN WORK [recall] [bands] [cores] [memory] [manuals] [sound]\n");
        return 2;
    }
    g_tool = argv[1];
    g_work = argv[2];
    fs::create_directories(g_work);
    for (int i = 3; i < argc; ++i) {
        const std::string what = argv[i];
        if (what == "recall")
            Recall();
        else if (what == "bands")
            BandsRecall();
        else if (what == "cores")
            CoresFigures();
        else if (what == "memory")
            MemoryFigures();
        else if (what == "manuals")
            Manuals();
        else if (what == "sound")
            SoundFigures();
    }
    return 0;
}
