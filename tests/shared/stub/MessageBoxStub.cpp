// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "ui/MessageBox.h"

#include <cstdio>
#include <string>

namespace platform {

namespace ui {
void MessageBoxStop(WStringView text, WStringView caption)
{
    std::string t, c;
    for (char16_t ch : text)
        t.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    for (char16_t ch : caption)
        c.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
}
} // namespace ui


} // namespace platform
