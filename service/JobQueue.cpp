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
#include <cerrno>
#include <cstring>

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
// An older archive copy is kept under the first free number after the highest
// one in use, tried this many times when other names are taken meanwhile.
constexpr unsigned NumberTries = 100;
// How often the copy's name is made free again when another writer takes it first.
constexpr int CommitTries = 3;
constexpr size_t CopyBlock = 64 * 1024;

// Why an entry of a poll folder or the home folder is not taken, for the log.
constexpr const char *UnreadExtension = "not read, its extension (after the last dot) is not TXT, HTM or HTML";
constexpr const char *NotDeviceName
    = "not read, the name cannot be part of a device path (a backslash or a control character)";
constexpr const char *NotUtf8Name = "not read, the name is not valid UTF-8, so no device path can name it";
constexpr const char *AFolder = "not read, a folder, not a document";
constexpr const char *NotPlainFile = "not read, not a plain file (a link, a FIFO, a device or a socket)";
constexpr const char *NameTooLong
    = "not read, the name is longer than a job can carry (127 characters before the extension, 7 after)";
constexpr const char *CaseTwin = "not read, another file's name differs from it only in letter case";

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

// The folder's entry for the document under any case of its name (also when
// several names fold alike and the path itself cannot be resolved).
std::optional<platform::FindEntry> FindDocument(const JobRecord &job)
{
    std::vector<platform::FindEntry> matches;
    const WString name = DocumentName(job);
    if (!platform::FindFiles(WString(JobField(job.folder)) + name, matches))
        return std::nullopt;
    for (platform::FindEntry &match : matches) {
        if (platform::EqualsFolded(match.name, name))
            return std::move(match);
    }
    return std::nullopt;
}

// The entry of a folder (a path ending with a backslash) in its parent.
std::optional<platform::FindEntry> FindFolder(WStringView folder)
{
    WString path(folder);
    if (!path.empty() && path.back() == u'\\')
        path.pop_back();
    std::vector<platform::FindEntry> matches;
    if (path.empty() || !platform::FindFiles(path, matches))
        return std::nullopt;
    const WString name = path.substr(path.find_last_of(u'\\') + 1);
    for (platform::FindEntry &match : matches) {
        if (match.directory && platform::EqualsFolded(match.name, name))
            return std::move(match);
    }
    return std::nullopt;
}

std::string Narrow(WStringView text)
{
    return platform::ToUtf8(text);
}

// A folder (ending with a backslash) as the log names it.
std::string LogFolder(WStringView folder)
{
    if (!folder.empty() && folder.back() == u'\\')
        folder.remove_suffix(1);
    return LogPath(folder);
}

std::string ErrnoText(int error, const char *otherwise)
{
    return error != 0 ? std::strerror(error) : otherwise;
}

std::string Kilobytes(uint64_t bytes)
{
    return std::to_string((bytes + 1023) / 1024) + " KB";
}

// True when a folder text has a ".." component (the platform refuses such paths).
bool HasParentStep(WStringView folder)
{
    size_t start = 0;
    while (start <= folder.size()) {
        const size_t end = std::min(folder.find_first_of(u"\\/", start), folder.size());
        if (folder.substr(start, end - start) == u"..")
            return true;
        start = end + 1;
    }
    return false;
}

// Renames the archive's file of `name` to the next free numbered name
// ("NOTIZ~3.TXT"), never over another file. True when the name is free now.
bool KeepOlderCopy(const WString &archive, WStringView base, WStringView extension)
{
    const WString name = WString(base) + u'.' + WString(extension);
    const WString numberedPrefix = WString(base) + u'~';
    const WString dotted = u'.' + WString(extension);
    std::vector<platform::FindEntry> numbered;
    platform::FindFiles(archive + numberedPrefix + u"*" + dotted, numbered);
    unsigned long highest = 0;
    const WString prefix = platform::FoldCase(numberedPrefix), suffix = platform::FoldCase(dotted);
    for (const platform::FindEntry &entry : numbered) {
        const WString folded = platform::FoldCase(entry.name);
        if (folded.size() <= prefix.size() + suffix.size() || folded.compare(0, prefix.size(), prefix) != 0
            || folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const WString digits = folded.substr(prefix.size(), folded.size() - prefix.size() - suffix.size());
        if (digits.size() > 9
            || !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
            continue;
        highest = std::max(highest, std::stoul(Narrow(digits)));
    }
    for (unsigned long n = highest + 1; n <= highest + NumberTries; ++n) {
        const WString aside = archive + numberedPrefix + platform::FromUtf8(std::to_string(n)) + dotted;
        if (platform::MoveFile(archive + name, aside))
            return true;
        if (!platform::FileExists(archive + name))
            return true; // gone meanwhile: the name is free
        if (!platform::FileExists(aside))
            return false; // the rename failed for another reason than a taken number
    }
    return false;
}

// Copies the document into the archive folder under its job name, synced, never
// replacing a file there. False with the cause (for the log) when it cannot.
bool CopyToArchive(const WString &document, const WString &archive, const JobRecord &job, std::string &cause)
{
    platform::CDeviceFile source;
    if (!source.Open(document, platform::CDeviceFile::Mode::Read)) {
        cause = "the document cannot be opened";
        return false;
    }
    if (!platform::DirectoryExists(archive) && !platform::CreateDirectory(archive)) {
        cause = "the archive folder is missing and cannot be made";
        return false;
    }
    platform::CReplacingFile copy;
    errno = 0;
    if (!copy.Create(archive + DocumentName(job))) {
        cause = ErrnoText(errno, "a file cannot be made in the archive folder");
        return false;
    }
    std::vector<char> block(CopyBlock);
    for (;;) {
        const int64_t count = source.Read(block.data(), block.size());
        if (count < 0) {
            cause = "the document cannot be read to its end";
            return false;
        }
        if (count == 0)
            break;
        errno = 0;
        if (!copy.Write(block.data(), static_cast<size_t>(count))) {
            cause = ErrnoText(errno, "the copy cannot be written");
            return false;
        }
    }
    source.Close();
    for (int attempt = 0; attempt < CommitTries; ++attempt) {
        errno = 0;
        if (copy.CommitNew(platform::Durability::Synced))
            return true;
        if (errno != EEXIST) {
            cause = ErrnoText(errno, "the copy cannot be completed");
            return false;
        }
        // The name was resolved to the older file's, perhaps of other case; the
        // copy takes the job's upper-case name.
        if (!KeepOlderCopy(archive, JobField(job.baseName), JobField(job.extension))
            || !copy.SetFinalName(DocumentName(job))) {
            cause = "the older copy of the same name cannot be renamed to a numbered name";
            copy.Abandon();
            return false;
        }
    }
    copy.Abandon();
    cause = "its name in the archive is taken again and again";
    return false;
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
    : CJobQueue(LoadStoredSettings)
{ }

CJobQueue::CJobQueue(SettingsLoader loader, FreeSpace freeSpace)
    : m_loadSettings(std::move(loader))
    , m_freeSpace(freeSpace ? std::move(freeSpace) : FreeSpace(platform::FreeBytes))
{ }

CJobQueue::~CJobQueue() = default;

void CJobQueue::TellLocked(std::string_view key, std::string_view what) const
{
    m_skipped.Tell(key, what);
}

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
        int number = 0;
        while (m_jobs.empty() && !ReadListLine(list, line)) {
            ++number;
            // The line is handled as the terminated text it is on the device.
            line.resize(std::min(line.size(), line.find('\0')));
            if (line.empty() || line[0] == '#')
                continue;
            if (line.back() != '\\')
                line += '\\';
            const WString folder = platform::AnsiToUnicode(line);
            const std::string where
                = LogPath(ListFilePath) + " line " + std::to_string(number) + ", " + LogFolder(folder);
            if (HasParentStep(folder)) {
                TellLocked("list-parent:" + line, where + ": not watched, \"..\" is not allowed in a poll folder");
                continue;
            }
            if (JobRecord fits; !SetJobField(fits.folder, folder)) {
                TellLocked("list-long:" + line,
                    where
                        + ": not watched, the folder's path is longer than a job can "
                          "carry (259 characters)");
                continue;
            }
            if (!platform::DirectoryExists(folder)) {
                // A storage card taken out: told once, and again should it go once more.
                TellLocked("list-missing:" + line, where + ": not watched for now, there is no such folder");
                continue;
            }
            m_skipped.Untell("list-missing:" + line);
            ScanFolderLocked(folder, settings);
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
        TellLocked("folder-too-long:" + Narrow(folder),
            LogFolder(folder) + ": not watched, the folder's path is longer than a job can carry (259 characters)");
        return;
    }

    std::vector<platform::FindEntry> matches;
    std::vector<std::string> unnamed;
    if (!platform::FindFiles(WString(folder) + SearchAll, matches, &unnamed))
        return;
    for (const std::string &bytes : unnamed)
        TellLocked(
            "not-utf8:" + Narrow(platform::FoldCase(folder)) + bytes, LogPath(folder) + bytes + ": " + NotUtf8Name);

    // Names that fold alike: neither can be resolved, so neither is taken.
    std::map<WString, int> foldedCount;
    for (const platform::FindEntry &match : matches)
        ++foldedCount[platform::FoldCase(match.name)];

    for (const platform::FindEntry &match : matches) {
        if (m_skipped.Contains(folder, match.name, match.changed))
            continue;
        if (!IsDeviceName(match.name)) {
            // A backslash would split the device path: the document could be
            // neither read nor archived, and would be offered at every poll.
            m_skipped.Skip(folder, match.name, NotDeviceName, match.changed);
            continue;
        }
        const WString name = platform::FoldCase(match.name);
        const auto parts = SplitDocumentName(name);
        if (!parts || !IsDocumentExtension(parts->extension)) {
            m_skipped.Skip(folder, match.name, match.directory ? AFolder : UnreadExtension, match.changed);
            continue;
        }
        if (!match.regular) {
            m_skipped.Skip(folder, match.name, match.directory ? AFolder : NotPlainFile, match.changed);
            continue;
        }
        if (foldedCount[name] > 1) {
            m_skipped.Skip(folder, match.name, CaseTwin, match.changed);
            continue;
        }
        if (!SetJobField(job.baseName, parts->base) || !SetJobField(job.extension, parts->extension)) {
            m_skipped.Skip(folder, match.name, NameTooLong, match.changed);
            continue;
        }
        // Still queued (its worker could not be started): not a second time.
        const WString document = platform::FoldCase(DocumentPath(job));
        if (std::any_of(m_jobs.begin(), m_jobs.end(), [&](const auto &queued) {
                return queued->type == JobTypePollFolder && platform::FoldCase(DocumentPath(*queued)) == document;
            }))
            continue;
        if (!platform::EqualsFolded(DocumentName(job), NeverArchived) && !ArchiveReadyLocked(job, match, settings))
            continue;
        m_jobs.push_back(std::make_unique<JobRecord>(job));
        return;
    }
}

CJobQueue::ArchiveState CJobQueue::ArchiveStateOf(
    const platform::FindEntry &document, const JobQueueSettings &settings) const
{
    ArchiveState state;
    state.documentSize = document.size;
    state.documentChanged = document.changed;
    const WString archive = settings.dataRoot + ArchiveFolderName;
    if (const auto folder = FindFolder(archive)) {
        state.archiveExists = true;
        state.archiveChanged = folder->changed;
        state.freeBytes = m_freeSpace(archive);
    } else {
        state.freeBytes = m_freeSpace(settings.dataRoot);
    }
    return state;
}

bool CJobQueue::ArchiveReadyLocked(
    const JobRecord &job, const platform::FindEntry &document, const JobQueueSettings &settings)
{
    const WString key = platform::FoldCase(DocumentPath(job));
    ArchiveState state = ArchiveStateOf(document, settings);
    const auto held = m_held.find(key);
    if (held != m_held.end()) {
        const ArchiveState &was = held->second.state;
        const bool changed = state.documentSize != was.documentSize || state.documentChanged != was.documentChanged
            || state.archiveExists != was.archiveExists || state.archiveChanged != was.archiveChanged
            || (state.freeBytes && *state.freeBytes >= held->second.releaseAtFree);
        if (!changed)
            return false;
    }

    const WString archive = settings.dataRoot + ArchiveFolderName;
    const std::string shownArchive = LogFolder(archive);
    const std::string unread = ": left in place and not read, ";
    const uint64_t needed = document.size + ArchiveSpareBytes;
    if (!state.archiveExists) {
        // Made again where it went missing, as the installer made it.
        if (!platform::CreateDirectory(archive)) {
            HoldLocked(job, state, UINT64_MAX, "archive-missing",
                unread + "the archive folder " + shownArchive + " is missing and cannot be made");
            return false;
        }
        state = ArchiveStateOf(document, settings);
    }
    if (state.freeBytes && *state.freeBytes < needed) {
        HoldLocked(job, state, needed, "archive-full",
            unread + "there is no room for its copy in " + shownArchive + " (" + Kilobytes(*state.freeBytes) + " free, "
                + Kilobytes(needed) + " needed); it is read once there is room");
        return false;
    }
    platform::CReplacingFile probe;
    errno = 0;
    if (!probe.Create(archive + DocumentName(job))) {
        HoldLocked(job, state, UINT64_MAX, "archive-unwritable",
            unread + "the archive folder " + shownArchive + " takes no files ("
                + ErrnoText(errno, "a file cannot be made there") + ")");
        return false;
    }
    probe.Abandon();

    if (held != m_held.end()) {
        m_skipped.Untell(held->second.logKey);
        m_held.erase(held);
    }
    return true;
}

void CJobQueue::HoldLocked(const JobRecord &job, const ArchiveState &state, uint64_t releaseAtFree,
    std::string_view kind, std::string_view what)
{
    const WString key = platform::FoldCase(DocumentPath(job));
    ArchiveHold &hold = m_held[key];
    const std::string logKey = std::string(kind) + ":" + Narrow(key);
    if (!hold.logKey.empty() && hold.logKey != logKey)
        m_skipped.Untell(hold.logKey);
    hold.state = state;
    hold.releaseAtFree = releaseAtFree;
    hold.logKey = logKey;
    TellLocked(logKey, LogPath(JobField(job.folder), DocumentName(job)) + std::string(what));
}

void CJobQueue::ReadJobFile()
{
    std::lock_guard lock(m_mutex);
    ReadJobFileLocked();
}

void CJobQueue::ReadJobFileLocked()
{
    std::vector<platform::FindEntry> matches;
    std::vector<std::string> unnamed;
    if (!platform::FindFiles(JobFilePattern, matches, &unnamed))
        return;
    for (const std::string &bytes : unnamed)
        TellLocked("not-utf8:" + Narrow(platform::FoldCase(HomeFolder)) + bytes,
            LogPath(HomeFolder) + bytes + ": " + NotUtf8Name);
    const platform::FindEntry *first = nullptr;
    for (const platform::FindEntry &match : matches) {
        if (m_skipped.Contains(HomeFolder, match.name, match.changed))
            continue;
        if (!IsDeviceName(match.name)) {
            m_skipped.Skip(HomeFolder, match.name, NotDeviceName, match.changed);
            continue;
        }
        if (!match.regular) {
            m_skipped.Skip(HomeFolder, match.name, match.directory ? AFolder : NotPlainFile, match.changed);
            continue;
        }
        first = &match;
        break;
    }
    if (!first)
        return;

    const WString name = first->name;
    m_jobFilePath = HomeFolder + name;
    const std::string shown = LogPath(HomeFolder, name);
    std::string bytes;
    if (!platform::ReadWholeFile(m_jobFilePath, bytes)) {
        qCDebug(lcJobQueue) << "job file cannot be read:" << Narrow(m_jobFilePath).c_str();
        SetJobFileAside(name);
        return;
    }

    // A short last block counts as a record whose missing bytes are zero.
    struct Dropped
    {
        const char *why;
        size_t count = 0;
        size_t first = 0;
    };
    Dropped unterminated { "their texts are not terminated" }, unknownType { "their job type is not 3 or 4" },
        noDocument { "they name no document" };
    std::vector<JobRecord> records;
    for (size_t offset = 0; offset < bytes.size(); offset += JobRecordSize) {
        JobRecordBytes block {};
        const size_t count = std::min(JobRecordSize, bytes.size() - offset);
        std::copy_n(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, count, block.begin());
        JobRecord job;
        Dropped *dropped = nullptr;
        if (!ParseJobRecord(block.data(), job))
            dropped = &unterminated;
        else if (job.type != JobTypeRead && job.type != JobTypeConvert)
            dropped = &unknownType;
        else if (JobField(job.folder).empty() || JobField(job.baseName).empty())
            dropped = &noDocument;
        if (!dropped) {
            records.push_back(job);
            continue;
        }
        if (dropped->count++ == 0)
            dropped->first = offset / JobRecordSize + 1;
    }
    for (const Dropped *dropped : { &unterminated, &unknownType, &noDocument }) {
        if (dropped->count == 0)
            continue;
        TellLocked("job-records:" + Narrow(platform::FoldCase(m_jobFilePath)) + ":" + dropped->why,
            shown + ": " + std::to_string(dropped->count) + " job record(s) dropped, " + dropped->why
                + " (the first is record " + std::to_string(dropped->first) + ")");
    }

    // The records are on the disk in the journal before the job file goes, so a
    // kill or a power loss from now on loses none of them. Where the journal
    // cannot be written, the job file stays and is tried again at the next poll.
    std::vector<CJobJournal::Id> ids;
    std::string cause;
    const std::string journalKey = "job-file-journal:" + Narrow(platform::FoldCase(m_jobFilePath));
    if (!records.empty() && !m_journal.Add(records, ids, cause)) {
        TellLocked(journalKey,
            shown + ": left in place for now, its jobs cannot be kept in the journal "
                + LogPath(m_journal.Path().empty() ? WString(JournalName) : m_journal.Path()) + " (" + cause + ")");
        return;
    }
    m_skipped.Untell(journalKey);
    for (size_t i = 0; i < records.size(); ++i) {
        m_jobs.push_back(std::make_unique<JobRecord>(records[i]));
        m_journalIds[m_jobs.back().get()] = ids[i];
    }

    if (!platform::DeleteFile(m_jobFilePath)) {
        qCDebug(lcJobQueue) << "job file cannot be deleted:" << Narrow(m_jobFilePath).c_str();
        SetJobFileAside(name);
        return;
    }
    // Its records are in the journal: come back after a power loss, the job file
    // would bring them a second time.
    platform::SyncDirectory(HomeFolder);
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

void CJobQueue::SetJobFileAside(const WString &name)
{
    // Renamed, it no longer matches "*.tdf" and stays for a person to look at;
    // where even that fails it is left alone for the rest of the run.
    const WString path = HomeFolder + name;
    if (platform::MoveFile(path, path + SetAsideSuffix)) {
        TellLocked("job-file-aside:" + Narrow(platform::FoldCase(path)),
            LogPath(HomeFolder, name) + ": a job file that cannot be read or removed, renamed to "
                + LogPath(HomeFolder, name + SetAsideSuffix));
        return;
    }
    const auto entry = [&]() -> std::optional<platform::FindEntry> {
        std::vector<platform::FindEntry> matches;
        platform::FindFiles(path, matches);
        for (platform::FindEntry &match : matches)
            if (platform::EqualsFolded(match.name, name))
                return std::move(match);
        return std::nullopt;
    }();
    m_skipped.Skip(HomeFolder, entry ? entry->name : name,
        "a job file that can be neither read nor removed, nor renamed; left alone for this run",
        entry ? entry->changed : 0);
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
    const std::string shown = LogPath(JobField(job.folder), DocumentName(job));
    const std::string key = Narrow(platform::FoldCase(DocumentPath(job)));
    if (!platform::ReadWholeFile(DocumentPath(job), text)) {
        qCDebug(lcJobQueue) << "document cannot be read:" << Narrow(DocumentPath(job)).c_str();
        std::lock_guard lock(m_mutex);
        TellLocked("unreadable:" + key, shown + ": not read, it cannot be opened as a plain file");
        return std::nullopt;
    }
    // A UTF-8 or UTF-16 document, or an HTML page declaring its character set,
    // is first converted to the ANSI code page; then it is prepared for reading.
    const WString extension(JobField(job.extension));
    ConvertDocumentToAnsi(extension, text);
    if (!PrepareText(extension, text)) {
        std::lock_guard lock(m_mutex);
        TellLocked("extension:" + key, shown + ": " + UnreadExtension);
        return std::nullopt;
    }
    return text;
}

void CJobQueue::ArchiveLocked(const JobRecord &job)
{
    const JobQueueSettings settings = m_loadSettings();
    const WString archive = settings.dataRoot + ArchiveFolderName;
    std::string cause;
    if (CopyToArchive(DocumentPath(job), archive, job, cause)) {
        RemoveDocumentLocked(job, "read and archived, but it cannot be deleted; left in place for this run");
        return;
    }
    qCDebug(lcJobQueue) << "document not archived, left in place:" << Narrow(DocumentPath(job)).c_str()
                        << cause.c_str();
    const auto document = FindDocument(job);
    if (!document)
        return; // gone meanwhile: nothing is left to read twice
    // Read again only once something may have cleared the fault; free space only
    // counts when as much again as the copy needs has come free.
    const ArchiveState state = ArchiveStateOf(*document, settings);
    const uint64_t needed = document->size + ArchiveSpareBytes;
    HoldLocked(job, state, state.freeBytes ? *state.freeBytes + needed : UINT64_MAX, "archive-failed",
        ": read but left in place, its copy cannot be made in " + LogFolder(archive) + " (" + cause
            + "); it is read again once the document, that folder or the free space changes");
}

void CJobQueue::RemoveDocumentLocked(const JobRecord &job, std::string_view reason)
{
    const WString folder(JobField(job.folder));
    if (platform::DeleteFile(DocumentPath(job))) {
        // Come back after a power loss, a deleted document would be read again.
        platform::SyncDirectory(folder);
        return;
    }
    // One that stays is not picked again, or it would be read every few seconds for ever.
    if (const auto document = FindDocument(job))
        m_skipped.Skip(folder, document->name, reason, document->changed);
}

void CJobQueue::FinishCurrentJob(JobEnd end)
{
    std::lock_guard lock(m_mutex);
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_jobs.size())
        return;
    const JobRecord job = *m_jobs[m_current];

    if (auto id = m_journalIds.find(m_jobs[m_current].get()); id != m_journalIds.end()) {
        // Cut short by the output, a job-file record is done again after the next start.
        std::string cause;
        if (end != JobEnd::OutputFailed && !m_journal.Remove(id->second, cause))
            TellLocked("journal-remove",
                LogPath(m_journal.Path()) + ": a finished job cannot be taken out of the journal (" + cause
                    + "); it is done again after the next start");
        m_journalIds.erase(id);
    }
    if (job.type == JobTypePollFolder && end == JobEnd::OutputFailed) {
        qCInfo(lcJobQueue) << "reading cut short by the sound output, document left to be read again:"
                           << Narrow(DocumentPath(job)).c_str();
    } else if (job.type == JobTypePollFolder) {
        if (platform::EqualsFolded(DocumentName(job), NeverArchived))
            RemoveDocumentLocked(job, "read, but it cannot be deleted; left in place for this run");
        else
            ArchiveLocked(job);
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
