// SPDX-License-Identifier: GPL-2.0-or-later
// Where the server's rooms read the program's data files, whatever folder the server was started
// from: a room that could not read them would end at the menu with nothing in the log, so the
// server finds them before it takes a connection, or refuses to start.
#pragma once

#include <filesystem>
#include <string>

namespace room {

// The folder with every data file in it: the installed data folder of `executable`, else
// `workingDir` when it holds them (the build folder, as the game is started), else the folder of
// `executable` itself (a built server started from elsewhere). Empty when none of them has them
// all; `missing` then names the first file not found in the most likely folder, and that folder.
std::filesystem::path DataFolder(const std::filesystem::path& executable,
                                 const std::filesystem::path& workingDir, std::string& missing);

}  // namespace room
