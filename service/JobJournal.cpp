// The journal of unfinished job-file records.
#include "JobJournal.h"

#include "Files.h"
#include "Log.h"
#include "SkippedNames.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcJournal, "narrel.service.journal", QtInfoMsg)

std::vector<std::pair<CJobJournal::Id, JobRecord>> CJobJournal::Open(platform::WStringView path)
{
    m_path = path;
    m_blocked = false;
    m_entries.clear();
    std::string bytes;
    if (platform::FileExists(m_path) && !platform::ReadWholeFile(m_path, bytes)) {
        // Written over, its records would be lost for good; a person may still save them.
        // Never over an earlier one set aside.
        platform::WString aside = m_path + SetAsideSuffix;
        for (int n = 1; n < 10 && platform::FileExists(aside); ++n)
            aside = m_path + SetAsideSuffix + platform::FromUtf8(std::to_string(n));
        if (platform::MoveFile(m_path, aside)) {
            platform::LogEvent(LogPath(m_path) + ": the journal of unfinished jobs cannot be read; kept as "
                + LogPath(aside) + ", a new journal is started");
        } else {
            m_blocked = true;
            platform::LogEvent(LogPath(m_path)
                + ": the journal of unfinished jobs can be neither read nor renamed; job files are left in place "
                  "until it is removed");
        }
        return {};
    }
    size_t dropped = bytes.size() % JobRecordSize != 0 ? 1 : 0; // a record cut short
    for (size_t offset = 0; offset + JobRecordSize <= bytes.size(); offset += JobRecordSize) {
        JobRecord record;
        if (!ParseJobRecord(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, record)
            || (record.type != JobTypeRead && record.type != JobTypeConvert)) {
            ++dropped;
            continue;
        }
        m_entries.emplace_back(m_next++, record);
    }
    if (dropped != 0)
        platform::LogEvent(LogPath(m_path) + ": " + std::to_string(dropped)
            + " damaged record(s) of the journal of unfinished jobs dropped");
    if (!m_entries.empty()) {
        qCInfo(lcJournal) << m_entries.size() << "unfinished job(s) of an earlier run taken up again";
        platform::LogEvent(LogPath(m_path) + ": " + std::to_string(m_entries.size())
            + " unfinished job(s) of an earlier run taken up again");
    }
    return m_entries;
}

bool CJobJournal::Add(const std::vector<JobRecord> &records, std::vector<Id> &ids, std::string &cause)
{
    ids.clear();
    const size_t before = m_entries.size();
    for (const JobRecord &record : records) {
        ids.push_back(m_next);
        m_entries.emplace_back(m_next++, record);
    }
    if (Write(cause))
        return true;
    m_entries.resize(before);
    ids.clear();
    return false;
}

bool CJobJournal::Remove(Id id, std::string &cause)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto &e) { return e.first == id; });
    if (it == m_entries.end())
        return true;
    m_entries.erase(it);
    return Write(cause);
}

bool CJobJournal::Write(std::string &cause)
{
    if (m_path.empty()) {
        cause = "the service knows no data root to keep the journal in";
        return false;
    }
    if (m_blocked && platform::FileExists(m_path)) {
        cause = "an unreadable journal is in the way";
        return false;
    }
    m_blocked = false;
    std::string bytes;
    bytes.reserve(m_entries.size() * JobRecordSize);
    for (const auto &entry : m_entries) {
        const JobRecordBytes record = SerializeJobRecord(entry.second);
        bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
    }
    errno = 0;
    if (!platform::WriteWholeFile(m_path, bytes, platform::Durability::Synced)) {
        cause = errno != 0 ? std::strerror(errno) : "the file cannot be written";
        qCWarning(lcJournal) << "the journal of unfinished jobs cannot be written:" << platform::ToUtf8(m_path).c_str()
                             << cause.c_str();
        return false;
    }
    return true;
}
