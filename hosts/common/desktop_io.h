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
// waited on).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name,
                                                       std::size_t ceiling = kDataFileCeiling);

// Everything left to read on the open descriptor `fd`, up to its end; nothing on a read error
// (errno tells which) or when there are more than `ceiling` bytes.
std::optional<std::vector<std::uint8_t>> ReadToEnd(int fd, std::size_t ceiling);

// Writes all of `bytes` to standard output, unbuffered; gives up quietly when it is closed.
void WriteToStdout(std::string_view bytes);

}  // namespace desktop
