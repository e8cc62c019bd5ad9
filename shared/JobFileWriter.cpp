// The job file writer of the document selection page.
#include "JobFileWriter.h"

#include "Files.h"
#include "JobRecord.h"
#include "SettingsStore.h"
#include "Timestamp.h"

#include <QLoggingCategory>

#include <algorithm>
#include <string>

namespace {

Q_LOGGING_CATEGORY(lcJobFile, "narrel.jobfile", QtInfoMsg)

constexpr char16_t kTab = u'\t';
constexpr char16_t kJobFileExtension[] = u".tdf";
constexpr char16_t kPendingPrefix[] = u"$~$";
constexpr char16_t kPendingExtension[] = u".tmp";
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
    uint32_t jobType, uint32_t fallbackLanguage)
{
    if (entries.empty())
        return false;

    // The store's value, not the page's: a language chosen this run is stored already.
    SettingsRecord stored {};
    stored.ValUsedLang = fallbackLanguage;
    if (LoadSettings(stored) != 0)
        qCDebug(lcJobFile) << "settings cannot be read; the request uses language word" << stored.ValUsedLang;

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

    const platform::WString stamp = m_clock();
    const platform::WString pending = m_installFolder + kPendingPrefix + stamp + kPendingExtension;
    platform::CDeviceFile file;
    if (!file.Open(pending, platform::CDeviceFile::Mode::Write)) {
        qCDebug(lcJobFile) << "job file cannot be created:" << Narrow(pending).c_str();
        return false;
    }
    const bool written = file.Write(bytes.data(), bytes.size());
    file.Close();
    if (!written) {
        qCDebug(lcJobFile) << "job file cannot be written:" << Narrow(pending).c_str();
        platform::DeleteFile(pending);
        return false;
    }

    // The rename never replaces a request of the same second that the service has not taken yet.
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        platform::WString name = m_installFolder + stamp;
        if (attempt > 1)
            name += u'_' + platform::FromUtf8(std::to_string(attempt));
        name += kJobFileExtension;
        if (platform::FileExists(name))
            continue;
        if (platform::MoveFile(pending, name)) {
            m_path = name;
            return true;
        }
    }
    qCDebug(lcJobFile) << "no free job file name for" << Narrow(stamp).c_str();
    platform::DeleteFile(pending);
    return false;
}
