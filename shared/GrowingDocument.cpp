// The marker of a document still being written (see GrowingDocument.h).
#include "GrowingDocument.h"

#include "Files.h"
#include "Process.h"

#include <charconv>
#include <string>
#include <unistd.h>

namespace growing {

namespace {
constexpr char16_t MarkerSuffix[] = u".GROWING";
}

platform::WString MarkerOf(platform::WStringView documentPath)
{
    const size_t slash = documentPath.find_last_of(u'\\');
    const size_t nameAt = slash == platform::WStringView::npos ? 0 : slash + 1;
    return platform::WString(documentPath.substr(0, nameAt)) + platform::TemporaryPrefix
        + platform::WString(documentPath.substr(nameAt)) + MarkerSuffix;
}

bool Begin(platform::WStringView documentPath)
{
    return platform::WriteWholeFile(MarkerOf(documentPath), std::to_string(::getpid()) + "\n");
}

bool SetPages(platform::WStringView documentPath, int done, int total)
{
    // A marker the reader removed stays removed: that is its word to stop.
    // (Should it go between these two steps, the writer ends as ever, at its
    // next look or after its last page.)
    if (!Wanted(documentPath))
        return false;
    return platform::WriteWholeFile(MarkerOf(documentPath),
        std::to_string(::getpid()) + "\n" + std::to_string(done) + ' ' + std::to_string(total) + "\n");
}

bool Wanted(platform::WStringView documentPath)
{
    return platform::FileExists(MarkerOf(documentPath));
}

namespace {

// The marker's text when it names a living writer.
std::optional<std::string> LivingMarker(platform::WStringView documentPath)
{
    std::string bytes;
    if (!platform::ReadWholeFile(MarkerOf(documentPath), bytes))
        return std::nullopt;
    int pid = 0;
    const auto parsed = std::from_chars(bytes.data(), bytes.data() + bytes.size(), pid);
    if (parsed.ec != std::errc() || pid <= 0 || !platform::ProcessAlive(pid))
        return std::nullopt;
    return bytes;
}

} // namespace

bool StillGrowing(platform::WStringView documentPath)
{
    return LivingMarker(documentPath).has_value();
}

std::optional<GrowingPages> Pages(platform::WStringView documentPath)
{
    const std::optional<std::string> bytes = LivingMarker(documentPath);
    if (!bytes)
        return std::nullopt;
    const size_t line = bytes->find('\n');
    if (line == std::string::npos)
        return std::nullopt;
    const char *at = bytes->data() + line + 1;
    const char *end = bytes->data() + bytes->size();
    GrowingPages pages;
    const auto done = std::from_chars(at, end, pages.done);
    if (done.ec != std::errc() || done.ptr == end || *done.ptr != ' ')
        return std::nullopt;
    const auto total = std::from_chars(done.ptr + 1, end, pages.total);
    if (total.ec != std::errc() || pages.done < 1 || pages.total < pages.done)
        return std::nullopt;
    return pages;
}

void End(platform::WStringView documentPath)
{
    platform::DeleteFile(MarkerOf(documentPath));
}

} // namespace growing
