// The Today screen collects the programs that end below it. The platform
// starts programs detached (a middle process that exits at once), so they are
// handed to the nearest ancestor that reaps orphans; where that is an init
// that never reaps (a container's first process), a closed configuration
// program or a killed service would stay a zombie. The screen makes itself
// that ancestor for everything the suite starts below it and reaps what ends.
#pragma once

namespace today {

// Orphans of the screen's descendants become its children from now on
// (kept across the screen's restart by exec). False where the system refuses.
bool BecomeChildReaper();

// Collects every child that has ended, without waiting; returns how many.
int ReapEndedChildren();

} // namespace today
