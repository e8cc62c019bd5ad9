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
}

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

    // Loads the settings from the registry (LoadDataRoot, LoadSettings) at every poll.
    CJobQueue();
    // Takes the settings from `loader` instead (tests, tools).
    explicit CJobQueue(SettingsLoader loader);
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
    // and deleted after the copy succeeded ("$~$ReadAloud.TXT" is only deleted);
    // a document that stays is not picked again in this run. A job-file record
    // leaves the journal. With OutputFailed the document stays in its folder, to
    // be read again, and a job-file record stays in the journal for the next start.
    void FinishCurrentJob(JobEnd end = JobEnd::Done);

    int CurrentIndex() const;
    size_t JobCount() const;

    // The journal of job-file records, in the data root; opened at the first poll
    // that knows the data root, when the records a killed run left are queued again.
    static constexpr char16_t JournalName[] = u"NarrelJobs.DAT";

private:
    void ScanFolderLocked(platform::WStringView folder, const JobQueueSettings &settings);
    void ReadJobFileLocked();
    void SetJobFileAside(const platform::WString &path);
    void OpenJournalLocked(const JobQueueSettings &settings);

    mutable std::mutex m_mutex;
    SettingsLoader m_loadSettings;
    std::vector<std::unique_ptr<JobRecord>> m_jobs;
    int m_current = -1;
    platform::WString m_jobFilePath;
    // Entries left alone for the rest of the run: names a device path cannot
    // carry, entries that are not regular files, documents that could not be
    // archived or deleted, job files that could not be read or removed.
    CSkippedNames m_skipped;
    CJobJournal m_journal;
    std::map<const JobRecord *, CJobJournal::Id> m_journalIds;
};
