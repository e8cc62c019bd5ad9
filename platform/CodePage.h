// The device's ANSI code page: Windows-1252 unless $NARREL_CODEPAGE names
// another iconv code page. Conversions go through iconv.
#pragma once

#include "WideText.h"

namespace platform {

// iconv name of the ANSI code page ("WINDOWS-1252" by default).
std::string AnsiCodePage();

// Wide -> ANSI, "?" for every character the code page lacks.
std::string UnicodeToAnsi(WStringView text);
// ANSI -> wide; a byte the code page leaves undefined becomes U+FFFD.
WString AnsiToUnicode(std::string_view text);
// ANSI <-> UTF-8 (the speech engine and host names).
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

} // namespace platform
