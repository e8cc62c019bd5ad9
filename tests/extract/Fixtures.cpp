// Test documents in PDF, EPUB, ODT and DOCX.
#include "Fixtures.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fixtures {

namespace {

// Paragraph 2 as the PDF breaks it: two words hyphenated at line ends, one of
// which keeps its hyphen ("E-Mail").
const std::vector<std::string> HyphenatedLines = {
    "Für die Förderung hat die Regierung eine neue Ver-",
    "ordnung beschlossen. Anträge können ab sofort per E-",
    "Mail-Adresse der Behörde gestellt werden.",
};

std::string Escape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

const std::vector<std::string> &Paragraphs()
{
    static const std::vector<std::string> paragraphs = {
        "Bericht über die Wärmepumpe",
        "Die Prüfung der Anlage im Frühjahr ergab, dass die Wärmepumpe effizient und zuverlässig arbeitet. Der "
        "Stromverbrauch fiel um ein Fünftel, und die Heizkosten sanken deutlich.",
        "Für die Förderung hat die Regierung eine neue Verordnung beschlossen. Anträge können ab sofort per "
        "E-Mail-Adresse der Behörde gestellt werden.",
        "Größere Häuser brauchen mehr Wärme.",
        "Kleinere Wohnungen kommen mit weniger aus.",
        "Zum Schluss danken wir allen Beteiligten für ihre Geduld und die offene, flexible Zusammenarbeit.",
    };
    return paragraphs;
}

std::string Text()
{
    // One paragraph a line, an empty line between paragraphs.
    const std::vector<std::string> &paragraphs = Paragraphs();
    std::string text = "\xEF\xBB\xBF";
    for (size_t i = 0; i < paragraphs.size(); ++i)
        text += (i > 0 ? "\r\n" : "") + paragraphs[i] + "\r\n";
    return text;
}

std::string ScannedPdf(const std::vector<std::string> &pictures, const std::vector<std::string> &texts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator("Narrel tests");
        QPainter painter(&writer);
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (i < texts.size() && !texts[i].empty()) {
                painter.setFont(QFont("DejaVu Sans", 11));
                painter.drawText(QRectF(72, 100, 450, 600), Qt::TextWordWrap, QString::fromStdString(texts[i]));
                continue;
            }
            const QImage image = QImage::fromData(QByteArray::fromStdString(pictures[i]));
            const double width = 595;
            painter.drawImage(QRectF(0, 0, width, width * image.height() / std::max(1, image.width())), image);
        }
    }
    return bytes.toStdString();
}

std::string Pdf(const PdfOptions &options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72); // one unit is one point
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator("Narrel tests");
        QPainter painter(&writer);
        const QFont body("DejaVu Sans", 11);
        QFont heading("DejaVu Sans", 18);
        heading.setBold(true);
        const QFont small("DejaVu Sans", 8);
        const double left = 72, width = 450, pageHeight = 842;
        const int pages = 2;

        auto furniture = [&](int page) {
            if (!options.header)
                return;
            painter.setFont(small);
            painter.drawText(QPointF(left, 40), QString::fromUtf8("Jahresbericht 2026 · Energie und Wärme"));
            painter.drawText(
                QPointF(left + 190, pageHeight - 40), QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
        };
        double y = 110;
        auto line = [&](const QFont &font, const QString &text, double indent = 0) {
            painter.setFont(font);
            const double height = QFontMetricsF(font, &writer).height();
            y += height;
            painter.drawText(QPointF(left + indent, y), text);
            y += 0.3 * height;
        };
        auto wrapped = [&](const QFont &font, const std::string &paragraph, const QString &bullet = {}) {
            const QFontMetricsF metrics(font, &writer);
            const QStringList words = QString::fromUtf8(paragraph.c_str()).split(u' ');
            QString current = bullet;
            for (const QString &word : words) {
                const QString next = current.isEmpty() || current == bullet ? current + word : current + u' ' + word;
                if (metrics.horizontalAdvance(next) > width && !current.isEmpty() && current != bullet) {
                    line(font, current);
                    current = word;
                } else {
                    current = next;
                }
            }
            line(font, current);
            y += 0.8 * metrics.height();
        };

        if (!options.text) {
            for (int page = 1; page <= pages; ++page) {
                if (page > 1)
                    writer.newPage();
                painter.fillRect(QRectF(left, 100, width, 600), QColor(200, 200, 200));
                painter.drawEllipse(QRectF(left + 100, 300, 200, 100));
            }
        } else if (options.chapterHeaders) {
            const QStringList titles = { "Einleitung", "Grundlagen", "Messungen", "Ergebnisse", "Kosten", "Ausblick" };
            for (size_t i = 0; i < options.paragraphs.size(); ++i) {
                if (i > 0)
                    writer.newPage();
                const int chapter = static_cast<int>(i / 2);
                painter.setFont(small);
                painter.drawText(QPointF(left, 40),
                    QStringLiteral("Kapitel %1: %2 %3")
                        .arg(chapter + 1)
                        .arg(titles[chapter % titles.size()])
                        .arg(i + 1));
                y = 110;
                wrapped(body, options.paragraphs[i]);
            }
        } else if (!options.paragraphs.empty()) {
            furniture(1);
            for (const std::string &p : options.paragraphs)
                wrapped(body, p);
        } else {
            const auto &text = Paragraphs();
            furniture(1);
            wrapped(heading, text[0]);
            wrapped(body, text[1]);
            for (const std::string &l : HyphenatedLines)
                line(body, QString::fromUtf8(l.c_str()));
            writer.newPage();
            y = 110;
            furniture(2);
            wrapped(body, text[3], QString::fromUtf8("• "));
            wrapped(body, text[4], QString::fromUtf8("• "));
            wrapped(body, text[5]);
        }
    }
    return bytes.toStdString();
}

namespace {

// A PDF writer drawing at 72 units an inch (one unit is one point) on A4.
class CPdfPages
{
public:
    static constexpr double PageWidth = 595, PageHeight = 842;

    CPdfPages()
        : m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setPageSize(QPageSize(QPageSize::A4));
        m_writer->setResolution(72);
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_writer->setCreator("Narrel tests");
        m_painter.begin(m_writer.get());
    }
    void NewPage() { m_writer->newPage(); }
    void Draw(const PdfLine &line)
    {
        QFont font("DejaVu Sans");
        font.setPointSizeF(line.size);
        font.setBold(line.bold);
        m_painter.setFont(font);
        m_painter.drawText(QPointF(line.x, line.y), QString::fromUtf8(line.text.c_str()));
    }
    double Advance(const std::string &text, double size) const
    {
        QFont font("DejaVu Sans");
        font.setPointSizeF(size);
        return QFontMetricsF(font, m_writer.get()).horizontalAdvance(QString::fromUtf8(text.c_str()));
    }
    double LineHeight(double size) const
    {
        QFont font("DejaVu Sans");
        font.setPointSizeF(size);
        return QFontMetricsF(font, m_writer.get()).height();
    }
    std::string Finish()
    {
        m_painter.end();
        m_writer.reset();
        return m_bytes.toStdString();
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
};

} // namespace

std::string PdfOfPages(const std::vector<PdfPage> &pages)
{
    CPdfPages pdf;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pdf.NewPage();
        for (const PdfLine &line : pages[i])
            pdf.Draw(line);
    }
    return pdf.Finish();
}

std::string FlowPdf(const FlowOptions &options)
{
    CPdfPages pdf;
    constexpr double left = 72, width = 450, gutter = 24, bodySize = 11;
    const double top = options.top;
    const double columnWidth = (width - gutter * (options.columns - 1)) / options.columns;
    const double advance = pdf.LineHeight(bodySize) * 1.2;
    int page = 1, column = 0;
    double y = top;
    auto furniture = [&] {
        if (options.header)
            if (const std::string header = options.header(page); !header.empty())
                pdf.Draw({ header, left, top / 2, 8 });
        if (options.pageNumbers) {
            const std::string number = std::to_string(page);
            pdf.Draw({ number, CPdfPages::PageWidth / 2 - pdf.Advance(number, 8) / 2, 800, 8 });
        }
    };
    furniture();
    auto nextLine = [&] {
        y += advance;
        if (y <= top + options.columnHeight)
            return;
        y = top + advance;
        if (++column < options.columns)
            return;
        column = 0;
        ++page;
        pdf.NewPage();
        furniture();
    };
    for (const std::string &paragraph : options.paragraphs) {
        std::string line;
        auto put = [&] {
            nextLine();
            pdf.Draw({ line, left + column * (columnWidth + gutter), y, bodySize });
        };
        std::istringstream words(paragraph);
        for (std::string word; words >> word;) {
            const std::string longer = line.empty() ? word : line + ' ' + word;
            if (!line.empty() && pdf.Advance(longer, bodySize) > columnWidth) {
                put();
                line = word;
            } else {
                line = longer;
            }
        }
        put();
        if (y > top + advance / 2) // a gap between paragraphs, none at the top of a column
            y += advance * 0.6;
    }
    return pdf.Finish();
}

std::vector<std::string> SampleParagraphs(int count)
{
    static const char *const sentences[] = {
        "Die Anlage steht im Keller des Hauses und wird einmal im Jahr geprüft.",
        "Bei der letzten Prüfung lief die Pumpe ruhig und ohne Störung.",
        "Im Winter steigt der Verbrauch, im Sommer bleibt er gering.",
        "Der Techniker notiert jeden Wert in einem kleinen Heft.",
        "Wer Fragen hat, kann sich an die Verwaltung wenden.",
        "Das Wasser im Speicher wird auf fünfzig Grad erwärmt.",
        "Für die Wartung braucht man etwa eine Stunde Zeit.",
        "Ein Filter hält den Schmutz aus dem Kreislauf fern.",
        "Die Kosten dafür trägt die Gemeinschaft der Eigentümer.",
        "Nach jeder Reinigung läuft das Gerät wieder leiser.",
        "Die Werte des Vorjahres liegen in der Akte bereit.",
    };
    constexpr int n = sizeof sentences / sizeof *sentences;
    std::vector<std::string> paragraphs;
    int next = 0;
    for (int p = 0; p < count; ++p) {
        std::string text = "Absatz " + std::to_string(p + 1) + ".";
        for (int k = 0; k < 3 + p % 4; ++k)
            text += std::string(" ") + sentences[next++ % n];
        paragraphs.push_back(text);
    }
    return paragraphs;
}

std::string Zip(const std::vector<std::pair<std::string, std::string>> &entries)
{
    char name[] = "/tmp/narrel-fixture-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    int error = 0;
    zip_t *archive = zip_open(name, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    for (const auto &[path, bytes] : entries) {
        zip_source_t *source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, path.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("zip_file_add failed");
        if (path == "mimetype")
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    std::filesystem::remove(name);
    return out.str();
}

std::string Epub()
{
    const auto &p = Paragraphs();
    const std::string container = R"(<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/paket.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    // Manifest order is not reading order; the spine is.
    const std::string package = R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Bericht</dc:title><dc:language>de</dc:language></metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="k2" href="Text/Kapitel%202.xhtml" media-type="application/xhtml+xml"/>
    <item id="anm" href="Text/anmerkungen.xhtml" media-type="application/xhtml+xml"/>
    <item id="k1" href="Text/kapitel1.xhtml" media-type="application/xhtml+xml"/>
    <item id="css" href="stil.css" media-type="text/css"/>
  </manifest>
  <spine><itemref idref="nav" linear="no"/><itemref idref="k1"/><itemref idref="anm" linear="no"/><itemref idref="k2"/></spine>
</package>)";
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="de">
<head><title>Bericht Titel</title><style>p { margin: 0 }</style></head>
<body>
)";
    const std::string chapter1 = head + "<section><h1>Bericht über die <em>Wärmepumpe</em></h1>\n<p>" + Escape(p[1])
        + "</p>\n<p class=\"x\">" + Escape(p[2]).replace(0, 4, "F&#252;r") + "</p></section>\n</body></html>";
    const std::string chapter2 = head + "<ul>\n  <li>" + Escape(p[3]) + "</li>\n  <li>" + Escape(p[4])
        + "</li>\n</ul>\n<div><p>" + Escape(p[5]) + "</p></div>\n<script>var nicht = 'gelesen';</script></body></html>";
    const std::string notes = head + "<p>Anmerkung: Dieser Text steht nicht im Lesefluss.</p></body></html>";
    const std::string nav = head + "<nav epub:type=\"toc\"><ol><li>Inhaltsverzeichnis</li></ol></nav></body></html>";
    return Zip({
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml", container },
        { "OEBPS/paket.opf", package },
        { "OEBPS/nav.xhtml", nav },
        { "OEBPS/Text/kapitel1.xhtml", chapter1 },
        { "OEBPS/Text/anmerkungen.xhtml", notes },
        { "OEBPS/Text/Kapitel 2.xhtml", chapter2 },
        { "OEBPS/stil.css", "p { margin: 0 }" },
    });
}

std::string OdtWith(const std::string &contentXml)
{
    const std::string manifest = R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>)";
    return Zip({
        { "mimetype", "application/vnd.oasis.opendocument.text" },
        { "META-INF/manifest.xml", manifest },
        { "content.xml", contentXml },
        { "styles.xml",
            R"(<?xml version="1.0"?><office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:master-styles><text:p>Kopfzeile</text:p></office:master-styles></office:document-styles>)" },
    });
}

namespace {

const char OdtHead[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
<office:automatic-styles/>
<office:body><office:text><text:sequence-decls><text:sequence-decl text:display-outline-level="0" text:name="Illustration"/></text:sequence-decls>
)";
const char OdtTail[] = "</office:text></office:body></office:document-content>";

} // namespace

std::string OdtOf(const std::vector<std::string> &paragraphs)
{
    std::string content = OdtHead;
    for (const std::string &p : paragraphs)
        content += "<text:p>" + Escape(p) + "</text:p>\n";
    return OdtWith(content + OdtTail);
}

std::string Odt()
{
    const auto &p = Paragraphs();
    std::string p1 = Escape(p[1]);
    // A footnote inside the paragraph, and a run of blanks written as text:s.
    p1.replace(p1.find("arbeitet."), 9,
        "arbeitet.<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>Gemessen im März.</text:p></text:note-body></text:note>");
    std::string p2 = Escape(p[2]);
    p2.replace(p2.find("Anträge"), std::string("Anträge").size(),
        "<text:s text:c=\"3\"/><text:span text:style-name=\"T1\">Anträge</text:span>");
    std::string content = OdtHead;
    content += "<text:h text:outline-level=\"1\">" + Escape(p[0]) + "</text:h>\n";
    content += "<text:p text:style-name=\"Standard\">" + p1 + "</text:p>\n";
    content += "<text:p>" + p2 + "</text:p>\n";
    content += "<text:list><text:list-item><text:p>" + Escape(p[3])
        + "</text:p></text:list-item>\n<text:list-item><text:p>" + Escape(p[4])
        + "</text:p></text:list-item></text:list>\n";
    content += "<text:p>" + Escape(p[5]) + "</text:p>\n<text:p/>\n";
    return OdtWith(content + OdtTail);
}

std::string DocxWith(const std::string &documentXml)
{
    const std::string types = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>)";
    const std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";
    return Zip({
        { "[Content_Types].xml", types },
        { "_rels/.rels", rels },
        { "word/document.xml", documentXml },
        { "word/header1.xml",
            R"(<?xml version="1.0"?><w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>Jahresbericht 2026</w:t></w:r></w:p></w:hdr>)" },
    });
}

std::string Docx()
{
    const auto &p = Paragraphs();
    auto run
        = [](const std::string &text) { return "<w:r><w:t xml:space=\"preserve\">" + Escape(text) + "</w:t></w:r>"; };
    std::string body;
    // The heading's word split over two runs, as an editor leaves it after a change of format.
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("Bericht über die Wärme")
        + "<w:r><w:rPr><w:b/></w:rPr><w:t>pumpe</w:t></w:r></w:p>\n";
    std::string p1 = p[1];
    const size_t cut = p1.find("Der ");
    body += "<w:p>" + run(p1.substr(0, cut))
        + "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>gestrichen </w:delText></w:r></w:del>" + run(p1.substr(cut))
        + "</w:p>\n";
    body += "<w:p>" + run(p[2]) + "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>\n";
    for (int i : { 3, 4 })
        body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" + run(p[i])
            + "</w:p>\n";
    body += "<w:p>" + run("Zum Schluss danken wir allen Beteiligten") + "<w:r><w:tab/></w:r>"
        + run("für ihre Geduld und die offene, flexible Zusammenarbeit.") + "</w:p>\n<w:p/>\n";
    const std::string document = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
  xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>
)" + body
        + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></w:sectPr></w:body></"
          "w:document>";
    return DocxWith(document);
}

std::string EpubOf(const std::vector<std::string> &chapters)
{
    std::string manifest, spine;
    std::vector<std::pair<std::string, std::string>> entries = {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/b.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)" },
    };
    for (size_t i = 0; i < chapters.size(); ++i) {
        const std::string id = std::string("c").append(std::to_string(i + 1));
        manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    entries.push_back({ "OEBPS/b.opf",
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><manifest>)" + manifest
            + "</manifest><spine>" + spine + "</spine></package>" });
    for (size_t i = 0; i < chapters.size(); ++i)
        entries.push_back({ "OEBPS/c" + std::to_string(i + 1) + ".xhtml",
            R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><p>)" + Escape(chapters[i])
                + "</p></body></html>" });
    return Zip(entries);
}

namespace {

uint32_t Le32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

uint16_t Le16(const std::string &bytes, size_t at)
{
    return static_cast<uint16_t>(
        static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

void SetLe32(std::string &bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(value >> (8 * i) & 0xFF);
}

} // namespace

std::string WithStatedSizes(std::string zip, const std::map<std::string, uint32_t> &sizes)
{
    // The central directory from the end record; each entry's size field, and
    // the same field in the part's local header.
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        throw std::runtime_error("no end of central directory");
    size_t entry = Le32(zip, end + 16);
    size_t patched = 0;
    for (uint16_t n = Le16(zip, end + 10); n > 0; --n) {
        if (Le32(zip, entry) != 0x02014b50)
            throw std::runtime_error("central directory entry expected");
        const size_t nameLength = Le16(zip, entry + 28);
        const std::string name = zip.substr(entry + 46, nameLength);
        const auto size = sizes.find(name);
        if (size != sizes.end()) {
            SetLe32(zip, entry + 24, size->second);
            SetLe32(zip, Le32(zip, entry + 42) + 22, size->second);
            ++patched;
        }
        entry += 46 + nameLength + Le16(zip, entry + 30) + Le16(zip, entry + 32);
    }
    if (patched != sizes.size())
        throw std::runtime_error("a part to restate is not in the archive");
    return zip;
}

std::string PdfWithOutline()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << /Font << /F1 11 0 R >> >> "
        ">>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << /F1 11 0 R >> >> "
        ">>",
        "",
        "", // the contents, below
        "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 3 >>",
        "<< /Title (Erstes Kapitel) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /XYZ 0 800 0] >>",
        "<< /Title (Zweites Kapitel) /Parent 7 0 R /Prev 8 0 R /First 10 0 R /Last 10 0 R /Count 1 /Dest [4 0 R /XYZ 0 "
        "800 0] >>",
        "<< /Title (Ein Abschnitt) /Parent 9 0 R /Dest [4 0 R /XYZ 0 600 0] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const auto stream = [](const std::string &content) {
        return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    };
    objects[4] = stream("BT /F1 20 Tf 72 760 Td (Erstes Kapitel) Tj ET\n"
                        "BT /F1 11 Tf 72 720 Td (Der erste Teil des Buches beginnt hier mit einem Satz.) Tj ET\n"
                        "BT /F1 11 Tf 72 700 Td (Dann folgt ein zweiter Satz, damit das Kapitel etwas dauert.) Tj ET");
    objects[5] = stream("BT /F1 20 Tf 72 760 Td (Zweites Kapitel) Tj ET\n"
                        "BT /F1 11 Tf 72 720 Td (Der zweite Teil geht weiter, mit einem Satz.) Tj ET\n"
                        "BT /F1 11 Tf 72 700 Td (Auch er hat noch einen zweiten.) Tj ET\n"
                        "BT /F1 16 Tf 72 600 Td (Ein Abschnitt) Tj ET\n"
                        "BT /F1 11 Tf 72 560 Td (Und hier steht der Abschnitt selbst, bis zum Ende.) Tj ET");
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace fixtures
