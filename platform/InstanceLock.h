// One running instance of a program per device root: an advisory lock on a
// file "<name>.lock" in the folder "locks" of the device root, held while the
// object lives and released by the system when the process ends (also when it
// is killed).
#pragma once

#include "WideText.h"

namespace platform {

class CInstanceLock
{
public:
    explicit CInstanceLock(WStringView name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock &) = delete;
    CInstanceLock &operator=(const CInstanceLock &) = delete;
    // True when this process holds the lock.
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
