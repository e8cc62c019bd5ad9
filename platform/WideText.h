// Text types of the device.
//
// Wide text is UTF-16 in std::u16string / char16_t everywhere: paths, registry
// values, window texts and the text fields of job records. 8-bit text
// (std::string / char) is in the device's ANSI code page (CodePage.h):
// documents, the clipboard channel, the speech engine and INI files.
// Host file names are UTF-8; only platform/ converts between the two.
#pragma once

#include <string>
#include <string_view>

namespace platform {

using WString = std::u16string;
using WStringView = std::u16string_view;

// UTF-16 <-> UTF-8 for host names and tool output. Invalid input converts to U+FFFD / "?".
std::string ToUtf8(WStringView text);
WString FromUtf8(std::string_view text);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Length of a NUL-terminated wide text (wcslen for char16_t).
size_t WideLength(const char16_t *text);

// The one case-folding rule of the device: simple upper-case mapping, character
// by character ("ß" stays "ß"). Used for names, matching and resolving alike.
char16_t FoldChar(char16_t c);
WString FoldCase(WStringView text);
bool EqualsFolded(WStringView a, WStringView b);

} // namespace platform
