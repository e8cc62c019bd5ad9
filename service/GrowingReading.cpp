// Reading on from a growing document (see GrowingReading.h).
#include "GrowingReading.h"

#include "GrowingDocument.h"

#include <algorithm>

int32_t ReadOnWhileGrowing(platform::WStringView documentPath, std::string &text, const GrowingReadingPorts &ports)
{
    while (ports.active()) {
        // Asked before the document is read, so the writer's last page, written
        // just before it ended, is never missed.
        const bool grows = growing::StillGrowing(documentPath);
        std::optional<std::string> now = ports.readText();
        if (now && now->size() > text.size()) {
            // The pages so far come first again; should the preparation of the
            // longer text differ inside them, the reading goes on from where they differ.
            const size_t from = static_cast<size_t>(
                std::mismatch(text.begin(), text.end(), now->begin(), now->end()).first - text.begin());
            text = std::move(*now);
            ports.pieceAt(static_cast<uint32_t>(from));
            const int32_t result = ports.speak(text.c_str() + from);
            if (result != 0)
                return result;
            continue;
        }
        if (!grows)
            break;
        ports.pause();
    }
    return 0;
}
