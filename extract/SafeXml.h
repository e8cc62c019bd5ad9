// Reading the XML parts of documents with Qt's stream reader, safely: a part
// that declares entities (in any encoding) is refused before it is parsed, so
// no entity is ever expanded; references to the named characters of XHTML
// (&nbsp; and its kind, which an external DTD would define) are resolved from
// a fixed table, and other references are dropped.
#pragma once

#include "Extraction.h"

#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <string_view>

class CSafeXml
{
public:
    enum class Event { Start, End, Text };
    // Called for each element start and end (name = local name; the reader
    // shows the namespace and attributes) and for each text, the characters
    // of resolved references included.
    using Handler = std::function<void(Event event, QStringView name, QXmlStreamReader &reader)>;

    // Reads the whole part. On failure the result's error and detail are set
    // (what names the part) and false is returned.
    static bool Read(std::string_view bytes, const std::string &what, const Handler &handler, ExtractResult &result);

    // The character a named reference of XHTML stands for; empty when unknown.
    static QString NamedCharacter(QStringView name);
};
