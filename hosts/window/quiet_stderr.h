// Keeping libraries' chatter off standard error. Display and sound libraries report every backend
// they tried and could not use, line after line; this program reports what it could not open in a
// line of its own instead.
#pragma once

namespace window {

// Points standard error at /dev/null; returns what restores it.
int SilenceStandardError();
void RestoreStandardError(int saved);

}  // namespace window
