// The device's text channel in place of a system clipboard: one pending block
// of 8-bit text per device root, kept in "clipboard.db" (SQLite) in the device
// root. Put replaces, Look does not remove; a reader empties it by putting the
// empty text. Every operation is one transaction; Take and PutJoined are atomic,
// so a text handed over between two steps is neither lost nor taken twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the pending block with these exact bytes (a block includes its zero bytes).
bool ClipboardPut(std::string_view block);
// The pending block, or nothing when none was ever put. False when the channel cannot be opened.
bool ClipboardLook(std::optional<std::string> &block);
// The pending block, replaced in the same transaction by a block holding only a
// terminator (the empty text). False when the channel cannot be opened.
bool ClipboardTake(std::optional<std::string> &block);
// Puts the text (terminated) when nothing is pending; when a non-empty text is
// pending, puts pending + separator + text instead, in one transaction. joined,
// when given, receives the text put (without its terminator), from the same
// transaction, so no other writer's text can come between the join and the answer.
bool ClipboardPutJoined(std::string_view text, std::string_view separator, std::string *joined = nullptr);

} // namespace platform
