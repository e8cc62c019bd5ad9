// Code-page conversions.
#include "TextHelpers.h"

#include "CodePage.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

// The logging category of all shared code.
Q_LOGGING_CATEGORY(lcShared, "narrel.shared", QtWarningMsg)

int CTextConversion::WideToAnsi(char *destination, const char16_t *source) const
{
    const size_t length = platform::WideLength(source);
    const std::string ansi = platform::UnicodeToAnsi(platform::WStringView(source, length));
    // Room is one byte per wide unit plus the terminator. Three units give 4 bytes, so three
    // characters of two bytes each need 7 and are refused before anything is copied.
    if (ansi.size() + 1 > AnsiRoom(length)) {
        qCDebug(lcShared) << "wide text does not fit its 8-bit buffer";
        destination[0] = 0;
        return -1;
    }
    std::memcpy(destination, ansi.c_str(), ansi.size() + 1);
    return static_cast<int>(ansi.size());
}

int CTextConversion::AnsiToWide(char16_t *destination, const char *source) const
{
    const size_t length = std::strlen(source);
    const platform::WString wide = platform::AnsiToUnicode(std::string_view(source, length));
    // Three source bytes give room for 6 units, so up to 5 plus the terminator fit. An empty
    // source has room for the terminator alone.
    if (wide.size() + 1 > WideRoom(length)) {
        qCDebug(lcShared) << "8-bit text does not fit its wide buffer";
        destination[0] = 0;
        return -1;
    }
    // The extra unit is the terminator, which the returned count leaves out.
    std::copy_n(wide.c_str(), wide.size() + 1, destination);
    return static_cast<int>(wide.size());
}
