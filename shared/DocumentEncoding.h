// The character set of a document as read from a file, and its conversion to
// the device's ANSI code page before the text is prepared for speech.
//
// A document is taken as UTF-16 when it starts with a UTF-16 byte-order mark,
// as UTF-8 when it starts with the UTF-8 mark; an HTML document may then name
// its character set in a meta element (UTF-8, Windows-1252, ISO-8859-1 or
// ISO-8859-15 are recognised; a declared UTF-8 that does not hold, more than
// one in ten of its non-ASCII sequences invalid, means the ANSI code page);
// otherwise bytes that are valid UTF-8 and hold at
// least one multi-byte sequence are UTF-8. Every other document is ANSI text
// already and is left exactly as it is. Characters the code page lacks become
// "?", as in WideToAnsi. Pure functions, callable from any thread.
#pragma once

#include "WideText.h"

#include <optional>
#include <string>
#include <string_view>

enum class DocumentCharset {
    Ansi, // the device's ANSI code page: no conversion
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
    Windows1252, // also what a page declaring ISO-8859-1 means
    Latin9, // ISO-8859-15
};

// The character set an HTML document declares in its head (a meta element with
// a charset attribute, or with http-equiv Content-Type and a content naming a
// charset); none when it declares none or one not in the list above.
std::optional<DocumentCharset> DeclaredHtmlCharset(std::string_view document);

// The character set of the document's bytes. html: the document is HTML, so its
// declared character set counts (after a byte-order mark, before the guess).
DocumentCharset DetectDocumentCharset(std::string_view document, bool html);

// The document in the ANSI code page, without its byte-order mark. An ANSI
// document comes back unchanged.
std::string DocumentToAnsi(std::string_view document, bool html);

// The same in place for a document with its extension as in a job record: "HTM"
// and "HTML" are HTML, compared exactly as PrepareText compares them.
void ConvertDocumentToAnsi(platform::WStringView extension, std::string &document);

// The character a Windows-1252 byte stands for (an undefined byte keeps its C1 code).
char16_t Windows1252Character(unsigned char byte);

// One character in the ANSI code page: "?" when the code page lacks it, and for
// NUL, a surrogate or a code beyond Unicode.
std::string CharacterToAnsi(char32_t character);
