// The limits every module keeps, and the one flag a signal handler sets.
#pragma once

#include <csignal>
#include <cstddef>

// Limits a user can observe.
inline constexpr std::size_t kLineMax = 1024;       // characters a command line may hold
inline constexpr std::size_t kTypedMax = 1023;      // characters the editor takes from the keyboard
inline constexpr std::size_t kPasteMax = 1 << 20;   // bytes of one paste (its lines queued)
inline constexpr std::size_t kTitleMax = 71;        // characters of the shell's own window title
inline constexpr std::size_t kTaskTitleMax = 60;    // characters of a composed task title
inline constexpr int kProgressWidth = 79;           // columns of the scan's progress field
inline constexpr int kStaleTempSeconds = 60;        // age at which a killed write's temporary file goes
inline constexpr std::size_t kProgramNameMax = 63;  // characters of a running program's title name
inline constexpr int kDispatchDepthMax = 64;        // command lines dispatched inside one another
inline constexpr const char kVersion[] = "1.9.1";

inline constexpr int kJobsMax = 64;              // stopped and background jobs at one time
inline constexpr int kGroupStopWaitMs = 1000;    // longest wait for a stopped job's other processes
inline constexpr int kForegroundCheckMs = 250;   // how often a waited-for program's group is looked at
inline constexpr int kSignalReportWaitMs = 250;  // longest wait for a signalled job to end, so it is reported
