// The start-up guard both desktop executables run first: the standard descriptors they write to
// and read from are always there, and a reader that went away never kills the process.
#pragma once

namespace desktop {

// Bit n of the result: descriptor n was closed at start.
inline constexpr unsigned kStdinWasClosed = 1u << 0;
inline constexpr unsigned kStdoutWasClosed = 1u << 1;
inline constexpr unsigned kStderrWasClosed = 1u << 2;

// Puts /dev/null on each of descriptors 0 to 2 that is closed, so that no file opened later takes
// its place (a log file on descriptor 1 would receive the program's output), and ignores SIGPIPE,
// so that writing to a closed pipe fails like any other write instead of ending the process.
// Returns which descriptors were closed.
unsigned GuardStandardStreams();

}  // namespace desktop
