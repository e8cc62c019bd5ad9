// The host's processes as /proc shows them, for tests that look for the
// processes a program forked or check that they ended. Read with plain system
// calls: processes come and go while /proc is read, and none of this throws.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct HostProcess
{
    int pid = 0;
    int parent = 0;
    char state = 0; // the state letter of /proc/<pid>/stat: 'R', 'S', 'T', 'Z', ...
    std::string exe; // the executable's host path, without " (deleted)"; empty when unreadable
};

// Every process of the host now, zombies included; one that ends while it is
// read is left out.
std::vector<HostProcess> HostProcesses();

// The process now, or nothing once it is gone.
bool ReadHostProcess(int pid, HostProcess &process);

// Gone, or ended and only waiting to be reaped.
bool ProcessEnded(int pid);

// The parent of a process, -1 when it is gone.
int ParentOf(int pid);

// Living processes (not zombies) running that executable.
std::vector<int> ProcessesOf(const std::string &exe);

} // namespace e2e
