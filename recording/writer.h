// Writes a recording as the session goes: the header first, then every entry the moment it
// enters the buffer, flushed at once, so that a session cut short keeps every key up to its end.
#pragma once

#include <string>

#include "recording/recording.h"

namespace recording {

// The text lines, as the file holds them (each ends with a line feed).
std::string HeaderText(const Header& header);
std::string EntryLine(const key_entry::Moment& moment, const key_entry::Entry& entry);

// Creates `path`, writes the header and installs the key entry's observer (after
// key_entry::Reset, which removes it). False, with `error` set, when the file cannot be made.
bool StartRecording(const std::string& path, const Header& header, std::string& error);

// Closes the file; false when any write to it failed.
bool StopRecording();

}  // namespace recording
