// Reaping what ends below the Today screen (see ChildReaper.h).
#include "ChildReaper.h"

#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace today {

bool BecomeChildReaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

int ReapEndedChildren()
{
    int reaped = 0;
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) {
            ++reaped;
            continue;
        }
        if (pid < 0 && errno == EINTR)
            continue;
        return reaped;
    }
}

} // namespace today
