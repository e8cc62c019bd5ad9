// The listing rules of the document selection page.
#include "DocumentListing.h"

#include "JobRecord.h"
#include "SettingsStore.h"

#include <algorithm>
#include <array>
#include <string>

using platform::WString;
using platform::WStringView;

namespace {

constexpr char16_t kDocumentSubfolder[] = u"NarrelData\\";
constexpr char16_t kAllFiles[] = u"*.*";
constexpr std::array<WStringView, 3> kDocumentExtensions = { u"TXT", u"HTM", u"HTML" };
constexpr char16_t kTab = u'\t';

} // namespace

namespace config {

WStringView DataRoot(const SettingsRecord &record)
{
    const char16_t *end = std::find(std::begin(record.StrLangPath), std::end(record.StrLangPath), u'\0');
    return WStringView(record.StrLangPath, static_cast<size_t>(end - record.StrLangPath));
}

WString DocumentFolder(WStringView dataRoot)
{
    return WString(dataRoot) + kDocumentSubfolder;
}

WString SpokenEntry(WStringView entry)
{
    const size_t tab = entry.find(kTab);
    if (tab == WStringView::npos)
        return WString(entry);
    return WString(entry.substr(0, tab)) + u", " + WString(entry.substr(tab + 1));
}

WString EntryPosition(size_t index, size_t count, bool english)
{
    const auto number = [](size_t value) {
        const std::string digits = std::to_string(value);
        return WString(digits.begin(), digits.end());
    };
    return number(index + 1) + (english ? u" of " : u" von ") + number(count);
}

WString EmptyListText(bool english)
{
    return english ? u"empty" : u"leer";
}

std::optional<WString> DocumentEntryOf(WStringView fileName)
{
    const WString name = platform::FoldCase(fileName);
    const auto parts = SplitDocumentName(name);
    if (!parts)
        return std::nullopt;
    const WStringView base = parts->base;
    const WStringView extension = parts->extension;
    if (std::find(kDocumentExtensions.begin(), kDocumentExtensions.end(), extension) == kDocumentExtensions.end())
        return std::nullopt;
    // The entry is split at its first tab again, and the base name must fit its record field.
    if (base.find(kTab) != WStringView::npos || base.size() >= JobBaseNameUnits)
        return std::nullopt;
    return WString(base) + kTab + WString(extension);
}

std::vector<WString> DocumentEntries(const std::vector<platform::FindEntry> &files, WStringView documentFolder)
{
    std::vector<WString> entries;
    if (documentFolder.size() >= JobFolderUnits)
        return entries;
    for (const platform::FindEntry &file : files) {
        if (file.directory)
            continue;
        if (auto entry = DocumentEntryOf(file.name))
            entries.push_back(std::move(*entry));
    }
    // The list box's own order: code unit by code unit, so "A<tab>TXT" comes before "AB<tab>TXT".
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<WString> ListDocuments(WStringView documentFolder)
{
    std::vector<platform::FindEntry> files;
    platform::FindFiles(WString(documentFolder) + kAllFiles, files);
    return DocumentEntries(files, documentFolder);
}

} // namespace config
