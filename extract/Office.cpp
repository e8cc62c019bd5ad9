// ODT (content.xml) and DOCX (word/document.xml): the body's paragraphs and
// headings in document order. Notes, annotations, deleted text and field codes
// are not read; running headers and footers live in other parts and are not
// read either.
#include "DocumentXml.h"
#include "Extraction.h"
#include "ParagraphBuilder.h"
#include "SafeXml.h"
#include "ZipArchive.h"

#include <QSet>

namespace {

constexpr char OdtContentPath[] = "content.xml";
constexpr char DocxDocumentPath[] = "word/document.xml";

constexpr char16_t OdfTextNamespace[] = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr char16_t OdfOfficeNamespace[] = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr char16_t MarkupCompatibilityNamespace[] = u"http://schemas.openxmlformats.org/markup-compatibility/2006";

bool IsWordNamespace(QStringView uri)
{
    return uri.endsWith(u"/wordprocessingml/2006/main") || uri.endsWith(u"/wordprocessingml/main");
}

ExtractResult Failed(ExtractError error, std::string detail)
{
    ExtractResult result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

// The part of an office archive, or the archive's failure.
std::optional<std::string> ReadPart(
    std::string_view bytes, const ExtractLimits &limits, const char *path, const char *kind, ExtractResult &result)
{
    CZipArchive archive(limits, "document");
    if (!archive.Open(bytes)) {
        result = Failed(archive.Error(), archive.Detail());
        return std::nullopt;
    }
    if (!archive.Has(path)) {
        result = Failed(
            ExtractError::Damaged, std::string("the archive is no ") + kind + " document (it has no " + path + ")");
        return std::nullopt;
    }
    auto part = archive.Read(path);
    if (!part)
        result = Failed(archive.Error(), archive.Detail());
    return part;
}

ExtractResult Finish(CParagraphBuilder &builder, ExtractResult &result)
{
    result.paragraphs = builder.Take();
    result.headings = builder.TakeHeadings();
    if (result.paragraphs.isEmpty()) {
        result.error = ExtractError::NoText;
        result.detail = "the document holds no text";
    }
    return result;
}

} // namespace

ExtractResult ExtractOdt(std::string_view bytes, const ExtractLimits &limits)
{
    ExtractResult result;
    const auto content = ReadPart(bytes, limits, OdtContentPath, "ODT", result);
    return content ? OdtContentText(*content) : result;
}

ExtractResult OdtContentText(std::string_view contentXml)
{
    ExtractResult result;
    static const QSet<QString> paragraphs = { "p", "h", "list-item", "list-header" };
    static const QSet<QString> skipped
        = { "note", "tracked-changes", "sequence-decls", "variable-decls", "user-field-decls", "bookmark-ref" };
    CParagraphBuilder builder;
    int bodyDepth = 0; // inside office:text
    int skipDepth = 0;
    if (!CSafeXml::Read(
            contentXml, OdtContentPath,
            [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &reader) {
                const QStringView uri = reader.namespaceUri();
                const bool text = uri == QStringView(OdfTextNamespace);
                const bool office = uri == QStringView(OdfOfficeNamespace);
                switch (event) {
                case CSafeXml::Event::Start:
                    if (office && name == u"text") {
                        ++bodyDepth;
                        return;
                    }
                    if (bodyDepth == 0)
                        return;
                    if (skipDepth > 0 || (text && skipped.contains(name.toString()))
                        || (office && name == u"annotation")) {
                        ++skipDepth;
                        return;
                    }
                    if (text && paragraphs.contains(name.toString())) {
                        builder.Break();
                        if (name == u"h") {
                            // text:outline-level, 1 when missing; levels 1 to 3 begin chapters.
                            const QStringView level = reader.attributes().value(
                                QString::fromUtf16(OdfTextNamespace), QStringLiteral("outline-level"));
                            const int n = level.isEmpty() ? 1 : level.toInt();
                            if (n >= 1 && n <= 3)
                                builder.MarkHeading(n);
                        }
                    } else if (text && name == u"s") {
                        builder.AddSpace();
                    } else if (text && (name == u"tab" || name == u"line-break")) {
                        builder.AddSpace();
                    }
                    break;
                case CSafeXml::Event::End:
                    if (office && name == u"text") {
                        --bodyDepth;
                        builder.Break();
                        return;
                    }
                    if (bodyDepth == 0)
                        return;
                    if (skipDepth > 0) {
                        --skipDepth;
                        return;
                    }
                    if (text && paragraphs.contains(name.toString()))
                        builder.Break();
                    break;
                case CSafeXml::Event::Text:
                    if (bodyDepth > 0 && skipDepth == 0)
                        builder.Add(name);
                    break;
                }
            },
            result))
        return result;
    return Finish(builder, result);
}

ExtractResult ExtractDocx(std::string_view bytes, const ExtractLimits &limits)
{
    ExtractResult result;
    const auto document = ReadPart(bytes, limits, DocxDocumentPath, "DOCX", result);
    return document ? DocxDocumentText(*document) : result;
}

ExtractResult DocxDocumentText(std::string_view documentXml)
{
    ExtractResult result;
    CParagraphBuilder builder;
    int textDepth = 0; // inside w:t
    int skipDepth = 0; // inside mc:Fallback (the same content again, for older readers)
    if (!CSafeXml::Read(
            documentXml, DocxDocumentPath,
            [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &reader) {
                const QStringView uri = reader.namespaceUri();
                const bool word = IsWordNamespace(uri);
                switch (event) {
                case CSafeXml::Event::Start:
                    if (skipDepth > 0 || (uri == QStringView(MarkupCompatibilityNamespace) && name == u"Fallback")) {
                        ++skipDepth;
                        return;
                    }
                    if (!word)
                        return;
                    if (name == u"p") {
                        builder.Break();
                    } else if (name == u"t") {
                        ++textDepth;
                    } else if (name == u"tab" || name == u"cr") {
                        builder.AddSpace();
                    } else if (name == u"br") {
                        if (reader.attributes().value(reader.namespaceUri().toString(), "type") == u"page")
                            builder.Break();
                        else
                            builder.AddSpace();
                    } else if (name == u"noBreakHyphen") {
                        builder.Add(u"-");
                    } else if (name == u"pStyle") {
                        // Word's built-in heading styles: "Heading1" ("berschrift1" in a German Word), 1 to 3.
                        const QString style
                            = reader.attributes().value(reader.namespaceUri().toString(), "val").toString();
                        for (const QString &prefix : { QStringLiteral("Heading"), QStringLiteral("berschrift") }) {
                            if (style.size() == prefix.size() + 1 && style.startsWith(prefix, Qt::CaseInsensitive)
                                && style.back() >= u'1' && style.back() <= u'3')
                                builder.MarkHeading(style.back().unicode() - u'0');
                        }
                    }
                    break;
                case CSafeXml::Event::End:
                    if (skipDepth > 0) {
                        --skipDepth;
                        return;
                    }
                    if (!word)
                        return;
                    if (name == u"p")
                        builder.Break();
                    else if (name == u"t" && textDepth > 0)
                        --textDepth;
                    break;
                case CSafeXml::Event::Text:
                    if (textDepth > 0 && skipDepth == 0)
                        builder.Add(name);
                    break;
                }
            },
            result))
        return result;
    return Finish(builder, result);
}
