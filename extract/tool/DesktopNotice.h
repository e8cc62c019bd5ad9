// A desktop notification with what narrel-open did, for a start from the file
// manager, where nobody sees its output. Sent over the session bus to the
// desktop's notification service; where there is none, nothing happens.
#pragma once

#include <string>
#include <vector>

// `lines` are the tool's messages; `failed` picks the summary. The summary is
// German unless the suite's dialog language is English.
void ShowDesktopNotice(const std::vector<std::string> &lines, bool failed);
