// `brimvolt --host`: a server on this machine for the room the window makes. If one answers on
// the port already, the window uses it; otherwise it starts brimvolt-server (the one installed
// beside the window's executable, else the one on PATH) listening on every address. The server
// outlives the window while people play in its rooms, and ends once its last room has closed
// (--end-when-empty), each room's recording whole.
#pragma once

#include <cstdint>
#include <string>

namespace window {

// True when a server answers on `port` of this machine, or one was started and answers now;
// otherwise false with `error`, a sentence for the player.
bool EnsureLocalServer(std::uint16_t port, std::string& error);

// Ends the server EnsureLocalServer started, if it did, and waits for it (a few seconds at most):
// when the window could not make its room there.
void StopLocalServer();
// Leaves the server running: its rooms end it (a window that joined its room and ends).
void LeaveLocalServer();

// A room code that is hard to guess and easy to read out: letters and digits without look-alikes.
std::string RandomRoomCode();

// The address others on the network reach this machine at: its first IPv4 address that is not
// the loopback one, else its host name.
std::string AddressOfThisMachine();

}  // namespace window
