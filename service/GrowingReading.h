// Reading on from a document that still grows (shared/GrowingDocument.h): a
// scan whose later pages narrel-open is still recognising. Once the text read
// so far is spoken (or converted), the document is read again; what it holds
// beyond that text is spoken next, and so on until its writer is done. While
// nothing new is there yet, the reading waits a moment and looks again.
//
// Called on the job worker's thread, with the job's own ways to read, speak,
// wait and ask whether the reading is still wanted, so the job's steps keep
// their order, their progress and their Cancel.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// How long a reading waits for the next page of a growing document before it looks again.
inline constexpr int GrowingDocumentLook = 250;

struct GrowingReadingPorts
{
    std::function<std::optional<std::string>()> readText; // the prepared text as the document is now
    std::function<int32_t(const char *text)> speak; // the synthesis of one more piece; 0 when it ran through
    std::function<void(uint32_t offset)> pieceAt; // the offset in the whole text the next piece starts at
    std::function<bool()> active; // the reading was not cancelled
    std::function<void()> pause; // GrowingDocumentLook, as a wait of the job
};

// Speaks what `documentPath` gains beyond `text` while it grows; `text` is the
// whole text spoken at the end. The result of the last synthesis (0 when all
// ran through or nothing was added).
int32_t ReadOnWhileGrowing(platform::WStringView documentPath, std::string &text, const GrowingReadingPorts &ports);
