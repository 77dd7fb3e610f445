// What the platform services need from the host they run on: time, blocking, the speaker, files,
// standard output and the process exit. The host-call driver (moments/) defines the program's
// inputs, the waits, blocks and polls among them; each host (the window, the headless runner, the
// page, a server room) the rest. The services and the program above them never see how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Lets `ms` milliseconds pass. The window sleeps precisely; the headless runner only moves its
// program clock and plays the script forward.
void WaitMilliseconds(std::uint32_t ms);

// Returns once the keyboard buffer holds a key, or, when `orBreak`, once Ctrl-Break is pending.
void WaitForKey(bool orBreak);

// Called whenever the program polls the keyboard without waiting: a chance for the host to show
// what has been drawn since the last wait.
void PollKeyboard();

// Starts the speaker's square wave at `hz`, or stops it for 0.
void Speaker(int hz);

// The time of day in hundredths of a second since midnight, as the PC clock keeps it.
std::uint32_t TimeOfDayHundredths();

// The class of the PC's processor, as the program's probe finds it (cpuid/cpuid.h): this
// machine's, or the one a replayed session was recorded on.
std::int16_t ProcessorClass();

// Writes bytes to the process's standard output, unbuffered.
void WriteStdout(std::string_view bytes);

// Reads a whole file, by name, from the current directory; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name);

// Ends the program with `code`.
[[noreturn]] void Exit(int code);

}  // namespace host
