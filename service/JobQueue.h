// CJobQueue: the service's job queue and its three sources, polled in a fixed
// order: documents dropped into KVPollingIn under the data root, documents in
// the folders named by the poll-folder list file, and the job files "*.tdf"
// written by the configuration program into the home folder.
//
// Threads: PollForJobs runs on the main thread; SelectNextJob, CopyCurrentJob,
// ReadCurrentText and FinishCurrentJob on the job worker; SetCurrentLanguage
// and JobFileName on the ask dialog's thread. Every public member takes the
// queue's lock, so any of them may be called from any thread; file reading in
// ReadCurrentText happens outside the lock.
//
// Every path handled here is a device path; the platform layer resolves it
// inside the device root without regard to case.
//
// Nothing archived is lost: a document's copy in KVPollingOut is written under a
// temporary name, synced, and takes its name only when that name is free; an
// older file of the name is first renamed to the next free number ("NOTIZ.TXT"
// to "NOTIZ~1.TXT", then "~2", ...), both renames refusing to replace. A poll-
// folder document is read only when its copy can be made (room in the archive's
// file system, an archive folder that takes files): on a full disk nothing
// could record that it was read, so it would be read again at every start of
// the service. Such a document, and one whose copy failed, is left in place and
// told once in the log, and is looked at again only when the document, the
// archive folder or the free space changes.
//
// Every entry and record that is not taken is told once in the device's log with
// its name and the reason (CSkippedNames).
#pragma once

#include "JobJournal.h"
#include "JobRecord.h"
#include "SkippedNames.h"
#include "WideText.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class CDeviceFile;
struct FindEntry;
} // namespace platform

// What a poll needs from the settings store: the data root (ending with a
// backslash) and the whole ValUsedLang word.
struct JobQueueSettings
{
    platform::WString dataRoot;
    uint32_t usedLanguage = 0;
};

class CJobQueue
{
public:
    using SettingsLoader = std::function<JobQueueSettings()>;
    // Bytes free for the user in the file system of a device folder; nothing when
    // it cannot be told (platform::FreeBytes).
    using FreeSpace = std::function<std::optional<uint64_t>(platform::WStringView)>;

    // Loads the settings from the registry (LoadDataRoot, LoadSettings) at every poll.
    CJobQueue();
    // Takes the settings from `loader` instead (tests, tools), and the free space
    // from `freeSpace` where one is given.
    explicit CJobQueue(SettingsLoader loader, FreeSpace freeSpace = {});
    ~CJobQueue();
    CJobQueue(const CJobQueue &) = delete;
    CJobQueue &operator=(const CJobQueue &) = delete;

    // Consults the sources in order until one gives a job; true when the queue
    // holds at least one job afterwards (also jobs left from an earlier poll).
    bool PollForJobs();
    // Adds at most one job of type 2: the first document the folder search
    // returns. `folder` ends with a backslash.
    void ScanFolder(platform::WStringView folder, const JobQueueSettings &settings);
    // Adds the records of the first job file found and removes the file.
    void ReadJobFile();

    // Reads the next line of the list file into `buffer` without its line end
    // (LF or CR LF). True at the end of the file when nothing was read.
    static bool ReadListLine(platform::CDeviceFile &file, std::string &buffer);

    // Makes the job with the lowest type (the earliest among equals) current and
    // returns its index; with an empty queue the current index stays as it was.
    int SelectNextJob();
    // Copies the job at `index`, or the current job when `index` is negative.
    // False when there is no such job.
    bool CopyCurrentJob(JobRecord &destination, int index = -1) const;
    // Sets the current job's language word to `languageNumber` (list position 0).
    void SetCurrentLanguage(uint32_t languageNumber);
    // The current document's path ("folder" "base.ext"), or with nameOnly its
    // name ("base.ext"). False when there is no current job.
    bool JobFileName(platform::WString &destination, bool nameOnly) const;
    // The current document's prepared 8-bit text; nothing when it cannot be read
    // or its extension is not one that text preparation handles.
    std::optional<std::string> ReadCurrentText() const;
    // How a job ended.
    enum class JobEnd {
        Done, // read, converted, declined, cancelled or unreadable
        OutputFailed, // the reading was cut short by the sound output failing
    };
    // Removes the current job. A poll-folder document is copied to KVPollingOut
    // (an older file of its name kept under a number) and deleted once the copy
    // is on the disk ("$~$ReadAloud.TXT" is only deleted); a document whose copy
    // fails stays, and is not picked again until it, the archive folder or the
    // free space changes; one that cannot be deleted is not picked again in this
    // run. A job-file record leaves the journal. With OutputFailed the document
    // stays in its folder, to be read again, and a job-file record stays in the
    // journal for the next start.
    void FinishCurrentJob(JobEnd end = JobEnd::Done);

    int CurrentIndex() const;
    size_t JobCount() const;

    // The journal of job-file records, in the data root; opened at the first poll
    // that knows the data root, when the records a killed run left are queued again.
    static constexpr char16_t JournalName[] = u"NarrelJobs.DAT";
    // Room kept in the archive's file system beyond the document's own size
    // before a poll-folder document is read: its folder entry, the journal, the
    // reading position.
    static constexpr uint64_t ArchiveSpareBytes = 64 * 1024;

private:
    // What decides whether a held document may be archived now.
    struct ArchiveState
    {
        uint64_t documentSize = 0;
        int64_t documentChanged = 0;
        bool archiveExists = false;
        int64_t archiveChanged = 0;
        std::optional<uint64_t> freeBytes;
    };
    // A poll-folder document left unread because its copy cannot be made.
    struct ArchiveHold
    {
        ArchiveState state;
        uint64_t releaseAtFree = 0; // free bytes at which it is looked at again
        std::string logKey;
    };

    void ScanFolderLocked(platform::WStringView folder, const JobQueueSettings &settings);
    void ReadJobFileLocked();
    void SetJobFileAside(const platform::WString &name);
    void OpenJournalLocked(const JobQueueSettings &settings);
    ArchiveState ArchiveStateOf(const platform::FindEntry &document, const JobQueueSettings &settings) const;
    bool ArchiveReadyLocked(
        const JobRecord &job, const platform::FindEntry &document, const JobQueueSettings &settings);
    void HoldLocked(const JobRecord &job, const ArchiveState &state, uint64_t releaseAtFree, std::string_view kind,
        std::string_view what);
    void ArchiveLocked(const JobRecord &job);
    void RemoveDocumentLocked(const JobRecord &job, std::string_view reason);
    void TellLocked(std::string_view key, std::string_view what) const;

    mutable std::mutex m_mutex;
    SettingsLoader m_loadSettings;
    FreeSpace m_freeSpace;
    std::vector<std::unique_ptr<JobRecord>> m_jobs;
    int m_current = -1;
    platform::WString m_jobFilePath;
    // Entries left alone for the rest of the run: names a device path cannot
    // carry, entries that are not regular files, documents that could not be
    // archived or deleted, job files that could not be read or removed.
    // Mutable: reading a document's text, a const operation, tells its faults too.
    mutable CSkippedNames m_skipped;
    std::map<platform::WString, ArchiveHold> m_held; // folded document paths
    CJobJournal m_journal;
    std::map<const JobRecord *, CJobJournal::Id> m_journalIds;
};
