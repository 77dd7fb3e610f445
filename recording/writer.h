// Writes a recording as the session goes: the header first, then every entry the moment it
// enters the buffer, written at once, so that a session cut short keeps every key up to its end.
// Until the recording stops, the file ends in a `cut` line; the first write that fails (a full
// disk) or the size limit ends the recording there, said once on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "recording/recording.h"

namespace recording {

// The text lines, as the file holds them (each ends with a line feed), by recording/lines.h.
std::string HeaderText(const Header& header);
std::string EntryLine(const key_entry::Moment& moment, const key_entry::Entry& entry);

// Creates `path`, writes the header and installs the key entry's observer (after
// key_entry::Reset, which removes it). False, with `error` set, when the file cannot be made.
bool StartRecording(const std::string& path, const Header& header, std::string& error);

// Continues the recording at `path` after its first `size` bytes (the header and entries of an
// earlier run, without the `cut` line that ended it), as StartRecording does from there: the file
// is one recording, and ends in a `cut` line again until it stops. False, with `error` set, when
// the file cannot be written.
bool ContinueRecording(const std::string& path, std::uint64_t size, std::string& error);

// What the installed observer does with an entry, for a host that installs an observer of its own
// (a room, which also streams the entry).
void RecordEntry(const key_entry::Moment& moment, const key_entry::Entry& entry);

// Ends the recording whole (its `cut` line goes), or with `whole` false as cut (a replay that
// stopped at its recording's cut), and closes the file; false when a write to it failed (the file
// is then cut, and the failure was reported). Any thread.
bool StopRecording(bool whole = true);

}  // namespace recording
