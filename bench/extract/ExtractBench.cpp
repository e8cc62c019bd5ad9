// bench_extract: times the extraction of generated documents on one core and
// prints "figure NAME VALUE" lines for the benchmark script:
//   - a PDF of 300 pages (running header, page numbers, about 40 lines a page):
//     ExtractPdf with the file read and the text file made, against
//     `pdftotext FILE OUT` of the same file (poppler-utils), median of 3 each
//   - an EPUB of about 1 MB (40 chapters): ExtractEpub likewise, median of 5
// Usage: bench_extract [folder for the generated files, default a temporary one]
#include "BenchSupport.h"
#include "CodePageFit.h"
#include "Extraction.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int Pages = 300;
constexpr size_t EpubTarget = 1024 * 1024;

// German-like sentences of words made from syllables, so the text packs about
// as well as a real book's (three to one) and not better.
class CWords
{
public:
    std::string Sentence()
    {
        static const char *const syllables[] = { "ber", "icht", "wär", "me", "pum", "pe", "kel", "ler", "ar", "bei",
            "tet", "ef", "fi", "zi", "ent", "zu", "ver", "läss", "ig", "wäh", "rend", "strom", "gün", "stig", "blei",
            "bt", "för", "de", "rung", "an", "trag", "be", "hör", "schnell", "grö", "ße", "häu", "ser", "brau", "chen",
            "mehr", "klei", "ne", "woh", "nung", "of", "fen", "flex", "i", "bel", "sam", "men", "stra", "jahr", "mo",
            "nat", "hei", "zung", "fens", "ter", "dach", "gar", "ten", "und", "die", "der", "das", "im", "auf", "mit" };
        constexpr size_t count = sizeof syllables / sizeof *syllables;
        std::string s;
        const int n = 6 + static_cast<int>(Next() % 10);
        for (int i = 0; i < n; ++i) {
            std::string w;
            const int parts = 1 + static_cast<int>(Next() % 3);
            for (int k = 0; k < parts; ++k)
                w += syllables[Next() % count];
            if (i == 0 || Next() % 4 == 0)
                w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
            s += w + (i + 1 == n ? ". " : (Next() % 9 == 0 ? ", " : " "));
        }
        return s;
    }

private:
    uint32_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint32_t m_state = 12345;
};

std::string MakePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QFont body("DejaVu Sans", 10), small("DejaVu Sans", 8);
    const QFontMetricsF metrics(body, &writer);
    CWords words;
    for (int page = 1; page <= Pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.setFont(small);
        painter.drawText(QPointF(72, 40), QStringLiteral("Jahresbericht 2026 · Energie"));
        painter.drawText(QPointF(280, 802), QStringLiteral("Seite %1 von %2").arg(page).arg(Pages));
        painter.setFont(body);
        double y = 100;
        QString line;
        while (y < 740) {
            const QString sentence = QString::fromUtf8(words.Sentence().c_str());
            for (const QString &word : sentence.split(u' ', Qt::SkipEmptyParts)) {
                const QString next = line.isEmpty() ? word : line + u' ' + word;
                if (metrics.horizontalAdvance(next) > 450) {
                    y += metrics.height() * 1.2;
                    painter.drawText(QPointF(72, y), line);
                    line = word;
                } else {
                    line = next;
                }
            }
            if (words.Sentence().size() % 3 == 0) { // now and then a paragraph ends
                y += metrics.height() * 1.2;
                painter.drawText(QPointF(72, y), line);
                line.clear();
                y += metrics.height();
            }
        }
    }
    painter.end();
    return bytes.toStdString();
}

std::string Zip(const fs::path &file, const std::vector<std::pair<std::string, std::string>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto &[name, bytes] : entries) {
        const zip_int64_t index
            = zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
        if (name == "mimetype")
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    return ReadFile(file);
}

std::string MakeEpub(const fs::path &file, size_t &textBytes)
{
    CWords words;
    std::vector<std::pair<std::string, std::string>> entries = {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            R"(<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/b.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)" },
    };
    std::string manifest, spine;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 1; c <= 40; ++c) {
        std::string x
            = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>K"
            + std::to_string(c) + "</title></head><body><h1>Kapitel " + std::to_string(c) + "</h1>\n";
        chapters.push_back({ "OEBPS/k" + std::to_string(c) + ".xhtml", x });
        manifest += "<item id=\"k" + std::to_string(c) + "\" href=\"k" + std::to_string(c)
            + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"k" + std::to_string(c) + "\"/>";
    }
    // Text until the packed book reaches the target size.
    for (size_t round = 0;; ++round) {
        for (auto &[name, x] : chapters) {
            x += "<p class=\"t\">";
            for (int s = 0; s < 4; ++s)
                x += words.Sentence();
            x += "<em>Ende</em>.</p>\n";
        }
        if (round % 5 == 4) {
            auto all = entries;
            all.push_back({ "OEBPS/b.opf",
                "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>" + manifest
                    + "</manifest><spine>" + spine + "</spine></package>" });
            for (const auto &[name, x] : chapters)
                all.push_back({ name, x + "</body></html>" });
            const std::string book = Zip(file, all);
            if (book.size() >= EpubTarget) {
                textBytes = 0;
                for (const auto &[name, x] : all)
                    textBytes += x.size();
                return book;
            }
        }
    }
}

// What narrel-open does with a document: read, extract, measure, make the text file.
size_t HandOver(const fs::path &file, DocumentKind kind)
{
    const std::string bytes = ReadFile(file);
    const ExtractResult result = ExtractDocument(kind, bytes);
    if (result.error != ExtractError::None) {
        std::fprintf(stderr, "bench_extract: %s: %s\n", file.c_str(), result.detail.c_str());
        std::exit(1);
    }
    size_t letters = 0;
    for (const QString &p : result.paragraphs)
        letters += MeasureCodePageCoverage(p).letters;
    return TextFileOf(result.paragraphs).size() + letters;
}

int RunPdftotext(const fs::path &pdf, const fs::path &out)
{
    return Run({ "pdftotext", pdf.string(), out.string() });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // One core, for this process and the pdftotext it starts.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);

    fs::path folder;
    if (argc > 1) {
        folder = argv[1];
        fs::create_directories(folder);
    } else {
        folder = fs::temp_directory_path() / ("narrel-extract-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    const fs::path pdf = folder / "bericht300.pdf", epub = folder / "buch.epub";
    WriteFile(pdf, MakePdf());
    size_t epubText = 0;
    MakeEpub(epub, epubText);
    std::printf("figure pdf_pages %d\n", Pages);
    std::printf("figure pdf_bytes %ju\n", static_cast<uintmax_t>(fs::file_size(pdf)));
    std::printf("figure epub_bytes %ju\n", static_cast<uintmax_t>(fs::file_size(epub)));
    std::printf("figure epub_text_bytes %zu\n", epubText);

    size_t sink = 0;
    const double ours = MedianMs(3, [&] { sink += HandOver(pdf, DocumentKind::Pdf); });
    std::printf("figure pdf_extract_ms %.1f\n", ours);
    if (RunPdftotext(pdf, folder / "pdftotext.txt") == 0) {
        const double theirs = MedianMs(3, [&] { RunPdftotext(pdf, folder / "pdftotext.txt"); });
        std::printf("figure pdftotext_ms %.1f\n", theirs);
        std::printf("figure pdf_ratio %.2f\n", ours / theirs);
    } else {
        std::printf("figure pdftotext_ms missing\n");
    }
    const double book = MedianMs(5, [&] { sink += HandOver(epub, DocumentKind::Epub); });
    std::printf("figure epub_extract_ms %.1f\n", book);
    std::fprintf(stderr, "(%zu)\n", sink);
    if (argc <= 1)
        fs::remove_all(folder);
    return 0;
}
