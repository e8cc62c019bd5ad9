// The journal of unfinished job-file records.
#include "JobJournal.h"

#include "Files.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcJournal, "narrel.service.journal", QtInfoMsg)

std::vector<std::pair<CJobJournal::Id, JobRecord>> CJobJournal::Open(platform::WStringView path)
{
    m_path = path;
    m_entries.clear();
    std::string bytes;
    if (!platform::FileExists(m_path) || !platform::ReadWholeFile(m_path, bytes))
        bytes.clear();
    for (size_t offset = 0; offset + JobRecordSize <= bytes.size(); offset += JobRecordSize) {
        JobRecord record;
        if (!ParseJobRecord(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, record))
            continue;
        if (record.type != JobTypeRead && record.type != JobTypeConvert)
            continue;
        m_entries.emplace_back(m_next++, record);
    }
    if (!m_entries.empty())
        qCInfo(lcJournal) << m_entries.size() << "unfinished job(s) of an earlier run taken up again";
    return m_entries;
}

bool CJobJournal::Add(const std::vector<JobRecord> &records, std::vector<Id> &ids)
{
    ids.clear();
    for (const JobRecord &record : records) {
        ids.push_back(m_next);
        m_entries.emplace_back(m_next++, record);
    }
    return Write();
}

bool CJobJournal::Remove(Id id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto &e) { return e.first == id; });
    if (it == m_entries.end())
        return true;
    m_entries.erase(it);
    return Write();
}

bool CJobJournal::Write() const
{
    if (m_path.empty())
        return false;
    std::string bytes;
    bytes.reserve(m_entries.size() * JobRecordSize);
    for (const auto &entry : m_entries) {
        const JobRecordBytes record = SerializeJobRecord(entry.second);
        bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
    }
    if (!platform::WriteWholeFile(m_path, bytes)) {
        qCWarning(lcJournal) << "the journal of unfinished jobs cannot be written:" << platform::ToUtf8(m_path).c_str();
        return false;
    }
    return true;
}
