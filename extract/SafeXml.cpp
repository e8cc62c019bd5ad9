// Safe reading of XML parts.
#include "SafeXml.h"

#include <array>
#include <string>

namespace {

// The declaration that starts an entity, in UTF-8 (and every ASCII-compatible
// encoding) and in both byte orders of UTF-16.
bool DeclaresEntities(std::string_view bytes)
{
    constexpr std::string_view Declaration = "<!ENTITY";
    if (bytes.find(Declaration) != std::string_view::npos)
        return true;
    for (int order = 0; order < 2; ++order) {
        std::string wide;
        for (const char c : Declaration) {
            if (order == 0) {
                wide += c;
                wide += '\0';
            } else {
                wide += '\0';
                wide += c;
            }
        }
        if (bytes.find(wide) != std::string_view::npos)
            return true;
    }
    return false;
}

struct NamedChar
{
    const char16_t *name;
    char16_t character;
};

constexpr std::array<NamedChar, 40> NamedCharacters = { {
    { u"nbsp", 0x00A0 },
    { u"shy", 0x00AD },
    { u"ndash", 0x2013 },
    { u"mdash", 0x2014 },
    { u"hellip", 0x2026 },
    { u"lsquo", 0x2018 },
    { u"rsquo", 0x2019 },
    { u"sbquo", 0x201A },
    { u"ldquo", 0x201C },
    { u"rdquo", 0x201D },
    { u"bdquo", 0x201E },
    { u"laquo", 0x00AB },
    { u"raquo", 0x00BB },
    { u"lsaquo", 0x2039 },
    { u"rsaquo", 0x203A },
    { u"auml", 0x00E4 },
    { u"ouml", 0x00F6 },
    { u"uuml", 0x00FC },
    { u"Auml", 0x00C4 },
    { u"Ouml", 0x00D6 },
    { u"Uuml", 0x00DC },
    { u"szlig", 0x00DF },
    { u"eacute", 0x00E9 },
    { u"egrave", 0x00E8 },
    { u"agrave", 0x00E0 },
    { u"aacute", 0x00E1 },
    { u"ccedil", 0x00E7 },
    { u"ecirc", 0x00EA },
    { u"euml", 0x00EB },
    { u"iuml", 0x00EF },
    { u"ntilde", 0x00F1 },
    { u"oacute", 0x00F3 },
    { u"euro", 0x20AC },
    { u"copy", 0x00A9 },
    { u"reg", 0x00AE },
    { u"deg", 0x00B0 },
    { u"middot", 0x00B7 },
    { u"bull", 0x2022 },
    { u"thinsp", 0x2009 },
    { u"ensp", 0x2002 },
} };

} // namespace

QString CSafeXml::NamedCharacter(QStringView name)
{
    for (const NamedChar &entry : NamedCharacters)
        if (name == QStringView(entry.name))
            return QString(QChar(entry.character));
    return {};
}

bool CSafeXml::Read(std::string_view bytes, const std::string &what, const Handler &handler, ExtractResult &result)
{
    if (DeclaresEntities(bytes)) {
        result.error = ExtractError::UnsafeXml;
        result.detail = what + " declares XML entities, which are refused";
        return false;
    }
    QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) {
                result.error = ExtractError::UnsafeXml;
                result.detail = what + " declares XML entities, which are refused";
                return false;
            }
            break;
        case QXmlStreamReader::StartElement:
            handler(Event::Start, reader.name(), reader);
            break;
        case QXmlStreamReader::EndElement:
            handler(Event::End, reader.name(), reader);
            break;
        case QXmlStreamReader::Characters:
            handler(Event::Text, reader.text(), reader);
            break;
        case QXmlStreamReader::EntityReference: {
            const QString character = NamedCharacter(reader.name());
            if (!character.isEmpty())
                handler(Event::Text, character, reader);
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError()) {
        result.error = ExtractError::Damaged;
        result.detail = what + " is not well-formed XML (" + reader.errorString().toStdString() + ", line "
            + std::to_string(reader.lineNumber()) + ")";
        return false;
    }
    return true;
}
