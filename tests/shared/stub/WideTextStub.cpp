// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "WideText.h"

namespace platform {

size_t WideLength(const char16_t *text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}


} // namespace platform
