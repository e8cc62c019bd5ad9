// Hands a text selected in any program to the speech service, as a document
// without a file of the user's: the text goes into KVPollingIn under the data
// root as "$~$ReadAloud.TXT" (UTF-8 with a byte-order mark, so the service
// converts it into the ANSI code page as any document), which the service reads
// and then deletes instead of archiving; a broadcast wakes its pickup loop, so
// the text is taken up at once. It is asked about like a dropped document
// unless "read without asking" is set, and steered and stopped like any reading.
//
// A text over kMaxSelectionBytes of UTF-8 is cut there, at the last paragraph,
// sentence or word end before it. A text most of whose letters the ANSI code
// page lacks is refused, as narrel-open refuses such documents.
//
// One thread; needs no widgets and no display.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace selection {

inline constexpr size_t kMaxSelectionBytes = 1024 * 1024;
inline constexpr char16_t kSelectionDocument[] = u"$~$ReadAloud.TXT";

// The text cut to at most maxBytes of UTF-8; cut tells whether it was.
QString CutToLimit(const QString &text, size_t maxBytes, bool &cut);

struct Outcome
{
    enum class Kind {
        Placed, // handed to the service (cut may be set)
        Empty, // nothing selected: only blanks or nothing
        Refused, // mostly letters outside the code page
        Failed, // the suite is not installed, or the document cannot be written
    };
    Kind kind = Kind::Failed;
    bool cut = false;
    std::string message; // English, for the terminal and the log
};

Outcome HandOverSelection(const QString &text);

} // namespace selection
