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

bool Wanted(platform::WStringView documentPath)
{
    return platform::FileExists(MarkerOf(documentPath));
}

bool StillGrowing(platform::WStringView documentPath)
{
    std::string bytes;
    if (!platform::ReadWholeFile(MarkerOf(documentPath), bytes))
        return false;
    int pid = 0;
    const auto parsed = std::from_chars(bytes.data(), bytes.data() + bytes.size(), pid);
    return parsed.ec == std::errc() && pid > 0 && platform::ProcessAlive(pid);
}

void End(platform::WStringView documentPath)
{
    platform::DeleteFile(MarkerOf(documentPath));
}

} // namespace growing
