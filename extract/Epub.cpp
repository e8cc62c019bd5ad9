// EPUB: the container names the package document, whose spine gives the
// reading order of the content documents (XHTML); items marked non-linear
// (notes, tables of contents moved out of the flow) are left out.
#include "DocumentXml.h"
#include "Extraction.h"
#include "ParagraphBuilder.h"
#include "SafeXml.h"
#include "ZipArchive.h"

#include <QSet>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

namespace {

constexpr char ContainerPath[] = "META-INF/container.xml";
constexpr char EncryptionPath[] = "META-INF/encryption.xml";

// Elements whose start and end are paragraph breaks.
constexpr std::u16string_view BlockElements[] = { u"p", u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"li", u"dt",
    u"dd", u"blockquote", u"pre", u"tr", u"th", u"td", u"caption", u"figcaption", u"section", u"article", u"header",
    u"footer", u"aside", u"address", u"table", u"ul", u"ol", u"dl", u"body", u"hr" };

// Elements whose content is never read.
constexpr std::u16string_view SkippedElements[]
    = { u"head", u"script", u"style", u"rt", u"rp", u"svg", u"math", u"noscript", u"template" };

// Element names compared without regard to ASCII case (XHTML writes them in
// lower case; HTML read as XHTML may not).
template <size_t N> bool IsOneOf(QStringView name, const std::u16string_view (&names)[N])
{
    for (const std::u16string_view candidate : names)
        if (name.compare(QStringView(candidate.data(), static_cast<qsizetype>(candidate.size())), Qt::CaseInsensitive)
            == 0)
            return true;
    return false;
}

// The folder part of an archive path ("OEBPS/content.opf" -> "OEBPS/").
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An href of the package document as an archive path: relative to the package
// document's folder, percent-decoded, without fragment; "." and ".." resolved
// inside the archive. Empty when it leaves the archive or is absolute.
std::string ResolveHref(const std::string &folder, const QString &href)
{
    QString path = href.section(u'#', 0, 0);
    if (path.isEmpty() || path.contains(u':') || path.startsWith(u'/'))
        return {};
    path = QUrl::fromPercentEncoding(path.toUtf8());
    std::vector<QString> parts;
    for (const QString &part : (QString::fromStdString(folder) + path).split(u'/')) {
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..") {
            if (parts.empty())
                return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    QString joined;
    for (const QString &part : parts)
        joined += (joined.isEmpty() ? QString() : QStringLiteral("/")) + part;
    return joined.toStdString();
}

bool Fail(ExtractResult &result, ExtractError error, std::string detail)
{
    result.error = error;
    result.detail = std::move(detail);
    result.paragraphs.clear();
    return false;
}

bool FailFrom(ExtractResult &result, const CZipArchive &archive)
{
    return Fail(result, archive.Error(), archive.Detail());
}

// The text of one XHTML content document, appended to the builder.
bool ReadContent(std::string_view bytes, const std::string &what, CParagraphBuilder &builder, ExtractResult &result)
{
    int skipDepth = 0;
    return CSafeXml::Read(
        bytes, what,
        [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &) {
            switch (event) {
            case CSafeXml::Event::Start:
                if (skipDepth > 0 || IsOneOf(name, SkippedElements)) {
                    ++skipDepth;
                    return;
                }
                if (IsOneOf(name, BlockElements)) {
                    builder.Break();
                    // h1 to h3 begin chapters.
                    if (name.size() == 2 && (name[0] == u'h' || name[0] == u'H') && name[1] >= u'1' && name[1] <= u'3')
                        builder.MarkHeading(name[1].unicode() - u'0');
                } else if (name.compare(u"img", Qt::CaseInsensitive) == 0
                    || name.compare(u"br", Qt::CaseInsensitive) == 0)
                    builder.AddSpace();
                break;
            case CSafeXml::Event::End:
                if (skipDepth > 0) {
                    --skipDepth;
                    return;
                }
                if (IsOneOf(name, BlockElements))
                    builder.Break();
                break;
            case CSafeXml::Event::Text:
                if (skipDepth == 0)
                    builder.Add(name);
                break;
            }
        },
        result);
}

// The package document, where the spine lists the reading order by manifest id.
struct Package
{
    struct Item
    {
        std::string path;
        QString type;
    };
    std::map<QString, Item> manifest;
    std::vector<QString> spine;
    QString title; // the first dc:title
};

// The archive path of the package document that the container names.
std::optional<std::string> FindPackagePath(CZipArchive &archive, ExtractResult &result)
{
    const auto container = archive.Read(ContainerPath);
    if (!container) {
        Fail(result, archive.Error() == ExtractError::TooLarge ? ExtractError::TooLarge : ExtractError::Damaged,
            archive.Error() == ExtractError::TooLarge ? archive.Detail()
                                                      : "the book has no container (META-INF/container.xml)");
        return std::nullopt;
    }
    std::string packagePath;
    if (!CSafeXml::Read(
            *container, ContainerPath,
            [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &reader) {
                if (event == CSafeXml::Event::Start && name == u"rootfile" && packagePath.empty()) {
                    const QStringView type = reader.attributes().value("media-type");
                    if (type.isEmpty() || type == u"application/oebps-package+xml")
                        packagePath = reader.attributes().value("full-path").toString().toStdString();
                }
            },
            result))
        return std::nullopt;
    if (packagePath.empty()) {
        Fail(result, ExtractError::Damaged, "the book's container names no package document");
        return std::nullopt;
    }
    return packagePath;
}

// The manifest and the linear part of the spine, hrefs resolved against the
// package document's folder.
std::optional<Package> ReadPackage(
    CZipArchive &archive, const std::string &packagePath, const ExtractLimits &limits, ExtractResult &result)
{
    const auto bytes = archive.Read(packagePath);
    if (!bytes) {
        FailFrom(result, archive);
        return std::nullopt;
    }
    Package package;
    const std::string folder = FolderOf(packagePath);
    bool inTitle = false;
    bool titleRead = false;
    if (!CSafeXml::Read(
            *bytes, packagePath,
            [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &reader) {
                if (event == CSafeXml::Event::Text) {
                    if (inTitle)
                        package.title += name;
                    return;
                }
                if (event == CSafeXml::Event::End) {
                    if (inTitle && name == u"title") {
                        inTitle = false;
                        titleRead = true;
                    }
                    return;
                }
                if (name == u"title" && !titleRead && reader.namespaceUri() == u"http://purl.org/dc/elements/1.1/") {
                    inTitle = true;
                    return;
                }
                const QXmlStreamAttributes attributes = reader.attributes();
                if (name == u"item") {
                    package.manifest[attributes.value("id").toString()]
                        = Package::Item { ResolveHref(folder, attributes.value("href").toString()),
                              attributes.value("media-type").toString() };
                } else if (name == u"itemref") {
                    if (attributes.value("linear") != u"no")
                        package.spine.push_back(attributes.value("idref").toString());
                }
            },
            result))
        return std::nullopt;
    if (package.spine.size() > limits.maxParts) {
        Fail(result, ExtractError::TooLarge, "the book's reading order holds too many parts");
        return std::nullopt;
    }
    return package;
}

// The archive paths of the parts encrypted by the publisher; such parts cannot
// be read, an obfuscated font can stay so.
std::optional<QSet<QString>> ReadEncryptedParts(CZipArchive &archive, ExtractResult &result)
{
    QSet<QString> encrypted;
    if (!archive.Has(EncryptionPath))
        return encrypted;
    const auto encryption = archive.Read(EncryptionPath);
    if (!encryption) {
        FailFrom(result, archive);
        return std::nullopt;
    }
    const std::string encryptionFolder;
    if (!CSafeXml::Read(
            *encryption, EncryptionPath,
            [&](CSafeXml::Event event, QStringView name, QXmlStreamReader &reader) {
                if (event == CSafeXml::Event::Start && name == u"CipherReference")
                    encrypted.insert(QString::fromStdString(
                        ResolveHref(encryptionFolder, reader.attributes().value("URI").toString())));
            },
            result))
        return std::nullopt;
    return encrypted;
}

// The content documents in reading order, checked against the limits as the
// archive states their sizes before any of them is unpacked.
std::optional<std::vector<std::string>> ContentsInReadingOrder(
    CZipArchive &archive, const Package &package, const QSet<QString> &encrypted, ExtractResult &result)
{
    std::vector<std::string> contents;
    for (const QString &id : package.spine) {
        const auto item = package.manifest.find(id);
        if (item == package.manifest.end() || item->second.path.empty())
            continue;
        const QString &type = item->second.type;
        if (type != u"application/xhtml+xml" && type != u"text/html" && type != u"application/x-dtbook+xml")
            continue;
        if (encrypted.contains(QString::fromStdString(item->second.path))) {
            Fail(result, ExtractError::Encrypted, "the book's text is encrypted (copy protection)");
            return std::nullopt;
        }
        contents.push_back(item->second.path);
    }
    if (!archive.Admit(contents)) {
        FailFrom(result, archive);
        return std::nullopt;
    }
    return contents;
}

// The text of the content documents, one after the other, into the result.
void ReadBookText(CZipArchive &archive, const std::vector<std::string> &contents, ExtractResult &result)
{
    CParagraphBuilder builder;
    size_t read = 0;
    for (const std::string &path : contents) {
        const auto content = archive.Read(path);
        if (!content) {
            if (archive.Error() == ExtractError::Damaged && !archive.Has(path))
                continue; // a spine item missing from the archive: the rest is still the book
            FailFrom(result, archive);
            return;
        }
        if (!ReadContent(*content, path, builder, result))
            return;
        builder.Break();
        ++read;
    }
    if (read == 0) {
        Fail(result, ExtractError::Damaged, "the book's reading order names no readable text");
        return;
    }
    result.paragraphs = builder.Take();
    result.headings = builder.TakeHeadings();
    if (result.paragraphs.isEmpty())
        Fail(result, ExtractError::NoText, "the book holds no text");
}

} // namespace

ExtractResult XhtmlText(std::string_view xhtml)
{
    ExtractResult result;
    CParagraphBuilder builder;
    if (!ReadContent(xhtml, "the content document", builder, result))
        return result;
    result.paragraphs = builder.Take();
    result.headings = builder.TakeHeadings();
    if (result.paragraphs.isEmpty())
        Fail(result, ExtractError::NoText, "the content document holds no text");
    return result;
}

ExtractResult ExtractEpub(std::string_view bytes, const ExtractLimits &limits)
{
    ExtractResult result;
    CZipArchive archive(limits, "book");
    if (!archive.Open(bytes)) {
        FailFrom(result, archive);
        return result;
    }
    const auto packagePath = FindPackagePath(archive, result);
    if (!packagePath)
        return result;
    const auto package = ReadPackage(archive, *packagePath, limits, result);
    if (!package)
        return result;
    const auto encrypted = ReadEncryptedParts(archive, result);
    if (!encrypted)
        return result;
    const auto contents = ContentsInReadingOrder(archive, *package, *encrypted, result);
    if (!contents)
        return result;
    ReadBookText(archive, *contents, result);
    result.title = package->title.simplified();
    return result;
}
