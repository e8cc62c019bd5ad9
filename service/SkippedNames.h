// CSkippedNames: entries of watched folders that the service passes over, and
// the faults of its job sources, each told once per run in the device's log
// (today.log, platform::LogEvent): the name and why it is not taken. A folder
// scan asks Skip() for every entry it cannot take (a name a device path cannot
// carry, something that is not a regular file, an extension that is not read, a
// document that could not be archived or removed), so no such entry is offered
// again and none is logged at every poll. An entry that changes (another file
// under the name, a new status change time) is looked at afresh.
//
// "Once" is per object, that is per run of the service: each queue keeps its
// own memory, so a service restarted on the same device says once again what it
// still cannot take.
//
// Threads: not locked; the job queue calls it under its own lock.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

class CSkippedNames
{
public:
    // True when the entry `name` of `folder` (a device folder ending with a
    // backslash) was skipped before in this run and has the same change stamp
    // now (FindEntry::changed; 0 where none is known).
    bool Contains(platform::WStringView folder, platform::WStringView name, int64_t changed = 0) const;
    // Remembers the entry with its change stamp and logs "<path>: <reason>" the
    // first time this entry is skipped for this reason. True when logged now.
    bool Skip(platform::WStringView folder, platform::WStringView name, std::string_view reason, int64_t changed = 0);
    // Forgets the entry (it is to be offered again); its reasons are told again.
    void Forget(platform::WStringView folder, platform::WStringView name);
    size_t Count() const { return m_paths.size(); }

    // Logs `what` the first time `key` (a cause and a name) comes up in this run:
    // faults that are not one entry of a folder (list lines, job records, the
    // journal). True when logged now.
    bool Tell(std::string_view key, std::string_view what);
    // The fault of `key` went away; it is told again when it comes back.
    void Untell(std::string_view key);

private:
    std::map<platform::WString, int64_t> m_paths; // entries (the folder folded) and their change stamps
    std::set<std::string> m_told;
};

// True when a host file name can be carried in a device path and a job record:
// no backslash (it would split the path) and no control character.
bool IsDeviceName(platform::WStringView name);

// A device path as the log shows it: "/" between its folders, as under the
// device folder on the host, so that a backslash inside a name stands out
// (escaped) from the separators.
std::string LogPath(platform::WStringView devicePath);
// The same for a name in a folder: only the folder's backslashes are separators.
std::string LogPath(platform::WStringView folder, platform::WStringView name);
