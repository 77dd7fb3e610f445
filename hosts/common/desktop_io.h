// File and standard-output access for the hosts that run as ordinary desktop processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The whole of a regular file; nothing for a missing or unreadable file, or a directory.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name);

// Writes all of `bytes` to standard output, unbuffered; gives up quietly when it is closed.
void WriteToStdout(std::string_view bytes);

}  // namespace desktop
