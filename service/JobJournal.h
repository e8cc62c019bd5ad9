// CJobJournal: the job-file records (read aloud, convert) that the service has
// taken from a job file and not yet finished, kept in one file of 800-byte
// records so that a reading or conversion cut short by a kill, a crash or a
// power loss is done after the next start. The job file itself is deleted once
// it has been read; from then on the journal is the only copy of its records.
//
// Every change rewrites the whole file through the platform's safe replace
// (a temporary file renamed into place), so a kill leaves the old or the new
// journal, never half of one. A record is removed when its job is finished;
// what is still in the file at start is what a killed service left.
//
// Threads: not locked; the job queue calls it under its own lock.
#pragma once

#include "JobRecord.h"
#include "WideText.h"

#include <cstdint>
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

    // Adds records and writes the journal before returning; the ids, in order.
    // False (ids still given, the records kept in memory) when it cannot be written.
    bool Add(const std::vector<JobRecord> &records, std::vector<Id> &ids);
    // Removes a record and writes the journal; an unknown id is ignored.
    bool Remove(Id id);
    size_t Count() const { return m_entries.size(); }

private:
    bool Write() const;

    platform::WString m_path;
    std::vector<std::pair<Id, JobRecord>> m_entries;
    Id m_next = 1;
};
