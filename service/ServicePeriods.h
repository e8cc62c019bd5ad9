// The service's fixed waiting times in milliseconds. Every wait goes through
// the period scale of the platform (platform/Periods.h).
#pragma once

namespace periods {

inline constexpr int StartupNotice = 8085; // start-up notice shown before the loop begins
inline constexpr int JobRunningPoll = 5047; // loop period while a job runs
inline constexpr int ReadingOffPause
    = 59955; // extra pause while reading is off or disabled (a settings broadcast ends it)
inline constexpr int InputPageShown = 3497; // end of a pass while ValRdState is not 0
inline constexpr int InputPageHidden = 7343; // end of a pass while ValRdState is 0 (these two as well)
inline constexpr int BeforeJobStart = 1497; // between finding work and starting the job
inline constexpr int Heartbeat = 13150;
inline constexpr int KeepAwake = 5149;
inline constexpr int CancelShownBeforeSpeech = 250; // the Cancel button is up before the engine starts
inline constexpr int NoOutputFault = 30000; // a synthesis without output for this long has stalled: the job fails
inline constexpr int OutputWatchCheck = 500; // how often the job worker's watcher looks at the output
inline constexpr int ReaderIdle = 1023; // clipboard check while the input page is hidden
inline constexpr int ReaderPass = 507; // after every other clipboard pass (a hand-over's broadcast ends both)

} // namespace periods
