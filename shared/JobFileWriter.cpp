// The job file writer of the document selection page.
#include "JobFileWriter.h"

#include "Files.h"
#include "JobRecord.h"
#include "SettingsStore.h"
#include "Timestamp.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

Q_LOGGING_CATEGORY(lcJobFile, "narrel.jobfile", QtInfoMsg)

constexpr char16_t kTab = u'\t';
constexpr char16_t kJobFileExtension[] = u".tdf";
// Names tried for one time stamp before the request is given up.
constexpr int kNameAttempts = 100;

std::string Narrow(platform::WStringView text)
{
    return platform::ToUtf8(text);
}

// A list entry as a record; false when a text does not fit its field.
bool FillRecord(
    JobRecord &record, platform::WStringView entry, platform::WStringView folder, uint32_t jobType, uint32_t language)
{
    const size_t tab = entry.find(kTab);
    const platform::WStringView base = entry.substr(0, tab);
    const platform::WStringView extension
        = tab == platform::WStringView::npos ? platform::WStringView() : entry.substr(tab + 1);
    record = JobRecord {};
    record.type = jobType;
    record.language = language;
    return SetJobField(record.folder, folder) && SetJobField(record.baseName, base)
        && SetJobField(record.extension, extension);
}

} // namespace

CJobFileWriter::CJobFileWriter()
    : CJobFileWriter([] {
        platform::WString stamp;
        MakeTimestamp(stamp);
        return stamp;
    })
{ }

CJobFileWriter::CJobFileWriter(Clock clock)
    : m_installFolder(kInstallFolder)
    , m_clock(std::move(clock))
{ }

bool CJobFileWriter::WriteRequest(const std::vector<platform::WString> &entries, platform::WStringView documentFolder,
    uint32_t jobType, uint32_t fallbackLanguage, uint32_t language)
{
    if (entries.empty())
        return false;

    // The store's value, not the page's: a language chosen this run is stored already.
    SettingsRecord stored {};
    stored.ValUsedLang = fallbackLanguage;
    if (LoadSettings(stored) != 0)
        qCDebug(lcJobFile) << "settings cannot be read; the request uses language word" << stored.ValUsedLang;
    if (language != 0)
        stored.ValUsedLang = language;

    std::string bytes;
    const size_t count = std::min(entries.size(), kMaxRecords);
    for (size_t i = 0; i < count; ++i) {
        JobRecord record;
        if (!FillRecord(record, entries[i], documentFolder, jobType, stored.ValUsedLang)) {
            qCDebug(lcJobFile) << "entry does not fit a job record, left out:" << Narrow(entries[i]).c_str();
            continue;
        }
        const JobRecordBytes block = SerializeJobRecord(record);
        bytes.append(reinterpret_cast<const char *>(block.data()), block.size());
    }
    if (bytes.empty())
        return false;

    // Written under a temporary name of its own ("$~$<stamp>.tdf.<random>",
    // which no "*.tdf" listing shows) and entered without replacing anything: a
    // request of another writer in the same second keeps its name, this one
    // takes the next numbered one.
    const platform::WString stamp = m_clock();
    platform::CReplacingFile file;
    if (!file.Create(m_installFolder + stamp + kJobFileExtension)) {
        qCDebug(lcJobFile) << "job file cannot be created in" << Narrow(m_installFolder).c_str();
        return false;
    }
    if (!file.Write(bytes.data(), bytes.size())) {
        qCDebug(lcJobFile) << "job file cannot be written:" << Narrow(stamp).c_str();
        return false;
    }
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        platform::WString name = stamp;
        if (attempt > 1)
            name += u'_' + platform::FromUtf8(std::to_string(attempt));
        name += kJobFileExtension;
        if (!file.SetFinalName(name))
            break;
        if (file.CommitNew()) {
            m_path = m_installFolder + name;
            return true;
        }
        if (errno != EEXIST) {
            qCDebug(lcJobFile) << "job file cannot be put in place:" << Narrow(name).c_str();
            return false;
        }
    }
    qCDebug(lcJobFile) << "no free job file name for" << Narrow(stamp).c_str();
    return false;
}
