// The conversions between wide text and 8-bit text in the device's ANSI code
// page (platform/CodePage.h).
#pragma once

#include "WideText.h"

#include <cstddef>
#include <cstdint>

// The conversions. No state of its own: each program keeps one for its run.
class CTextConversion
{
public:
    // Room a destination needs for a source of `length` characters or bytes.
    static constexpr size_t AnsiRoom(size_t wideLength) { return wideLength + 1; }
    static constexpr size_t WideRoom(size_t ansiLength) { return ansiLength == 0 ? 1 : 2 * ansiLength; }

    // Converts the NUL-terminated wide source into 8-bit text, "?" for every
    // character the code page lacks. destination holds AnsiRoom(length of source)
    // bytes. Returns the bytes written without the terminator, or -1 when the
    // text does not fit (a code page with several bytes per character); the
    // destination then holds the empty text.
    int WideToAnsi(char *destination, const char16_t *source) const;

    // Converts the NUL-terminated 8-bit source into wide text. destination holds
    // WideRoom(length of source) characters. Returns the characters written
    // without the terminator, or -1 when the text does not fit; the destination
    // then holds the empty text.
    int AnsiToWide(char16_t *destination, const char *source) const;
};
