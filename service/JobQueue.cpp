// The service's job queue: folder scans, the poll-folder list file, job files,
// the choice of the next job, reading its text and archiving finished documents.
#include "JobQueue.h"

#include "CodePage.h"
#include "DocumentEncoding.h"
#include "Files.h"
#include "SettingsStore.h"
#include "TextPreparation.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcJobQueue, "narrel.service.jobs", QtInfoMsg)

using platform::WString;
using platform::WStringView;

namespace {

const WString InputFolderName = u"KVPollingIn\\";
const WString ArchiveFolderName = u"KVPollingOut\\";
const WString SearchAll = u"*.*";
const WString HomeFolder = u"\\Korvex-GMBH\\Quillon\\";
const WString ListFilePath = u"\\Korvex-GMBH\\Quillon\\NarrelPollDir.DAT";
const WString JobFilePattern = u"\\Korvex-GMBH\\Quillon\\*.tdf";
// A job file that cannot be read or removed is renamed to its name followed by this.
const WString SetAsideSuffix = u".bad";
// The one document that is read but never archived.
const WString NeverArchived = u"$~$ReadAloud.TXT";
// The sort key that every job type is below.
constexpr uint32_t TypeCeiling = 999;

// Why a file in a poll folder is not read, for the log.
constexpr const char *UnreadExtension = "not a document the suite reads (the extension after the last dot is not "
                                        "TXT, HTM or HTML)";

bool IsDocumentExtension(WStringView extension)
{
    return extension == u"TXT" || extension == u"HTM" || extension == u"HTML";
}

WString DocumentName(const JobRecord &job)
{
    WString name(JobField(job.baseName));
    name += u'.';
    name += JobField(job.extension);
    return name;
}

WString DocumentPath(const JobRecord &job)
{
    WString path(JobField(job.folder));
    path += DocumentName(job);
    return path;
}

// True when the folder still lists the document under any case of its name
// (also when several names fold alike and the path itself cannot be resolved).
bool StillInFolder(const JobRecord &job)
{
    std::vector<platform::FindEntry> matches;
    const WString name = DocumentName(job);
    if (!platform::FindFiles(WString(JobField(job.folder)) + name, matches))
        return false;
    return std::any_of(matches.begin(), matches.end(),
        [&](const platform::FindEntry &match) { return platform::EqualsFolded(match.name, name); });
}

std::string Narrow(WStringView text)
{
    return platform::ToUtf8(text);
}

JobQueueSettings LoadStoredSettings()
{
    // Results ignored: a poll works with whatever the store holds right now.
    SettingsRecord record {};
    LoadDataRoot(record);
    LoadSettings(record);
    JobQueueSettings settings;
    settings.dataRoot = WString(record.StrLangPath);
    settings.usedLanguage = record.ValUsedLang;
    return settings;
}

} // namespace

CJobQueue::CJobQueue()
    : m_loadSettings(LoadStoredSettings)
{ }

CJobQueue::CJobQueue(SettingsLoader loader)
    : m_loadSettings(std::move(loader))
{ }

CJobQueue::~CJobQueue() = default;

bool CJobQueue::PollForJobs()
{
    const JobQueueSettings settings = m_loadSettings();
    std::lock_guard lock(m_mutex);

    if (!m_journal.IsOpen())
        OpenJournalLocked(settings);
    ScanFolderLocked(settings.dataRoot + InputFolderName, settings);
    if (!m_jobs.empty())
        return true;

    platform::CDeviceFile list;
    if (list.Open(ListFilePath, platform::CDeviceFile::Mode::Read)) {
        std::string line;
        while (m_jobs.empty() && !ReadListLine(list, line)) {
            // The line is handled as the terminated text it is on the device.
            line.resize(std::min(line.size(), line.find('\0')));
            if (line.empty() || line[0] == '#')
                continue;
            if (line.back() != '\\')
                line += '\\';
            ScanFolderLocked(platform::AnsiToUnicode(line), settings);
        }
        list.Close();
    }

    if (m_jobs.empty())
        ReadJobFileLocked();
    return !m_jobs.empty();
}

void CJobQueue::ScanFolder(WStringView folder, const JobQueueSettings &settings)
{
    std::lock_guard lock(m_mutex);
    ScanFolderLocked(folder, settings);
}

void CJobQueue::ScanFolderLocked(WStringView folder, const JobQueueSettings &settings)
{
    JobRecord job;
    job.type = JobTypePollFolder;
    job.language = settings.usedLanguage;
    if (!SetJobField(job.folder, folder)) {
        qCDebug(lcJobQueue) << "folder does not fit a job record:" << Narrow(folder).c_str();
        return;
    }

    std::vector<platform::FindEntry> matches;
    if (!platform::FindFiles(WString(folder) + SearchAll, matches))
        return;
    for (const platform::FindEntry &match : matches) {
        const WString entryPath = WString(folder) + match.name;
        if (m_skipped.Contains(entryPath))
            continue;
        if (!IsDeviceName(match.name)) {
            // A backslash would split the device path: the document could be
            // neither read nor archived, and would be offered at every poll.
            m_skipped.Skip(entryPath, "the name cannot be part of a device path");
            continue;
        }
        const WString name = platform::FoldCase(match.name);
        const auto parts = SplitDocumentName(name);
        if (!parts || !IsDocumentExtension(parts->extension)) {
            m_skipped.Skip(entryPath, match.directory ? "a folder, not a document" : UnreadExtension);
            continue;
        }
        if (!match.regular) {
            m_skipped.Skip(entryPath, match.directory ? "a folder, not a document" : "not a regular file");
            continue;
        }
        if (!SetJobField(job.baseName, parts->base) || !SetJobField(job.extension, parts->extension)) {
            m_skipped.Skip(entryPath, "the name does not fit a job record");
            continue;
        }
        // Still queued (its worker could not be started): not a second time.
        const WString document = platform::FoldCase(DocumentPath(job));
        if (std::any_of(m_jobs.begin(), m_jobs.end(), [&](const auto &queued) {
                return queued->type == JobTypePollFolder && platform::FoldCase(DocumentPath(*queued)) == document;
            }))
            continue;
        m_jobs.push_back(std::make_unique<JobRecord>(job));
        return;
    }
}

void CJobQueue::ReadJobFile()
{
    std::lock_guard lock(m_mutex);
    ReadJobFileLocked();
}

void CJobQueue::ReadJobFileLocked()
{
    std::vector<platform::FindEntry> matches;
    if (!platform::FindFiles(JobFilePattern, matches))
        return;
    const platform::FindEntry *first = nullptr;
    for (const platform::FindEntry &match : matches) {
        const WString path = HomeFolder + match.name;
        if (m_skipped.Contains(path))
            continue;
        if (!IsDeviceName(match.name)) {
            m_skipped.Skip(path, "the name cannot be part of a device path");
            continue;
        }
        if (!match.regular) {
            m_skipped.Skip(path, "not a regular file");
            continue;
        }
        first = &match;
        break;
    }
    if (!first)
        return;

    m_jobFilePath = HomeFolder + first->name;
    std::string bytes;
    if (!platform::ReadWholeFile(m_jobFilePath, bytes)) {
        qCDebug(lcJobQueue) << "job file cannot be read:" << Narrow(m_jobFilePath).c_str();
        SetJobFileAside(m_jobFilePath);
        return;
    }

    // A short last block counts as a record whose missing bytes are zero.
    std::vector<JobRecord> records;
    for (size_t offset = 0; offset < bytes.size(); offset += JobRecordSize) {
        JobRecordBytes block {};
        const size_t count = std::min(JobRecordSize, bytes.size() - offset);
        std::copy_n(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, count, block.begin());
        JobRecord job;
        if (!ParseJobRecord(block.data(), job)) {
            qCDebug(lcJobQueue) << "job record without terminated texts dropped, offset" << offset;
            continue;
        }
        if (job.type != JobTypeRead && job.type != JobTypeConvert) {
            qCDebug(lcJobQueue) << "job record of unknown type" << job.type << "dropped";
            continue;
        }
        if (JobField(job.folder).empty() || JobField(job.baseName).empty()) {
            qCDebug(lcJobQueue) << "job record naming no document dropped, offset" << offset;
            continue;
        }
        records.push_back(job);
    }

    // The records are in the journal before the job file goes, so a kill from
    // now on loses none of them.
    std::vector<CJobJournal::Id> ids;
    if (!records.empty() && !m_journal.Add(records, ids))
        qCWarning(lcJobQueue) << "jobs of" << Narrow(m_jobFilePath).c_str() << "are kept in memory only";
    for (size_t i = 0; i < records.size(); ++i) {
        m_jobs.push_back(std::make_unique<JobRecord>(records[i]));
        if (i < ids.size())
            m_journalIds[m_jobs.back().get()] = ids[i];
    }

    if (!platform::DeleteFile(m_jobFilePath)) {
        qCDebug(lcJobQueue) << "job file cannot be deleted:" << Narrow(m_jobFilePath).c_str();
        SetJobFileAside(m_jobFilePath);
    }
}

void CJobQueue::OpenJournalLocked(const JobQueueSettings &settings)
{
    if (settings.dataRoot.empty())
        return;
    // What a killed service of this device left half-written: its own
    // temporary files only (the journal's, the archive copies', the WAV files of
    // the conversions still in the journal), never another program's.
    platform::RemoveTemporaries(settings.dataRoot, JournalName);
    platform::RemoveTemporaries(settings.dataRoot + ArchiveFolderName);
    for (const auto &[id, record] : m_journal.Open(settings.dataRoot + JournalName)) {
        if (record.type == JobTypeConvert)
            platform::RemoveTemporaries(JobField(record.folder), WString(JobField(record.baseName)) + u".WAV");
        m_jobs.push_back(std::make_unique<JobRecord>(record));
        m_journalIds[m_jobs.back().get()] = id;
    }
}

void CJobQueue::SetJobFileAside(const WString &path)
{
    // Renamed, it no longer matches "*.tdf" and stays for a person to look at;
    // where even that fails it is left alone for the rest of the run.
    if (!platform::MoveFile(path, path + SetAsideSuffix))
        m_skipped.Skip(path, "a job file that can be neither read nor removed");
}

bool CJobQueue::ReadListLine(platform::CDeviceFile &file, std::string &buffer)
{
    buffer.clear();
    char c = 0;
    while (file.ReadByte(c) == 1) {
        if (c == '\n') {
            // Only the CR of a CR LF line end belongs to the line end.
            if (!buffer.empty() && buffer.back() == '\r')
                buffer.pop_back();
            return false;
        }
        buffer += c;
    }
    return buffer.empty();
}

int CJobQueue::SelectNextJob()
{
    std::lock_guard lock(m_mutex);
    uint32_t lowest = TypeCeiling;
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i]->type < lowest) {
            lowest = m_jobs[i]->type;
            m_current = static_cast<int>(i);
        }
    }
    return m_current;
}

bool CJobQueue::CopyCurrentJob(JobRecord &destination, int index) const
{
    std::lock_guard lock(m_mutex);
    const int at = index < 0 ? m_current : index;
    if (at < 0 || static_cast<size_t>(at) >= m_jobs.size())
        return false;
    destination = *m_jobs[at];
    return true;
}

void CJobQueue::SetCurrentLanguage(uint32_t languageNumber)
{
    std::lock_guard lock(m_mutex);
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_jobs.size())
        return;
    m_jobs[m_current]->language = languageNumber;
}

bool CJobQueue::JobFileName(WString &destination, bool nameOnly) const
{
    JobRecord job;
    if (!CopyCurrentJob(job))
        return false;
    destination = nameOnly ? DocumentName(job) : DocumentPath(job);
    return true;
}

std::optional<std::string> CJobQueue::ReadCurrentText() const
{
    JobRecord job;
    if (!CopyCurrentJob(job))
        return std::nullopt;
    std::string text;
    if (!platform::ReadWholeFile(DocumentPath(job), text)) {
        qCDebug(lcJobQueue) << "document cannot be read:" << Narrow(DocumentPath(job)).c_str();
        return std::nullopt;
    }
    // A UTF-8 or UTF-16 document, or an HTML page declaring its character set,
    // is first converted to the ANSI code page; then it is prepared for reading.
    const WString extension(JobField(job.extension));
    ConvertDocumentToAnsi(extension, text);
    if (!PrepareText(extension, text))
        return std::nullopt;
    return text;
}

void CJobQueue::FinishCurrentJob(JobEnd end)
{
    std::lock_guard lock(m_mutex);
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_jobs.size())
        return;
    const JobRecord job = *m_jobs[m_current];

    if (auto id = m_journalIds.find(m_jobs[m_current].get()); id != m_journalIds.end()) {
        // Cut short by the output, a job-file record is done again after the next start.
        if (end != JobEnd::OutputFailed)
            m_journal.Remove(id->second);
        m_journalIds.erase(id);
    }
    if (job.type == JobTypePollFolder && end == JobEnd::OutputFailed) {
        qCInfo(lcJobQueue) << "reading cut short by the sound output, document left to be read again:"
                           << Narrow(DocumentPath(job)).c_str();
    } else if (job.type == JobTypePollFolder) {
        const JobQueueSettings settings = m_loadSettings();
        const WString document = DocumentPath(job);
        bool archived = true;
        if (!platform::EqualsFolded(DocumentName(job), NeverArchived)) {
            const WString target = settings.dataRoot + ArchiveFolderName + DocumentName(job);
            archived = platform::CopyFile(document, target, false);
            if (!archived)
                qCDebug(lcJobQueue) << "document not archived, left in place:" << Narrow(document).c_str();
        }
        // A document is removed only once its copy is safe; one that stays is
        // not picked again, or it would be read every few seconds for ever.
        if ((!archived || !platform::DeleteFile(document)) && StillInFolder(job))
            m_skipped.Skip(document, "a read document that cannot be archived or removed");
    }

    m_jobs.erase(m_jobs.begin() + m_current);
}

int CJobQueue::CurrentIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

size_t CJobQueue::JobCount() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}
