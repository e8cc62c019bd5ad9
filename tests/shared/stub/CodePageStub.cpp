// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "CodePage.h"

namespace platform {

namespace {
const char16_t Cp1252High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };
} // namespace

std::string UnicodeToAnsi(WStringView text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (Cp1252High[i] == c && c != 0)
                b = static_cast<char>(0x80 + i);
        out.push_back(b);
    }
    return out;
}

WString AnsiToUnicode(std::string_view text)
{
    WString out;
    for (unsigned char b : text) {
        if (b >= 0x80 && b < 0xA0)
            out.push_back(Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : u'\uFFFD');
        else
            out.push_back(b);
    }
    return out;
}


} // namespace platform
