// CSkippedNames: entries of watched folders that the service leaves alone for
// the rest of its run, each logged once when it is first passed over. A folder
// scan asks Skip() for every name it cannot take (a name a device path cannot
// carry, something that is not a regular file, an extension that is not read,
// a document that could not be archived), so no such entry is offered again
// and none is logged at every poll.
//
// Threads: not locked; the job queue calls it under its own lock.
#pragma once

#include "WideText.h"

#include <set>

class CSkippedNames
{
public:
    // True when the entry (a device path) was skipped before in this run.
    bool Contains(platform::WStringView path) const;
    // Remembers the entry; the first time, logs it with the reason at info level.
    // Returns true when the entry was new.
    bool Skip(platform::WStringView path, const char *reason);
    // Forgets the entry (it is to be offered again).
    void Forget(platform::WStringView path);
    size_t Count() const { return m_paths.size(); }

private:
    std::set<platform::WString> m_paths; // folded device paths
};

// True when a host file name can be carried in a device path and a job record:
// no backslash (it would split the path) and no control character.
bool IsDeviceName(platform::WStringView name);
