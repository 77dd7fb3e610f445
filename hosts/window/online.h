// The window as a player or spectator of a room on a server (--join, --host): the program is a
// live replay of the room's stream (net/client.h), the keys pressed here go to the server, and the
// title says which room this is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/options.h"
#include "keyentry/key_entry.h"

namespace window::online {

// Whether the window plays a room: its keys go to the room and its program follows the stream.
bool InRoom();

// Before the program starts, after key_entry::Reset: starts a server for --host, joins the room,
// installs its stream as the key entry's source and starts the client's recording (--record).
// `title` is what the window's title says; false with `error`, a sentence for the player, and
// `exitCode` for the process.
bool Start(const Options& options, std::string& title, std::string& error, int& exitCode);

// After a Start that failed: whether the server refused the hello (rather than the address being
// bad or no server answering).
bool Refused();

// Any thread: a key pressed on this machine's keyboard or pads, for the server (in a room, where
// key_entry::Press hands them). A spectator's keys go nowhere.
void Post(const key_entry::Entry& entry);

// Game thread, at a wait that ends at program clock `clockMs`: whether the program is so far
// behind the room that it runs on without waiting, pictures or sound.
bool FastForwarding(std::uint64_t clockMs);
// Game thread: waits until the jitter buffer says a wait of `ms` that ends at `clockMs` ends.
void WaitForPlayout(std::uint64_t clockMs, std::uint32_t ms);

// Whether the program runs ahead of the room in a match (a seated player's window; not with
// BRIMVOLT_RUN_AHEAD=0): news too late to go back for makes it start over in place (StartOver,
// after the game thread put back the state the program began with), catching up without
// pictures.
bool RunsAhead();
void StartOver();

// Any thread: running ahead, the round trip and the rollbacks a second ("" before they are
// known), for the title.
std::string FiguresLine();

// Game thread: a block for a key that followed the room's clock has ended.
void BlockEnded();

// The command line to start again with after the picture disagreed with the room's (`counted`:
// empty after too many restarts) or the stream was lost: the same, with --host turned into
// --join of the room it made.
std::vector<std::string> RestartArguments(int argc, char** argv, bool counted = true);

// Game thread: a picture of a wait was just shown (for --timing-log).
void NoteFrame();

// Why the stream stopped, for the player, and the words that begin the sentence: "the server
// went away", or "the room stopped" when the server refused us (the room closed, ...).
std::string StopText();
std::string StopWords();

// At the end: waits a little for the stream's end (if `wait`), so that the recording is whole,
// closes the connection and ends the server --host started. False when the recording could not
// be written.
bool Finish(bool wait);

}  // namespace window::online
