// The kind of a document, and the text file of extracted paragraphs.
#include "Extraction.h"

#include "ZipArchive.h"

#include <algorithm>
#include <cctype>

namespace {

std::string LowerExtension(std::string_view fileName)
{
    const size_t slash = fileName.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The kind of a zip archive by its layout: the stored mimetype of EPUB and ODT
// (read only when it is small), the main part of DOCX.
DocumentKind ArchiveKind(std::string_view bytes)
{
    ExtractLimits limits;
    limits.maxPartBytes = 256;
    CZipArchive archive(limits);
    if (!archive.Open(bytes))
        return DocumentKind::Unknown;
    if (archive.Has("mimetype")) {
        const auto type = archive.Read("mimetype");
        if (type && type->starts_with("application/epub+zip"))
            return DocumentKind::Epub;
        if (type && type->starts_with("application/vnd.oasis.opendocument.text"))
            return DocumentKind::Odt;
    }
    if (archive.Has("word/document.xml"))
        return DocumentKind::Docx;
    if (archive.Has("META-INF/container.xml"))
        return DocumentKind::Epub;
    return DocumentKind::Unknown;
}

// Text without NUL bytes and with few control characters in its first 64 KB:
// what a text file of another extension (notes, README) looks like.
bool LooksLikeText(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 64 * 1024);
    if (head.empty())
        return false;
    size_t controls = 0;
    for (const char c : head) {
        if (c == 0)
            return false;
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++controls;
    }
    return controls * 100 < head.size();
}

// The signatures of PNG, JPEG, TIFF and WebP files.
bool LooksLikePicture(std::string_view bytes)
{
    using namespace std::string_view_literals;
    return bytes.starts_with("\x89PNG\r\n\x1a\n"sv) || bytes.starts_with("\xFF\xD8\xFF"sv)
        || bytes.starts_with("II*\0"sv) || bytes.starts_with("MM\0*"sv)
        || (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv);
}

} // namespace

DocumentKind DocumentKindOf(std::string_view fileName, std::string_view bytes)
{
    const std::string extension = LowerExtension(fileName);
    if (extension == "txt")
        return DocumentKind::Text;
    if (extension == "htm" || extension == "html")
        return DocumentKind::Html;
    if (extension == "pdf")
        return DocumentKind::Pdf;
    if (extension == "epub")
        return DocumentKind::Epub;
    if (extension == "odt")
        return DocumentKind::Odt;
    if (extension == "docx")
        return DocumentKind::Docx;
    if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "tif"
        || extension == "tiff" || extension == "webp")
        return DocumentKind::Image;
    if (bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos)
        return DocumentKind::Pdf;
    if (bytes.starts_with("PK\x03\x04"))
        return ArchiveKind(bytes);
    if (LooksLikePicture(bytes))
        return DocumentKind::Image;
    return LooksLikeText(bytes) ? DocumentKind::Text : DocumentKind::Unknown;
}

const char *DocumentKindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Text:
        return "text";
    case DocumentKind::Html:
        return "HTML";
    case DocumentKind::Pdf:
        return "PDF";
    case DocumentKind::Epub:
        return "EPUB";
    case DocumentKind::Odt:
        return "ODT";
    case DocumentKind::Docx:
        return "DOCX";
    case DocumentKind::Image:
        return "picture";
    case DocumentKind::Unknown:
        break;
    }
    return "unknown";
}

ExtractResult ExtractDocument(DocumentKind kind, std::string_view bytes, const ExtractLimits &limits)
{
    switch (kind) {
    case DocumentKind::Pdf:
        return ExtractPdf(bytes);
    case DocumentKind::Epub:
        return ExtractEpub(bytes, limits);
    case DocumentKind::Odt:
        return ExtractOdt(bytes, limits);
    case DocumentKind::Docx:
        return ExtractDocx(bytes, limits);
    default:
        break;
    }
    ExtractResult result;
    result.error = ExtractError::UnknownKind;
    result.detail
        = "the kind of the file is not known (PDF, EPUB, ODT, DOCX, TXT, HTM, HTML, PNG, JPEG, TIFF and WebP are)";
    return result;
}

std::string TextFileOf(const QStringList &paragraphs)
{
    std::string file = "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            file += "\r\n";
        file += paragraphs[i].toStdString();
        file += "\r\n";
    }
    return file;
}
