// CClipboardText: put, measure and take the 8-bit text that the text input
// page hands to the service, on the device's text channel (platform/Clipboard.h).
// No state of its own; each user creates one where it needs it.
#pragma once

#include <cstddef>
#include <string>

class CClipboardText
{
public:
    // Puts a block of `length` bytes (0: the text's length plus one), zero-filled
    // after the text. False when the channel cannot be opened.
    bool PutText(const char *text, size_t length = 0);
    // Length of the pending text; 0 when there is none or the channel cannot be opened.
    size_t PendingLength();
    // Copies the pending text into buffer (maximum bytes, 0: no maximum, then the
    // buffer must hold PendingLength() + 1 bytes); a longer text is cut to
    // maximum - 1 bytes. Leaves the text pending. False when the channel cannot be
    // opened or holds no text; the buffer then holds the empty text.
    bool TakeText(char *buffer, size_t maximum);

    // The reader's take and emptying as one step of the channel: copies the text
    // as TakeText does and leaves the empty text pending.
    bool TakeAndEmpty(char *buffer, size_t maximum);
    // The writer's hand-over as one step: puts the text, or, when a text is still
    // pending, the pending text, a blank and the text. joined, when given,
    // receives what was put, from the same step.
    bool PutJoined(const std::string &text, std::string *joined = nullptr);
};
