// Logging. Two kinds:
//
// - Debug-level messages of silent failures, for developers: Qt logging
//   categories, one per component ("narrel.platform", "narrel.service", ...).
//   Enable with QT_LOGGING_RULES="narrel.*.debug=true".
// - The device's log "today.log" in the device root, for the user: one line for
//   every refusal, skip, restart and fault the suite handles,
//   "<UTC time> <program>: <what happened and why>", in English. Any program
//   and thread may write; each line is one append, so lines of several
//   programs never mix. Past 1 MB the log is rotated: its lines move to
//   "today.log.1" (the one old file kept) and the log starts empty again. The
//   log is readable by the device's user only, and never written through a link.
#pragma once

#include <QLoggingCategory>

#include <string>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

namespace platform {

// The log's name in the device root, and the size past which it is rotated.
inline constexpr char DeviceLogName[] = "today.log";
inline constexpr long long DeviceLogLimit = 1024 * 1024;

// The program's name in its log lines ("service", "monitor", "narrel-open"); by
// default the executable's file name.
void SetLogProgram(std::string_view name);

// Appends one line. `what` may hold names from outside: control characters,
// backslashes and bytes that are not UTF-8 are escaped (EscapeForLog).
void LogEvent(std::string_view what);
// The same, but only the first time in this process for `key` (a cause and a
// name: "archive-full:NOTIZ.TXT"), so a fault seen at every poll is one line.
// True when the line was written now.
bool LogEventOnce(std::string_view key, std::string_view what);
// Forgets a key of LogEventOnce, so the cause is logged again when it comes back
// (the fault went away meanwhile).
void ForgetLogEvent(std::string_view key);

// Text made safe for one log line: a control character, a backslash and a byte
// that is not part of valid UTF-8 become "\xNN"; other text stays.
std::string EscapeForLog(std::string_view text);

} // namespace platform
