// Stand-in for the ANSI code page conversion while the platform has none.
#include "CodePage.h"

namespace platform {

// Latin-1 is Windows-1252 outside 0x80-0x9F, which is all the queue needs here.
WString AnsiToUnicode(std::string_view text)
{
    WString out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

} // namespace platform
