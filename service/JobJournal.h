// CJobJournal: the job-file records (read aloud, convert) that the service has
// taken from a job file and not yet finished, kept in one file of 800-byte
// records so that a reading or conversion cut short by a kill, a crash or a
// power loss is done after the next start. The job file itself is deleted once
// it has been read; from then on the journal is the only copy of its records.
//
// Every change rewrites the whole file through the platform's safe replace, synced:
// the new file is on the disk before it takes the journal's name and the name
// after it, so a kill or a power loss leaves the old or the new journal, never
// half of one, and a record that Add reported written survives a power loss. A
// record is removed when its job is finished; what is still in the file at start
// is what a killed service left.
//
// What it meets at start is told in the device's log: records taken up again,
// records dropped, a journal that cannot be read (set aside, never overwritten).
//
// Threads: not locked; the job queue calls it under its own lock.
#pragma once

#include "JobRecord.h"
#include "WideText.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CJobJournal
{
public:
    using Id = uint64_t; // never 0

    CJobJournal() = default;
    // Opens the journal at `path` (a device path) and returns the records a
    // killed service left there, in the order they were added; they stay in
    // the journal, each under the id given with it, until removed.
    // A missing file is an empty journal; records that do not parse are dropped.
    std::vector<std::pair<Id, JobRecord>> Open(platform::WStringView path);
    bool IsOpen() const { return !m_path.empty(); }

    // Adds records and writes the journal, synced, before returning; the ids, in
    // order. False when it cannot be written: then nothing is added and `cause`
    // says why (English, for the log).
    bool Add(const std::vector<JobRecord> &records, std::vector<Id> &ids, std::string &cause);
    // Removes a record and writes the journal; an unknown id is ignored. False,
    // with the cause, when the file still holds the record (it is done again
    // after the next start); it is gone from memory either way.
    bool Remove(Id id, std::string &cause);
    size_t Count() const { return m_entries.size(); }
    const platform::WString &Path() const { return m_path; }

    // A journal that cannot be read is renamed to its name followed by this.
    static constexpr char16_t SetAsideSuffix[] = u".bad";

private:
    bool Write(std::string &cause);

    platform::WString m_path;
    // A journal that could be neither read nor set aside: never written over
    // (written again once it is gone).
    bool m_blocked = false;
    std::vector<std::pair<Id, JobRecord>> m_entries;
    Id m_next = 1;
};
