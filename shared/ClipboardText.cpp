#include "ClipboardText.h"

#include "Clipboard.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The text of a block: up to its first zero byte.
size_t TextLength(const std::string &block)
{
    size_t n = block.find('\0');
    return n == std::string::npos ? block.size() : n;
}

bool CopyOut(const std::optional<std::string> &block, char *buffer, size_t maximum)
{
    if (!block)
        return false;
    size_t length = TextLength(*block);
    // An empty block counts as success; the buffer already holds the empty text set by the caller.
    if (block->empty())
        return true;
    // The terminator needs a byte too: with maximum 10, a text of 9 bytes fits and one of 10 is
    // cut to 9.
    if (maximum == 0 || length < maximum) {
        std::memcpy(buffer, block->data(), length);
        buffer[length] = '\0';
    } else {
        // The zero fill supplies the terminator, as the copy stops one byte short of maximum.
        std::memset(buffer, 0, maximum);
        std::memcpy(buffer, block->data(), maximum - 1);
    }
    return true;
}

} // namespace

bool CClipboardText::PutText(const char *text, size_t length)
{
    size_t textLength = std::strlen(text);
    if (length == 0)
        length = textLength + 1;
    std::string block(length, '\0');
    // A length below the text's own cuts the text and leaves no zero byte in the block; TextLength
    // then counts the whole block.
    std::memcpy(block.data(), text, std::min(textLength, length));
    return platform::ClipboardPut(block);
}

size_t CClipboardText::PendingLength()
{
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block) || !block || block->empty())
        return 0;
    return TextLength(*block);
}

bool CClipboardText::TakeText(char *buffer, size_t maximum)
{
    // Written before the channel is opened, so the buffer needs at least one byte even when the
    // call fails.
    buffer[0] = '\0';
    std::optional<std::string> block;
    if (!platform::ClipboardLook(block))
        return false;
    return CopyOut(block, buffer, maximum);
}

bool CClipboardText::TakeAndEmpty(char *buffer, size_t maximum)
{
    buffer[0] = '\0';
    std::optional<std::string> block;
    if (!platform::ClipboardTake(block))
        return false;
    return CopyOut(block, buffer, maximum);
}

bool CClipboardText::PutJoined(const std::string &text, std::string *joined)
{
    return platform::ClipboardPutJoined(text, " ", joined);
}
