// Stand-in for a part of the platform layer that is not built yet. Each group
// is its own archive member, linked after the real platform library, so a
// group is used only while the platform does not define it.
#include "Clipboard.h"

namespace platform {

// The shared components never use the channel; the tests only need it to link.
bool ClipboardPut(std::string_view) { return false; }
bool ClipboardLook(std::optional<std::string> &) { return false; }
bool ClipboardTake(std::optional<std::string> &) { return false; }
bool ClipboardPutJoined(std::string_view, std::string_view) { return false; }

} // namespace platform
