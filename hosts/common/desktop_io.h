// File and standard-output access for the hosts that run as ordinary desktop processes (and the
// browser's, which has the same C library calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The largest data file the program reads: its fonts are a few tens of KB, its driver 64 bytes.
inline constexpr std::size_t kDataFileCeiling = 1 << 20;

// The whole of a regular file of at most `ceiling` bytes; nothing for a missing or unreadable
// file, a larger one, a directory or anything else that is not a regular file (a FIFO is never
// waited on). `why`, when given, receives what stood in the way ("No such file or directory",
// "larger than 1 MB", ...).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name,
                                                       std::size_t ceiling = kDataFileCeiling,
                                                       std::string* why = nullptr);

// "larger than N MB", for a file refused by its size.
std::string TooLarge(std::size_t ceiling);

// Writes `bytes` as the file `path`, whole or not at all: into a new file beside it, renamed over
// `path` once every byte is in, so that a full disk or a signal never leaves a part of a file
// under its name. False, with errno set, when it could not.
bool WriteFileWhole(const std::string& path, std::string_view bytes);

// A log written a line at a time as the session goes (the tone logs). Each line goes in whole or
// not at all: the first write that fails ends the log, said once on standard error as
// "WHO: cannot write PATH: why", and the file keeps its whole lines.
struct LineLog {
    int fd = -1;
    std::string who;
    std::string path;
    std::uint64_t size = 0;  // the whole lines in the file
    bool failed = false;
};
bool OpenLineLog(LineLog& log, const std::string& path, const std::string& who);
void AppendLine(LineLog& log, std::string_view line);

// Everything left to read on the open descriptor `fd`, up to its end; nothing on a read error
// (errno tells which) or when there are more than `ceiling` bytes.
std::optional<std::vector<std::uint8_t>> ReadToEnd(int fd, std::size_t ceiling);

// Writes all of `bytes` to standard output, unbuffered; gives up quietly when it is closed.
void WriteToStdout(std::string_view bytes);

}  // namespace desktop
