// The two-language message box.
#include "MessageHelpers.h"

#include "ui/MessageBox.h"

#include <algorithm>

namespace {

// The box's text buffer: 255 characters and the terminator.
constexpr size_t MessageBufferLength = 256;

} // namespace

void ShowMessage(
    uint32_t language, platform::WStringView german, platform::WStringView english, platform::WStringView caption)
{
    platform::WStringView text = language == 0 ? german : english;
    char16_t buffer[MessageBufferLength] = {};
    const size_t count = std::min(text.size(), MessageBufferLength - 1);
    std::copy_n(text.data(), count, buffer);
    platform::ui::MessageBoxStop(platform::WStringView(buffer), caption, language == 0 ? 0 : 1);
}
