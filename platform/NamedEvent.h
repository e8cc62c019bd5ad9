// Named events of the device: a manual-reset event that one program sets and
// others of the same device root test without waiting.
//
// An event is a file in the folder "events/" of the device root; it is set
// while the program that set it holds an exclusive lock on that file (and
// only then), so an event of a program that ended or crashed reads as not set.
// Any thread.
#pragma once

#include <string_view>

namespace today {

class CNamedEvent
{
public:
    // Sets the event; it stays set while the object lives. IsSet() tells whether that worked.
    explicit CNamedEvent(std::string_view name);
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent &) = delete;
    CNamedEvent &operator=(const CNamedEvent &) = delete;
    bool IsSet() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// True when a living program of this device root has set the event.
bool IsNamedEventSet(std::string_view name);

} // namespace today
