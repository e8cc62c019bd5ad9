// A document whose text still grows: narrel-open places the text of a scan as
// soon as its first page is recognised and rewrites the document (a rename
// over it, so a reader always sees whole pages) as each later page arrives.
// While it does, a hidden marker beside the document ("$~$<name>.GROWING",
// never listed as a document) holds the writer's process id on its first line
// and, once a page is placed, "<pages done> <pages in all>" of the
// recognition on its second (the marker is replaced whole). The service reads
// on from the document while the marker names a living process; it removes the
// marker when the reading ends early, which tells the writer to stop.
//
// Callable from any thread; every operation is one file operation.
#pragma once

#include "WideText.h"

#include <optional>

namespace growing {

platform::WString MarkerOf(platform::WStringView documentPath);
// The writer: marks the document as growing (before it is placed).
bool Begin(platform::WStringView documentPath);
// The writer: whether the marker is still there (false: the reader is done with it).
bool Wanted(platform::WStringView documentPath);
// The writer: how far the recognition has come. Only while the marker is
// there (false otherwise, or when it cannot be written).
bool SetPages(platform::WStringView documentPath, int done, int total);
// The reader: whether a living writer still adds to the document.
bool StillGrowing(platform::WStringView documentPath);
struct GrowingPages
{
    int done = 0;
    int total = 0;
};
// The reader: the pages the writer has recognised so far, and of how many;
// nothing before its first page is counted or without a living writer.
std::optional<GrowingPages> Pages(platform::WStringView documentPath);
// Either: the document grows no more (the writer ends, or the reader stops it).
void End(platform::WStringView documentPath);

} // namespace growing
