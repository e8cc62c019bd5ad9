// The text of a document in one of the formats people keep their reading in:
// PDF, EPUB, ODT and DOCX. The result is the document's paragraphs in reading
// order (headings, list items and pages are paragraphs of their own), without
// markup, running headers, page numbers or hyphens at line ends, with
// compatibility forms (ligatures) folded into their letters.
//
// Every input is untrusted: archives are read with bounded sizes (a small file
// that unpacks into gigabytes is refused), XML that declares entities is
// refused, and a failure is a result, never an exception. Pure functions of
// their input; callable from any thread (poppler and libzip keep no shared
// state between documents).
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class DocumentKind {
    Unknown,
    Text, // TXT: handed on as it is
    Html, // HTM, HTML: handed on as it is
    Pdf,
    Epub,
    Odt,
    Docx,
    Image, // PNG, JPEG, TIFF, WebP: a photo or a scan, recognised (narrel_ocr)
};

enum class ExtractError {
    None,
    Damaged, // not a readable file of its kind (truncated, broken archive, bad XML)
    Encrypted, // needs a password, or protected content
    NoText, // readable, but without text (a scanned PDF)
    TooLarge, // unpacks beyond the limits (a zip bomb)
    UnsafeXml, // declares entities
    UnknownKind,
};

// Bounds on what an archive may unpack into.
struct ExtractLimits
{
    size_t maxPartBytes = size_t(64) << 20; // one part of an archive, uncompressed
    size_t maxTotalBytes = size_t(256) << 20; // every part read from one archive
    size_t maxParts = 10000; // entries of the archive, spine items of a book
};

struct ExtractResult
{
    ExtractError error = ExtractError::None;
    std::string detail; // what went wrong, for a message; empty on success
    QStringList paragraphs; // each one line of text, none empty
    // The paragraphs that are headings of level 1 to 3 (EPUB and HTML h1 to h3,
    // DOCX heading styles, ODT headings, the PDF outline): index, level.
    std::vector<std::pair<qsizetype, int>> headings;
    QString title; // the document's own title (EPUB dc:title, PDF Title), empty when it names none
};

// The kind of a document from its file name's extension (case-insensitive),
// or, for another extension, from its first bytes (a PDF header, a zip archive
// of one of the three layouts, the signature of a PNG, JPEG, TIFF or WebP
// picture). Unknown when neither tells.
DocumentKind DocumentKindOf(std::string_view fileName, std::string_view bytes);

// Short name of a kind for messages ("PDF", "EPUB", ...).
const char *DocumentKindName(DocumentKind kind);

ExtractResult ExtractPdf(std::string_view bytes);
ExtractResult ExtractEpub(std::string_view bytes, const ExtractLimits &limits = {});
ExtractResult ExtractOdt(std::string_view bytes, const ExtractLimits &limits = {});
ExtractResult ExtractDocx(std::string_view bytes, const ExtractLimits &limits = {});
// One of the four above by kind; UnknownKind for Text, Html and Unknown.
ExtractResult ExtractDocument(DocumentKind kind, std::string_view bytes, const ExtractLimits &limits = {});

// The text file of the paragraphs: UTF-8 with a byte-order mark, one paragraph
// per line, each line ended by CR LF, an empty line between paragraphs. The
// empty line is what text preparation keeps as a paragraph break (a pause);
// a single line end would be read on when the line ends with a full stop, so a
// heading would run into the paragraphs around it.
std::string TextFileOf(const QStringList &paragraphs);
